// The engines' road for the stamp-lag benchmarks: the wave calls on a
// backend, a program thread (AfxBeginThread, at the engines' real-time
// priority) that takes each return with GetMessage and stamps it there, as
// the engines do; six capture buffers circulating, or playback written every
// 18 ms while fewer than 30 are in flight, as the pacing thread writes. And
// an observer that keeps the moments a backend says each buffer was ready,
// and when it posted it.
#pragma once

#include <time.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/winthread.h"
#include "platform/sound/realtime.h"
#include "platform/sound/wave_backend.h"
#include "platform/sound/wave_observer.h"

namespace engine_road {

using Clock = std::chrono::steady_clock;

inline std::int64_t Ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

inline double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}
// The process's CPU time, and the calling thread's.
inline double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
inline double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// What one run of the road gives: each stamp, and the process's CPU time
// over the run, from the `warmUp`th stamp on ("steady": without the open,
// the close and the first buffers), and of the program's own threads alone
// (the receiving thread and the writer, the caller).
struct Row {
  std::vector<std::int64_t> stampNs;
  double cpuSeconds = 0, steadyCpuSeconds = 0, programCpuSeconds = 0;
};

// Each ready moment and the moment of the post, in return order.
class ReadyTimes final : public WaveObserver {
 public:
  void OnBufferReady(bool, const WAVEHDR*, Clock::time_point readyAt) override {
    const Clock::time_point posting = Clock::now();
    std::lock_guard lock(m_mutex);
    m_ready.push_back(Ns(readyAt));
    m_posting.push_back(Ns(posting));
  }
  std::vector<std::int64_t> Ready() {
    std::lock_guard lock(m_mutex);
    return {m_ready.begin(), m_ready.end()};
  }
  std::vector<std::int64_t> Posting() {
    std::lock_guard lock(m_mutex);
    return {m_posting.begin(), m_posting.end()};
  }

 private:
  std::mutex m_mutex;
  std::deque<std::int64_t> m_ready, m_posting;
};

struct Receiver {
  static constexpr UINT kQuit = WM_USER + 1;
  bool input = true;
  int wanted = 0;
  int warmUp = 0;
  std::vector<std::int64_t> stampNs;
  double steadyFrom = 0, steadyTo = 0;  // process CPU at stamp warmUp and at the last
  std::atomic<double> threadCpu{0};     // this thread's, at its end
  std::atomic<int> returned{0};         // output: buffers back, free to write again
  HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ~Receiver() { CloseHandle(done); }

  static UINT Run(LPVOID param) {
    auto* r = static_cast<Receiver*>(param);
    MakeThreadRealtimeForSound();  // as the engines' threads
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == kQuit) break;
      if (msg.message != (r->input ? MM_WIM_DATA : MM_WOM_DONE) || !msg.lParam) continue;
      const Clock::time_point got = Clock::now();  // where the engine takes its stamp
      auto* h = reinterpret_cast<WAVEHDR*>(msg.lParam);
      if (static_cast<int>(r->stampNs.size()) >= r->wanted) {
        SetEvent(r->done);
        continue;
      }
      r->stampNs.push_back(Ns(got));
      const int n = static_cast<int>(r->stampNs.size());
      if (n == r->warmUp) r->steadyFrom = ProcessCpuSeconds();
      if (n == r->wanted) r->steadyTo = ProcessCpuSeconds();
      if (r->input) {
        waveInAddBuffer(reinterpret_cast<HWAVEIN>(msg.wParam), h, sizeof(WAVEHDR));
      } else {
        r->returned.fetch_add(1);
      }
    }
    r->threadCpu = ThreadCpuSeconds();
    return 0;
  }
};

// The stamps of `buffers` buffers of 20 ms (8000 Hz mono) on the installed
// backend, or false when the device would not open or not finish.
inline bool Run(bool input, int buffers, int warmUp, Row* row) {
  constexpr DWORD kBytes = 320;
  Receiver r;
  r.input = input;
  r.wanted = buffers;
  r.warmUp = warmUp;
  const double cpu0 = ProcessCpuSeconds(), ownCpu0 = ThreadCpuSeconds();
  CWinThread* thread =
      AfxBeginThread(&Receiver::Run, &r, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();

  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = 8000;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = 16000;
  const int circulating = input ? 6 : buffers + 1;
  std::vector<std::vector<char>> data(circulating, std::vector<char>(kBytes));
  std::vector<WAVEHDR> headers(circulating);
  for (int i = 0; i < circulating; ++i) {
    headers[i].lpData = data[i].data();
    headers[i].dwBufferLength = kBytes;
  }
  const std::chrono::milliseconds limit(60000 + buffers * 40);
  bool ok = false;
  if (input) {
    HWAVEIN in = nullptr;
    ok = waveInOpen(&in, WAVE_MAPPER, &f, thread->m_nThreadID, 0, CALLBACK_THREAD) == 0;
    if (ok) {
      for (WAVEHDR& h : headers) {
        waveInPrepareHeader(in, &h, sizeof(WAVEHDR));
        waveInAddBuffer(in, &h, sizeof(WAVEHDR));
      }
      waveInStart(in);
      ok = WaitForSingleObject(r.done, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
      waveInReset(in);
      waveInClose(in);
    }
  } else {
    HWAVEOUT out = nullptr;
    ok = waveOutOpen(&out, WAVE_MAPPER, &f, thread->m_nThreadID, 0, CALLBACK_THREAD) == 0;
    if (ok) {
      const Clock::time_point first = Clock::now();
      int written = 0, step = 0;
      while (WaitForSingleObject(r.done, 0) != WAIT_OBJECT_0 && Clock::now() < first + limit) {
        if (written < circulating && written - r.returned.load() < 30) {
          waveOutPrepareHeader(out, &headers[written], sizeof(WAVEHDR));
          waveOutWrite(out, &headers[written], sizeof(WAVEHDR));
          ++written;
        }
        std::this_thread::sleep_until(first + std::chrono::milliseconds(18 * ++step));
      }
      ok = WaitForSingleObject(r.done, 0) == WAIT_OBJECT_0;
      waveOutReset(out);
      waveOutClose(out);
    }
  }
  row->cpuSeconds = ProcessCpuSeconds() - cpu0;
  const double ownCpu = ThreadCpuSeconds() - ownCpu0;
  PostThreadMessage(thread->m_nThreadID, Receiver::kQuit, 0, 0);
  WaitForSingleObject(thread->m_hThread, INFINITE);
  delete thread;
  if (!ok) return false;
  row->stampNs = std::move(r.stampNs);
  row->steadyCpuSeconds = r.steadyTo - r.steadyFrom;
  row->programCpuSeconds = ownCpu + r.threadCpu.load();
  return true;
}

// A run of the road on a backend of type `Backend` (one with SetObserver)
// installed for it, with the moments it said each buffer was ready and
// posted it; nothing when the run failed.
struct ObservedRow {
  Row road;
  std::vector<std::int64_t> readyNs, postNs;
};

template <typename Backend>
std::optional<ObservedRow> RunObserved(bool input, int buffers, int warmUp) {
  Backend backend;
  ReadyTimes ready;
  backend.SetObserver(&ready);
  ScopedWaveBackend installed(backend);
  ObservedRow row;
  const bool ok = Run(input, buffers, warmUp, &row.road);
  backend.SetObserver(nullptr);
  if (!ok) return std::nullopt;
  row.readyNs = ready.Ready();
  row.postNs = ready.Posting();
  return row;
}

}  // namespace engine_road
