// The kernel core: events, threads and their queues, window posts.
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/kernel/message_queue.h"
#include "platform/kernel/thread_state.h"
#include "platform/kernel/winthread.h"

namespace {

// Shared by a test and its collecting thread. The vector has no lock, so a test reads it only
// after waiting for the thread to end, and the object has to outlive the thread's use of it.
struct Received {
  std::vector<MSG> messages;
  HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ~Received() { CloseHandle(done); }
};

// Collects thread messages until WM_QUIT or message 0x7FFF.
UINT CollectProc(LPVOID param) {
  auto* received = static_cast<Received*>(param);
  MSG msg;
  // GetMessage gives 0 for WM_QUIT and -1 for an error, so testing for more than 0 ends the loop
  // on both. The 0x7FFF message is taken from the queue but not stored.
  while (GetMessage(&msg, nullptr, 0, 0) > 0 && msg.message != 0x7FFF) {
    received->messages.push_back(msg);
  }
  // This is the thread's last use of the struct; a test that waits only for this event may destroy
  // it afterwards.
  SetEvent(received->done);
  return 0;
}

TEST(Threads, QueueExistsBeforeTheSuspendedThreadRuns) {
  Received received;
  CWinThread* thread =
      AfxBeginThread(CollectProc, &received, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  // Set while the thread is still suspended. Once running, it could end and delete itself, and the
  // later uses of its identifier and handle would read a dead object.
  thread->m_bAutoDelete = FALSE;
  for (UINT i = 0; i < 100; ++i) {
    // The negative lParam, from 0 down to -99, shows that the sign survives the queue.
    ASSERT_TRUE(PostThreadMessage(thread->m_nThreadID, WM_USER + i, i, -static_cast<LPARAM>(i)));
  }
  PostThreadMessage(thread->m_nThreadID, WM_QUIT, 0, 0);
  // ResumeThread returns the suspend count from before the call, 1 for a thread created suspended.
  EXPECT_EQ(thread->ResumeThread(), 1u);
  EXPECT_EQ(WaitForSingleObject(thread->m_hThread, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(received.messages.size(), 100u);
  for (UINT i = 0; i < 100; ++i) {
    EXPECT_EQ(received.messages[i].message, WM_USER + i);
    EXPECT_EQ(received.messages[i].wParam, i);
    EXPECT_EQ(received.messages[i].lParam, -static_cast<LPARAM>(i));
  }
  // After the thread has ended its queue is gone.
  EXPECT_FALSE(PostThreadMessage(thread->m_nThreadID, WM_USER, 0, 0));
  delete thread;
}

// The base goes into wParam to tell the senders apart, and the running number goes into lParam.
struct Sender {
  DWORD target;
  UINT base;
};

UINT SendProc(LPVOID p) {
  auto* s = static_cast<Sender*>(p);
  // Post results are not checked here; a lost message shows up as a gap in the receiver's
  // numbering.
  for (UINT i = 0; i < 500; ++i) PostThreadMessage(s->target, WM_USER, s->base, i);
  return 0;
}

TEST(Threads, PostsFromManyThreadsKeepEachSendersOrder) {
  Received received;
  CWinThread* receiver = AfxBeginThread(CollectProc, &received, 0, 0, CREATE_SUSPENDED);
  receiver->m_bAutoDelete = FALSE;
  receiver->ResumeThread();
  Sender a{receiver->m_nThreadID, 1}, b{receiver->m_nThreadID, 2};
  CWinThread* ta = AfxBeginThread(SendProc, &a, 0, 0, CREATE_SUSPENDED);
  CWinThread* tb = AfxBeginThread(SendProc, &b, 0, 0, CREATE_SUSPENDED);
  ta->m_bAutoDelete = tb->m_bAutoDelete = FALSE;
  ta->ResumeThread();
  tb->ResumeThread();
  WaitForSingleObject(ta->m_hThread, INFINITE);
  WaitForSingleObject(tb->m_hThread, INFINITE);
  // Posted only after both senders have ended, so it queues behind their 1000 messages and cuts
  // none off.
  PostThreadMessage(receiver->m_nThreadID, 0x7FFF, 0, 0);
  WaitForSingleObject(received.done, INFINITE);
  WaitForSingleObject(receiver->m_hThread, INFINITE);
  LPARAM next[3] = {0, 0, 0};
  // Each sender has its own counter, picked by wParam, so any interleaving passes: (1,0), (2,0),
  // (1,1) compares 0, 0, 1. Index 0 is unused.
  for (const MSG& m : received.messages) EXPECT_EQ(m.lParam, next[m.wParam]++);
  EXPECT_EQ(next[1], 500);
  EXPECT_EQ(next[2], 500);
  delete ta;
  delete tb;
  delete receiver;
}

// Queues live in recycled slots: a thread that has ended keeps failing posts
// even once its slot serves a later thread, and no later thread gets its
// identifier.
TEST(Threads, EndedThreadsStayGoneWhileTheirSlotsServeNewThreads) {
  std::vector<DWORD> ended;
  for (int i = 0; i < 40; ++i) {
    Received received;
    CWinThread* thread = AfxBeginThread(CollectProc, &received, 0, 0, CREATE_SUSPENDED);
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    // The old identifiers are tried while the new thread is alive, when a stale one could wrongly
    // reach its queue. The check for exactly one received message below would catch such a stray.
    for (DWORD old : ended) {
      ASSERT_NE(old, thread->m_nThreadID);
      EXPECT_FALSE(PostThreadMessage(old, WM_USER, 0, 0));
    }
    ASSERT_TRUE(PostThreadMessage(thread->m_nThreadID, WM_USER, i, 0));
    PostThreadMessage(thread->m_nThreadID, WM_QUIT, 0, 0);
    WaitForSingleObject(thread->m_hThread, INFINITE);
    ASSERT_EQ(received.messages.size(), 1u);
    EXPECT_EQ(received.messages[0].wParam, static_cast<WPARAM>(i));
    ended.push_back(thread->m_nThreadID);
    delete thread;
  }
  EXPECT_FALSE(PostThreadMessage(0, WM_USER, 0, 0));
}

// The queue keeps posting order when it grows while its messages wrap
// around the end of its storage.
TEST(Threads, QueueKeepsOrderWhenItGrowsAcrossItsEnd) {
  platform_internal::MessageRing ring;
  UINT posted = 0, taken = 0;
  // The rounds push 50, 90, 130, 170 and 210 messages and take 45 each, leaving 5, 50, 135, 260
  // and 425 behind. Taking from the front between pushes moves the start along, so growth meets a
  // queue that does not begin at the start of its storage.
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 50 + 40 * round; ++i) {
      MSG m;
      m.message = posted++;
      ring.push_back(m);
    }
    for (int i = 0; i < 45; ++i) ASSERT_EQ(ring.pop_front().message, taken++);
  }
  while (!ring.empty()) ASSERT_EQ(ring.pop_front().message, taken++);
  EXPECT_EQ(taken, posted);
}

TEST(Threads, AutoDeleteThreadCleansUpAfterItself) {
  Received received;
  CWinThread* thread = AfxBeginThread(CollectProc, &received);  // runs at once, deletes itself
  ASSERT_NE(thread, nullptr);
  // The thread object is still there to read, because CollectProc waits for this very message.
  // After the post it may be deleted at any moment, so the test waits on its own event and not on
  // the thread's handle.
  PostThreadMessage(thread->m_nThreadID, WM_QUIT, 0, 0);
  EXPECT_EQ(WaitForSingleObject(received.done, INFINITE), WAIT_OBJECT_0);
}

TEST(Events, ManualAndAutoReset) {
  HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays signalled
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  CloseHandle(manual);

  // Created signalled: the first wait succeeds and resets the event, so the second times out.
  HANDLE automatic = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);  // released one waiter
  CloseHandle(automatic);

  EXPECT_EQ(CreateEvent(nullptr, TRUE, FALSE, "named"), nullptr);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST(GetMessage, RejectsFilters) {
  MSG msg;
  // Both bad calls return -1 at once, although no message is queued to end a wait.
  EXPECT_EQ(GetMessage(&msg, nullptr, 1, 2), -1);
  EXPECT_EQ(GetMessage(nullptr, nullptr, 0, 0), -1);
}

class Sink : public MessageTarget {
 public:
  void QueuePosted(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Guards the list against posts from several threads at once.
    std::lock_guard lock(mutex);
    got.push_back({message, wParam, lParam});
  }
  struct Item {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::mutex mutex;
  std::vector<Item> got;
};

TEST(Windows, PostReachesARegisteredTargetOnly) {
  Sink sink;
  HWND window = RegisterWindow(&sink);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(PostMessage(window, WM_USER + 7, 3, 4));
  UnregisterWindow(window);
  EXPECT_FALSE(PostMessage(window, WM_USER + 8, 0, 0));
  // Read without waiting or locking: the test relies on PostMessage having called QueuePosted
  // before it returned, on this same thread. A size of 1 also shows that the post after
  // unregistering never reached the sink.
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_EQ(sink.got[0].message, WM_USER + 7);
  EXPECT_EQ(sink.got[0].wParam, 3u);
  EXPECT_EQ(sink.got[0].lParam, 4);
  EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
}

}  // namespace
