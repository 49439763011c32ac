// The hand-over between two threads: from the moment a plain thread (as a
// wave device's thread is) calls PostThreadMessage to the moment the
// receiving program thread's GetMessage returns the message. The sender
// posts once a millisecond, so the receiver is asleep in GetMessage at
// every post, as an engine thread is when its device completes a buffer.
// Beside it, the same hand-over through a bare mutex and condition variable,
// the floor that the machine's scheduler sets.
//
//   handover [post|bare]... [--count N]   default: both, 5000 hand-overs
//
// Scheduling comes from outside: chrt -f 50 for real-time threads, taskset
// for the CPUs (taskset -c 3 puts both threads on one CPU).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/message_queue.h"
#include "platform/winthread.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr int kWarmUp = 50;
constexpr UINT kStamp = WM_USER + 1;
constexpr UINT kQuit = WM_USER + 2;

LPARAM NowNs() {
  return static_cast<LPARAM>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
          .count());
}

struct Lags {
  std::vector<double> us;
  void Add(LPARAM sentNs) { us.push_back(static_cast<double>(NowNs() - sentNs) / 1000.0); }
  void Print(const char* name) {
    us.erase(us.begin(), us.begin() + std::min<std::size_t>(kWarmUp, us.size()));
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) {
      return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))];
    };
    std::printf("%-5s hand-overs %zu  lag us: median %.1f  p99 %.1f  max %.1f\n", name, us.size(),
                at(0.5), at(0.99), us.back());
  }
};

// Posts `count` stamps a millisecond apart, then the quit message.
template <typename Post>
void Send(int count, Post post) {
  auto next = Steady::now();
  for (int i = 0; i < count; ++i) {
    next += std::chrono::milliseconds(1);
    std::this_thread::sleep_until(next);
    post(kStamp, NowNs());
  }
  post(kQuit, 0);
}

struct PostRun {
  Lags lags;
};

UINT Receive(LPVOID param) {
  auto* run = static_cast<PostRun*>(param);
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0 && msg.message != kQuit) run->lags.Add(msg.lParam);
  return 0;
}

void MeasurePost(int count) {
  PostRun run;
  run.lags.us.reserve(count);
  CWinThread* thread = AfxBeginThread(Receive, &run, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  const DWORD id = thread->m_nThreadID;
  std::thread sender(
      [&] { Send(count, [&](UINT m, LPARAM l) { PostThreadMessage(id, m, 0, l); }); });
  sender.join();
  WaitForSingleObject(thread->m_hThread, INFINITE);
  delete thread;
  run.lags.Print("post");
}

void MeasureBare(int count) {
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<std::pair<UINT, LPARAM>> pending;
  pending.reserve(16);
  Lags lags;
  lags.us.reserve(count);
  std::thread receiver([&] {
    for (;;) {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return !pending.empty(); });
      const auto [message, sent] = pending.front();
      pending.erase(pending.begin());
      lock.unlock();
      if (message == kQuit) return;
      lags.Add(sent);
    }
  });
  std::thread sender([&] {
    Send(count, [&](UINT m, LPARAM l) {
      {
        std::lock_guard lock(mutex);
        pending.emplace_back(m, l);
      }
      ready.notify_one();
    });
  });
  sender.join();
  receiver.join();
  lags.Print("bare");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> modes;
  int count = 5000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--count" && i + 1 < argc) {
      count = std::max(kWarmUp + 1, std::atoi(argv[++i]));
    } else if (arg == "post" || arg == "bare") {
      modes.push_back(arg);
    } else {
      std::fprintf(stderr, "usage: handover [post|bare]... [--count N]\n");
      return 2;
    }
  }
  if (modes.empty()) modes = {"post", "bare"};
  for (const std::string& mode : modes) {
    if (mode == "post") MeasurePost(count);
    if (mode == "bare") MeasureBare(count);
  }
  return 0;
}
