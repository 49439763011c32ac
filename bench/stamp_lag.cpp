// The stamp lag of the wave input: from the moment the device has a buffer
// ready to the moment the receiving thread's GetMessage returns it, over
// 1000 buffers of 20 ms, with six buffers circulating as the capture engine
// keeps them; and the part of it spent before the message is posted (the
// device's own work: for ALSA, reading the period). Also the CPU time the
// process spends per 20 s of capture.
//
//   stamp_lag [sim|alsa]... [--realtime]   default: both
//
// --realtime: the receiving thread asks for real-time scheduling as the
// engine threads do.
//
// sim: the simulated sound card on the real clock (its timer thread is the
// device). alsa: ALSA's default device; run it on the virtual sound card
// with scripts/virtual-sound-card.sh run build/bench/stamp_lag alsa.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/winthread.h"
#include "platform/sound/realtime.h"
#include "platform/sound/wave_alsa.h"
#include "platform/sound/wave_backend.h"
#include "platform/sound/wave_observer.h"
#include "platform/testing/wave_sim.h"

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

constexpr int kBuffers = 1000;
constexpr int kWarmUp = 10;  // returns not counted: the stream settles
constexpr int kCirculating = 6;
constexpr UINT kQuit = WM_USER + 1;  // ends the receiving thread

// Learns each ready moment from the backend, in the order of the returns.
class ReadyTimes final : public WaveObserver {
 public:
  void OnBufferReady(bool input, const WAVEHDR*, SteadyTime readyAt) override {
    if (!input) return;
    const SteadyTime posting = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    m_times.push_back({readyAt, posting});
  }
  struct Moments {
    SteadyTime ready, posting;
  };
  bool Take(Moments* m) {
    std::lock_guard lock(m_mutex);
    if (m_times.empty()) return false;
    *m = m_times.front();
    m_times.pop_front();
    return true;
  }

 private:
  std::mutex m_mutex;
  std::deque<Moments> m_times;
};

struct Run {
  ReadyTimes ready;
  std::vector<double> lagsUs;
  std::vector<double> beforePostUs;
  int returns = 0;
  HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
};

bool g_realtime = false;

UINT Receive(LPVOID param) {
  auto* run = static_cast<Run*>(param);
  if (g_realtime && !MakeThreadRealtimeForSound()) std::printf("(real-time refused)\n");
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kQuit) break;
    if (msg.message != MM_WIM_DATA || !msg.lParam) continue;
    const SteadyTime got = std::chrono::steady_clock::now();
    ReadyTimes::Moments m;
    const bool known = run->ready.Take(&m);
    auto* h = reinterpret_cast<WAVEHDR*>(msg.lParam);
    auto device = reinterpret_cast<HWAVEIN>(msg.wParam);
    ++run->returns;
    if (known && run->returns > kWarmUp && run->lagsUs.size() < kBuffers) {
      run->lagsUs.push_back(std::chrono::duration<double, std::micro>(got - m.ready).count());
      run->beforePostUs.push_back(
          std::chrono::duration<double, std::micro>(m.posting - m.ready).count());
    }
    if (run->lagsUs.size() >= kBuffers) {
      SetEvent(run->done);
      continue;
    }
    waveInAddBuffer(device, h, sizeof(WAVEHDR));
  }
  return 0;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool Measure(const char* name, WaveBackend& backend, ReadyTimes** observer, Run& run) {
  ScopedWaveBackend installed(backend);
  *observer = &run.ready;
  CWinThread* thread = AfxBeginThread(Receive, &run, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();

  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = 8000;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = 16000;
  HWAVEIN in = nullptr;
  const MMRESULT r = waveInOpen(&in, WAVE_MAPPER, &f, thread->m_nThreadID, 0, CALLBACK_THREAD);
  bool ok = r == MMSYSERR_NOERROR;
  std::vector<std::vector<char>> data(kCirculating, std::vector<char>(320));
  std::vector<WAVEHDR> headers(kCirculating);
  const double cpuBefore = CpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  if (ok) {
    for (int i = 0; i < kCirculating; ++i) {
      headers[i].lpData = data[i].data();
      headers[i].dwBufferLength = 320;
      waveInPrepareHeader(in, &headers[i], sizeof(WAVEHDR));
      waveInAddBuffer(in, &headers[i], sizeof(WAVEHDR));
    }
    waveInStart(in);
    ok = WaitForSingleObject(run.done, 60000) == WAIT_OBJECT_0;
    waveInReset(in);
    waveInClose(in);
  } else {
    std::printf("%-5s could not open the input device (result %u)\n", name, r);
  }
  const double cpu = CpuSeconds() - cpuBefore;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  PostThreadMessage(thread->m_nThreadID, kQuit, 0, 0);
  WaitForSingleObject(thread->m_hThread, INFINITE);
  delete thread;
  *observer = nullptr;
  if (!ok) return false;

  auto sorted = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const auto at = [](const std::vector<double>& v, double q) {
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
  };
  const std::vector<double> lags = sorted(run.lagsUs), before = sorted(run.beforePostUs);
  std::printf(
      "%-5s buffers %zu  lag us: median %.1f  p99 %.1f  max %.1f  (before the post: median %.1f  "
      "p99 %.1f)  cpu %.1f ms per 20 s\n",
      name, lags.size(), at(lags, 0.5), at(lags, 0.99), lags.back(), at(before, 0.5),
      at(before, 0.99), cpu / wall * 20 * 1000);
  return true;
}

// Forwards to the run's observer while one is measuring.
class Forward final : public WaveObserver {
 public:
  ReadyTimes* target = nullptr;
  void OnBufferReady(bool input, const WAVEHDR* h, SteadyTime t) override {
    if (target) target->OnBufferReady(input, h, t);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> modes;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--realtime") {
      g_realtime = true;
    } else {
      modes.push_back(argv[i]);
    }
  }
  if (modes.empty()) modes = {"sim", "alsa"};
  int status = 0;
  for (const std::string& mode : modes) {
    Forward forward;
    Run run;
    if (mode == "sim") {
      SimulatedSoundCard card;  // on the installed clock: the real one
      card.SetObserver(&forward);
      if (!Measure("sim", card, &forward.target, run)) status = 1;
    } else if (mode == "alsa") {
      AlsaWaveBackend alsa;
      alsa.SetObserver(&forward);
      if (!Measure("alsa", alsa, &forward.target, run)) status = 1;
    } else {
      std::fprintf(stderr, "usage: stamp_lag [sim|alsa]... [--realtime]\n");
      return 2;
    }
    CloseHandle(run.done);
  }
  return status;
}
