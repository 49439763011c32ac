// The hand-over between two threads: from the moment a plain thread (as a
// wave device's thread is) calls PostThreadMessage to the moment the
// receiving program thread's GetMessage returns the message. The sender
// posts once a millisecond, so the receiver is asleep in GetMessage at
// every post, as an engine thread is when its device completes a buffer.
// Beside it, the same hand-over through a bare mutex and condition variable,
// the floor that the machine's scheduler sets.
//
//   handover [post|bare]... [--count N] [--fifo-receiver]
//       default: both, 5000 hand-overs
//
// Scheduling comes from outside: chrt -f 50 for real-time threads, taskset
// for the CPUs (taskset -c 3 puts both threads on one CPU). With
// --fifo-receiver the receiver alone runs SCHED_FIFO 10, as an engine thread
// does behind a device thread of normal priority.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/winthread.h"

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

// The lags, split by whether the receiver woke on the sender's CPU.
struct Lags {
  std::vector<double> us, sameCpuUs, otherCpuUs;
  void Add(WPARAM senderCpu, LPARAM sentNs) {
    const double lag = static_cast<double>(NowNs() - sentNs) / 1000.0;
    us.push_back(lag);
    (static_cast<int>(senderCpu) == sched_getcpu() ? sameCpuUs : otherCpuUs).push_back(lag);
  }
  static void Sort(std::vector<double>& v) {
    v.erase(v.begin(), v.begin() + std::min<std::size_t>(kWarmUp, v.size()));
    std::sort(v.begin(), v.end());
  }
  static double At(const std::vector<double>& v, double q) {
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
  }
  void Print(const char* name) {
    Sort(us);
    Sort(sameCpuUs);
    Sort(otherCpuUs);
    if (us.empty()) return;
    std::printf(
        "%-5s hand-overs %zu  lag us: median %.1f  p99 %.1f  max %.1f  | woken on the sender's "
        "CPU %.0f %% (median %.1f), elsewhere median %.1f\n",
        name, us.size(), At(us, 0.5), At(us, 0.99), us.back(),
        100.0 * sameCpuUs.size() / (sameCpuUs.size() + otherCpuUs.size()), At(sameCpuUs, 0.5),
        At(otherCpuUs, 0.5));
  }
};

// Posts `count` stamps a millisecond apart, then the quit message.
template <typename Post>
void Send(int count, Post post) {
  auto next = Steady::now();
  for (int i = 0; i < count; ++i) {
    next += std::chrono::milliseconds(1);
    std::this_thread::sleep_until(next);
    post(static_cast<WPARAM>(sched_getcpu()), kStamp, NowNs());
  }
  post(0, kQuit, 0);
}

bool g_fifoReceiver = false;

void ReceiverScheduling() {
  if (!g_fifoReceiver) return;
  sched_param param{};
  param.sched_priority = 10;
  if (sched_setscheduler(0, SCHED_FIFO, &param) != 0) std::perror("handover: SCHED_FIFO");
}

struct PostRun {
  Lags lags;
};

UINT Receive(LPVOID param) {
  auto* run = static_cast<PostRun*>(param);
  ReceiverScheduling();
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0 && msg.message != kQuit)
    run->lags.Add(msg.wParam, msg.lParam);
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
      [&] { Send(count, [&](WPARAM w, UINT m, LPARAM l) { PostThreadMessage(id, m, w, l); }); });
  sender.join();
  WaitForSingleObject(thread->m_hThread, INFINITE);
  delete thread;
  run.lags.Print("post");
}

void MeasureBare(int count) {
  std::mutex mutex;
  std::condition_variable ready;
  struct Pending {
    WPARAM cpu;
    UINT message;
    LPARAM sent;
  };
  std::vector<Pending> pending;
  pending.reserve(16);
  Lags lags;
  lags.us.reserve(count);
  std::thread receiver([&] {
    ReceiverScheduling();
    for (;;) {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return !pending.empty(); });
      const Pending p = pending.front();
      pending.erase(pending.begin());
      lock.unlock();
      if (p.message == kQuit) return;
      lags.Add(p.cpu, p.sent);
    }
  });
  std::thread sender([&] {
    Send(count, [&](WPARAM w, UINT m, LPARAM l) {
      {
        std::lock_guard lock(mutex);
        pending.push_back({w, m, l});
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
    } else if (arg == "--fifo-receiver") {
      g_fifoReceiver = true;
    } else if (arg == "post" || arg == "bare") {
      modes.push_back(arg);
    } else {
      std::fprintf(stderr, "usage: handover [post|bare]... [--count N] [--fifo-receiver]\n");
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
