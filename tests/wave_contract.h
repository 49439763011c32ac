// The contract of platform/sound/wave_backend.h as one typed test suite, run
// against every backend: the simulated card on the virtual clock
// (tests/core/wave_contract_sim_test.cpp), ALSA in real time on each sound
// stack (tests/stacks/wave_contract_alsa_test.cpp), and each sound server's
// own backend on its server (tests/pulse_backend/, tests/pipewire/).
//
// A harness H gives the suite its backend and its time:
//   WaveBackend& Backend();                      installed for the test
//   std::unique_ptr<WaveBackend> NoDevices();    a machine with no device
//   bool Wait(Receiver&, done, DWORD ms);        moves or waits time until done
//   static constexpr DWORD kAtOnceMs;            what "at once" may take
//   static constexpr DWORD kSlackMs;             how far one return may stray
//   static constexpr double kAverageSlackMs;     how far an average period may
//                                                stray (0.5 ms unless given)
//   static constexpr DWORD kFirstSoundMs;        (optional) how late a recording's
//                                                first sound may come: a PulseAudio
//                                                null sink set up by default renders
//                                                ahead in blocks of 2 s, and its monitor
//                                                delivers nothing of the block it has
//                                                rendered when a recording comes
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/mm_timer.h"
#include "platform/sound/wave_backend.h"
#include "tests/testcard/machine_lateness.h"
#include "tests/wave_receiver.h"

namespace wave_test {

// The stats of the installed backend's output device 0, opened for them and
// closed again; nothing when the open, the stats or the close failed.
inline std::optional<WaveDeviceStats> OutputStatsOfDeviceZero() {
  Receiver rx;
  HWAVEOUT device = nullptr;
  const WAVEFORMATEX f = MonoPcm8k();
  if (waveOutOpen(&device, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD) != MMSYSERR_NOERROR)
    return std::nullopt;
  WaveDeviceStats stats;
  const bool read = waveOutGetStats(device, &stats) == MMSYSERR_NOERROR;
  if (waveOutClose(device) != MMSYSERR_NOERROR || !read) return std::nullopt;
  return stats;
}

// The waits of a harness on a real device, in real time, and the machine
// watched beside the test from the harness's construction on: a return's
// moment may stray by the slack and by what the machine itself added around
// it, as the watch saw it. A sanitizer's build runs the program several
// times slower: on a busy machine a thread of normal priority (a sound
// server's, a plugin's) then falls tens of milliseconds behind and catches
// up. Its runs look for races and memory faults; the uninstrumented build
// holds the timing.
struct RealTimeWaits {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  static constexpr bool kSanitized = true;
#else
  static constexpr bool kSanitized = false;
#endif
  static constexpr DWORD kAtOnceMs = 50;
  static constexpr DWORD kSlackMs = kSanitized ? 40 : 12;
  static constexpr double kAverageSlackMs = kSanitized ? 2.0 : 0.5;

  bool Wait(Receiver& rx, const std::function<bool()>& done, DWORD ms) {
    return rx.WaitReal(done, std::chrono::milliseconds(ms));
  }

  testcard::MachineWatch machine;
};

// What the machine added between two moments of the test (ms), as the
// harness's watch saw it once stopped; nothing on the virtual clock.
template <typename H>
double MachineAddedMs(H& h, std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to) {
  if constexpr (requires { h.machine; }) {
    h.machine.Stop();
    return h.machine.GreatestMs(from, to);
  } else {
    return 0;
  }
}
template <typename H>
std::string MachineSummary(H& h) {
  if constexpr (requires { h.machine; }) {
    h.machine.Stop();
    return h.machine.Summary();
  } else {
    return "the virtual clock";
  }
}

// Returns `d`, one period `periodMs` apart as the device gave them back:
// on average over the whole run within `averageSlackMs`, each interval
// within `slackMs`, each widened by what the machine added around it (a
// moment the machine held up by a stall ending within a period before it).
// An interval that the machine stalled for longer than a period says
// nothing of the device (its returns may come together however the device
// behaved); a run with more than a quarter of its intervals so spoilt fails
// as spoilt by the machine, to be made again.
template <typename H>
void ExpectAPeriodApart(H& h, const std::vector<Logged>& d, double periodMs, double slackMs,
                        double averageSlackMs) {
  ASSERT_GE(d.size(), 2u);
  const auto period = std::chrono::microseconds(static_cast<std::int64_t>(periodMs * 1000));
  const auto around = [&](const Logged& l) { return MachineAddedMs(h, l.at - period, l.at); };
  SCOPED_TRACE(MachineSummary(h));
  std::printf("%s\n", MachineSummary(h).c_str());
  const double intervals = static_cast<double>(d.size() - 1);
  EXPECT_NEAR((d.back().ms - d.front().ms) / intervals, periodMs,
              averageSlackMs + (around(d.front()) + around(d.back())) / intervals);
  std::size_t spoilt = 0;
  for (std::size_t i = 1; i < d.size(); ++i) {
    const double added = MachineAddedMs(h, d[i - 1].at - period, d[i].at);
    if (added > periodMs) {
      ++spoilt;
      continue;
    }
    EXPECT_NEAR(static_cast<double>(d[i].ms - d[i - 1].ms), periodMs, slackMs + added)
        << i << " (the machine added " << added << " ms; taken " << d[i - 1].ms - d[i - 1].posted
        << " and " << d[i].ms - d[i].posted << " ms after posting; posted "
        << d[i].posted - d[i - 1].posted << " ms apart)";
  }
  EXPECT_LE(spoilt * 4, d.size() - 1)
      << "spoilt by the machine: it stalled the test longer than a period around " << spoilt
      << " of " << d.size() - 1 << " intervals";
}

template <typename H>
constexpr double AverageSlackMs() {
  if constexpr (requires { H::kAverageSlackMs; }) {
    return H::kAverageSlackMs;
  } else {
    return 0.5;
  }
}

template <typename H>
constexpr DWORD FirstSoundMs() {
  if constexpr (requires { H::kFirstSoundMs; }) {
    return H::kFirstSoundMs;
  } else {
    return 0;
  }
}

template <typename H>
class WaveContract : public ::testing::Test {
 protected:
  WaveContract()
      : rx([this](const Logged& l) {
          if (onMessage) onMessage(l);
        }) {}

  ~WaveContract() override {
    // Leave no device open behind a failed expectation; the buffers, the
    // fixture's own, outlive the devices that may still hold them. A device
    // that could not be closed, here or in a failed test (a call that found
    // it not answering), may still hold them: they are kept.
    bool closed = !this->HasFailure();
    if (in) {
      waveInReset(in);
      closed = waveInClose(in) == MMSYSERR_NOERROR && closed;
    }
    if (out) {
      waveOutReset(out);
      closed = waveOutClose(out) == MMSYSERR_NOERROR && closed;
    }
    if (!closed) KeepForTheRun(std::move(m_buffers));
  }

  // Buffers that live as long as the fixture.
  Buffers& NewBuffers(int count, DWORD bytes) {
    m_buffers.push_back(std::make_unique<Buffers>(count, bytes));
    return *m_buffers.back();
  }
  MMRESULT OpenIn() {
    const WAVEFORMATEX f = MonoPcm8k();
    return waveInOpen(&in, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD);
  }
  MMRESULT OpenOut() {
    const WAVEFORMATEX f = MonoPcm8k();
    return waveOutOpen(&out, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD);
  }
  void AddAll(Buffers& b) {
    for (int i = 0; i < b.Count(); ++i) {
      ASSERT_EQ(waveInPrepareHeader(in, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInAddBuffer(in, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
  }
  void WriteAll(Buffers& b) {
    for (int i = 0; i < b.Count(); ++i) {
      ASSERT_EQ(waveOutPrepareHeader(out, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(waveOutWrite(out, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
  }
  bool WaitCount(UINT message, std::size_t n, DWORD ms) {
    return h.Wait(
        rx, [&] { return rx.CountOf(message) >= n; }, ms);
  }
  // The buffers' indexes in the order their return messages came.
  std::vector<int> ReturnOrder(UINT message, Buffers& b) {
    std::vector<int> order;
    for (const Logged& l : rx.Of(message)) order.push_back(b.IndexOf(l.lParam));
    return order;
  }
  static std::vector<int> Iota(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = i;
    return v;
  }

  H h;
  ScopedWaveBackend installed{h.Backend()};
  std::function<void(const Logged&)> onMessage;  // set before the open
  Receiver rx;
  HWAVEIN in = nullptr;
  HWAVEOUT out = nullptr;

 private:
  std::vector<std::unique_ptr<Buffers>> m_buffers;
};

TYPED_TEST_SUITE_P(WaveContract);

TYPED_TEST_P(WaveContract, InputSendsOpenNoticeFirstAndFillsInOrderOfAdding) {
  ASSERT_GT(waveInGetNumDevs(), 0u);
  ASSERT_EQ(this->OpenIn(), MMSYSERR_NOERROR);
  Buffers& b = this->NewBuffers(4, 320);
  this->AddAll(b);
  ASSERT_EQ(waveInStart(this->in), MMSYSERR_NOERROR);
  ASSERT_TRUE(this->WaitCount(MM_WIM_DATA, 4, 2000 + FirstSoundMs<TypeParam>()));

  const std::vector<Logged> log = this->rx.Log();
  ASSERT_EQ(log.front().message, MM_WIM_OPEN);
  EXPECT_EQ(log.front().wParam, reinterpret_cast<WPARAM>(this->in));
  EXPECT_EQ(this->ReturnOrder(MM_WIM_DATA, b), this->Iota(4));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b[i]->dwFlags, WHDR_DONE | WHDR_PREPARED) << i;
    EXPECT_EQ(b[i]->dwBytesRecorded, 320u) << i;
  }
  EXPECT_EQ(this->rx.Of(MM_WIM_DATA)[0].wParam, reinterpret_cast<WPARAM>(this->in));

  ASSERT_EQ(waveInClose(this->in), MMSYSERR_NOERROR);
  this->in = nullptr;
  ASSERT_TRUE(this->WaitCount(MM_WIM_CLOSE, 1, 500));
  EXPECT_EQ(this->rx.Log().back().message, MM_WIM_CLOSE);
}

TYPED_TEST_P(WaveContract, OutputReturnsEachBufferInOrderOnceItHasPlayed) {
  ASSERT_GT(waveOutGetNumDevs(), 0u);
  ASSERT_EQ(this->OpenOut(), MMSYSERR_NOERROR);
  Buffers& b = this->NewBuffers(5, 320);  // 20 ms each
  const DWORD written = timeGetTime();
  this->WriteAll(b);
  ASSERT_TRUE(this->WaitCount(MM_WOM_DONE, 5, 2000));

  const std::vector<Logged> log = this->rx.Log();
  ASSERT_EQ(log.front().message, MM_WOM_OPEN);
  EXPECT_EQ(this->ReturnOrder(MM_WOM_DONE, b), this->Iota(5));
  const std::vector<Logged> done = this->rx.Of(MM_WOM_DONE);
  // Played, not copied: the last one comes when 100 ms of sound are out.
  EXPECT_GE(done.back().ms - written + TypeParam::kSlackMs, 100u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b[i]->dwFlags, WHDR_DONE | WHDR_PREPARED) << i;

  ASSERT_EQ(waveOutClose(this->out), MMSYSERR_NOERROR);
  this->out = nullptr;
  ASSERT_TRUE(this->WaitCount(MM_WOM_CLOSE, 1, 500));
}

TYPED_TEST_P(WaveContract, ResetReturnsEveryBufferAtOnce) {
  ASSERT_EQ(this->OpenIn(), MMSYSERR_NOERROR);
  ASSERT_EQ(this->OpenOut(), MMSYSERR_NOERROR);
  Buffers& bi = this->NewBuffers(3, 320);
  Buffers& bo = this->NewBuffers(3, 3200);  // 200 ms of sound each
  this->AddAll(bi);
  ASSERT_EQ(waveInStart(this->in), MMSYSERR_NOERROR);
  this->WriteAll(bo);

  ASSERT_EQ(waveInReset(this->in), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutReset(this->out), MMSYSERR_NOERROR);
  ASSERT_TRUE(this->h.Wait(
      this->rx,
      [&] { return this->rx.CountOf(MM_WIM_DATA) == 3 && this->rx.CountOf(MM_WOM_DONE) == 3; },
      TypeParam::kAtOnceMs));
  EXPECT_EQ(this->ReturnOrder(MM_WIM_DATA, bi), this->Iota(3));
  EXPECT_EQ(this->ReturnOrder(MM_WOM_DONE, bo), this->Iota(3));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bi[i]->dwFlags, WHDR_DONE | WHDR_PREPARED) << i;
    EXPECT_EQ(bo[i]->dwFlags, WHDR_DONE | WHDR_PREPARED) << i;
    EXPECT_LE(bi[i]->dwBytesRecorded, 320u) << i;
  }
  // Both devices are empty now, and close.
  EXPECT_EQ(waveInClose(this->in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(this->out), MMSYSERR_NOERROR);
  this->in = nullptr;
  this->out = nullptr;
}

// The engines' close, made from the receiving thread on its first returned
// buffer: refused while buffers are queued, then reset, then closed; the
// reset buffers reach the thread after the close has returned.
TYPED_TEST_P(WaveContract, CloseIsRefusedWhileBuffersAreQueuedAndSucceedsAfterReset) {
  struct Results {
    std::atomic<MMRESULT> firstClose{99}, reset{99}, secondClose{99};
  };
  Results in, out;
  bool inDone = false, outDone = false;  // receiving thread only
  this->onMessage = [&](const Logged& l) {
    if (l.message == MM_WIM_DATA && !inDone) {
      inDone = true;
      auto d = reinterpret_cast<HWAVEIN>(l.wParam);
      in.firstClose = waveInClose(d);
      in.reset = waveInReset(d);
      in.secondClose = waveInClose(d);
      this->rx.Mark(MM_WIM_CLOSE);
    }
    if (l.message == MM_WOM_DONE && !outDone) {
      outDone = true;
      auto d = reinterpret_cast<HWAVEOUT>(l.wParam);
      out.firstClose = waveOutClose(d);
      out.reset = waveOutReset(d);
      out.secondClose = waveOutClose(d);
      this->rx.Mark(MM_WOM_CLOSE);
    }
  };
  ASSERT_EQ(this->OpenIn(), MMSYSERR_NOERROR);
  ASSERT_EQ(this->OpenOut(), MMSYSERR_NOERROR);
  // Half a second of buffers each way: the first return's listener still
  // finds most of them queued, however late a busy machine runs it.
  constexpr std::size_t kQueued = 25;
  Buffers& bi = this->NewBuffers(kQueued, 320);
  Buffers& bo = this->NewBuffers(kQueued, 320);
  this->AddAll(bi);
  this->WriteAll(bo);
  ASSERT_EQ(waveInStart(this->in), MMSYSERR_NOERROR);
  ASSERT_TRUE(this->h.Wait(
      this->rx,
      [&] { return this->rx.CountOf(MM_WIM_CLOSE) == 1 && this->rx.CountOf(MM_WOM_CLOSE) == 1; },
      2000 + FirstSoundMs<TypeParam>()));
  this->in = nullptr;
  this->out = nullptr;

  for (Results* r : {&in, &out}) {
    EXPECT_EQ(r->firstClose.load(), WAVERR_STILLPLAYING);
    EXPECT_EQ(r->reset.load(), MMSYSERR_NOERROR);
    EXPECT_EQ(r->secondClose.load(), MMSYSERR_NOERROR);
  }
  // Per direction: the returns that came before the close (the first, and
  // any the device returned while its listener ran), the close, the reset's
  // returns of the rest, the device's close notice.
  for (const auto& [data, close] :
       {std::pair{MM_WIM_DATA, MM_WIM_CLOSE}, std::pair{MM_WOM_DONE, MM_WOM_CLOSE}}) {
    std::vector<std::string> seen;
    for (const Logged& l : this->rx.Log()) {
      if (l.message == data) seen.push_back("data");
      if (l.message == kMark && l.wParam == close) seen.push_back("closed");
      if (l.message == close) seen.push_back("notice");
    }
    const auto before =
        static_cast<std::size_t>(std::find(seen.begin(), seen.end(), "closed") - seen.begin());
    ASSERT_GE(before, 1u) << data;
    ASSERT_LT(before, kQueued) << data;
    std::vector<std::string> expected(before, "data");
    expected.push_back("closed");
    expected.insert(expected.end(), kQueued - before, "data");
    expected.push_back("notice");
    EXPECT_EQ(seen, expected) << data;
  }
}

TYPED_TEST_P(WaveContract, ASecondOpenFindsTheDeviceBusy) {
  const WAVEFORMATEX f = MonoPcm8k();
  ASSERT_EQ(this->OpenIn(), MMSYSERR_NOERROR);
  ASSERT_EQ(this->OpenOut(), MMSYSERR_NOERROR);
  HWAVEIN in2 = nullptr;
  HWAVEOUT out2 = nullptr;
  EXPECT_EQ(waveInOpen(&in2, WAVE_MAPPER, &f, this->rx.Callback(), 0, CALLBACK_THREAD),
            MMSYSERR_ALLOCATED);
  EXPECT_EQ(waveOutOpen(&out2, WAVE_MAPPER, &f, this->rx.Callback(), 0, CALLBACK_THREAD),
            MMSYSERR_ALLOCATED);
  // The first opens are untouched and close; then the devices are free.
  EXPECT_EQ(waveInClose(this->in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(this->out), MMSYSERR_NOERROR);
  EXPECT_EQ(this->OpenIn(), MMSYSERR_NOERROR);
  EXPECT_EQ(this->OpenOut(), MMSYSERR_NOERROR);
  // Only the successful opens sent a notice.
  ASSERT_TRUE(this->h.Wait(
      this->rx,
      [&] { return this->rx.CountOf(MM_WIM_OPEN) == 2 && this->rx.CountOf(MM_WOM_OPEN) == 2; },
      TypeParam::kAtOnceMs));
  EXPECT_EQ(this->rx.CountOf(MM_WIM_OPEN) + this->rx.CountOf(MM_WOM_OPEN), 4u);
}

TYPED_TEST_P(WaveContract, AMachineWithoutDevicesHasNone) {
  std::unique_ptr<WaveBackend> none = this->h.NoDevices();
  ScopedWaveBackend useNone(*none);
  const WAVEFORMATEX f = MonoPcm8k();
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  WAVEINCAPS ic;
  WAVEOUTCAPS oc;
  EXPECT_NE(waveInGetDevCaps(0, &ic, sizeof ic), MMSYSERR_NOERROR);
  EXPECT_NE(waveOutGetDevCaps(0, &oc, sizeof oc), MMSYSERR_NOERROR);
  HWAVEIN in = nullptr;
  HWAVEOUT out = nullptr;
  EXPECT_NE(waveInOpen(&in, WAVE_MAPPER, &f, this->rx.Callback(), 0, CALLBACK_THREAD),
            MMSYSERR_NOERROR);
  EXPECT_NE(waveOutOpen(&out, WAVE_MAPPER, &f, this->rx.Callback(), 0, CALLBACK_THREAD),
            MMSYSERR_NOERROR);
  this->h.Wait(
      this->rx, [] { return false; }, TypeParam::kAtOnceMs);
  EXPECT_TRUE(this->rx.Log().empty());  // a failed open sends no notice
}

TYPED_TEST_P(WaveContract, DeviceZeroHasANameAndTheOpenChecksItsArguments) {
  WAVEINCAPS ic;
  WAVEOUTCAPS oc;
  ASSERT_EQ(waveInGetDevCaps(0, &ic, sizeof ic), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutGetDevCaps(0, &oc, sizeof oc), MMSYSERR_NOERROR);
  EXPECT_GT(std::strlen(ic.szPname), 0u);
  EXPECT_GT(std::strlen(oc.szPname), 0u);
  EXPECT_NE(ic.vDriverVersion, 0u);

  WAVEFORMATEX f = MonoPcm8k();
  EXPECT_EQ(waveInOpen(&this->in, WAVE_MAPPER, &f, this->rx.Callback(), 0, 0), MMSYSERR_INVALFLAG);
  f.wFormatTag = 3;  // not PCM
  EXPECT_EQ(waveInOpen(&this->in, WAVE_MAPPER, &f, this->rx.Callback(), 0, CALLBACK_THREAD),
            WAVERR_BADFORMAT);
  f = MonoPcm8k();
  f.nBlockAlign = 4;  // does not agree with one 16-bit channel
  EXPECT_EQ(waveOutOpen(&this->out, WAVE_MAPPER, &f, this->rx.Callback(), 0, CALLBACK_THREAD),
            WAVERR_BADFORMAT);
  this->in = nullptr;
  this->out = nullptr;
}

TYPED_TEST_P(WaveContract, HeaderFlagsFollowPrepareQueueReturnAndUnprepare) {
  ASSERT_EQ(this->OpenIn(), MMSYSERR_NOERROR);
  ASSERT_EQ(this->OpenOut(), MMSYSERR_NOERROR);
  Buffers& b = this->NewBuffers(2, 320);
  WAVEHDR* h = b[0];
  EXPECT_EQ(waveInAddBuffer(this->in, h, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  EXPECT_EQ(waveOutWrite(this->out, b[1], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  EXPECT_EQ(waveInPrepareHeader(this->in, h, sizeof(WAVEHDR) - 1), MMSYSERR_INVALPARAM);
  ASSERT_EQ(waveInPrepareHeader(this->in, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(h->dwFlags, WHDR_PREPARED);
  ASSERT_EQ(waveInAddBuffer(this->in, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(h->dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  EXPECT_EQ(waveInAddBuffer(this->in, h, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInUnprepareHeader(this->in, h, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveInStart(this->in), MMSYSERR_NOERROR);
  ASSERT_TRUE(this->WaitCount(MM_WIM_DATA, 1, 1000 + FirstSoundMs<TypeParam>()));
  EXPECT_EQ(h->dwFlags, WHDR_PREPARED | WHDR_DONE);
  ASSERT_EQ(waveInUnprepareHeader(this->in, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(h->dwFlags, WHDR_DONE);

  ASSERT_EQ(waveInClose(this->in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(this->in), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInPrepareHeader(this->in, h, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
  this->in = nullptr;
}

// Fifty 20 ms buffers queued at once come back one period apart.
TYPED_TEST_P(WaveContract, FiftyBuffersComeBackAPeriodApart) {
  ASSERT_EQ(this->OpenIn(), MMSYSERR_NOERROR);
  Buffers& b = this->NewBuffers(50, 320);
  this->AddAll(b);
  ASSERT_EQ(waveInStart(this->in), MMSYSERR_NOERROR);
  ASSERT_TRUE(this->WaitCount(MM_WIM_DATA, 50, 3000 + FirstSoundMs<TypeParam>()));
  EXPECT_EQ(this->ReturnOrder(MM_WIM_DATA, b), this->Iota(50));
  ExpectAPeriodApart(this->h, this->rx.Of(MM_WIM_DATA), 20.0, TypeParam::kSlackMs,
                     AverageSlackMs<TypeParam>());
}

// Six buffers handed back by the receiving thread as each returns, as the
// engines do: input keeps the period, output plays without gaps.
TYPED_TEST_P(WaveContract, CirculatingBuffersKeepThePeriodInBothDirections) {
  constexpr std::size_t kReturns = 100;
  std::atomic<std::size_t> inSeen{0}, outSeen{0};
  this->onMessage = [&](const Logged& l) {
    auto* hdr = reinterpret_cast<WAVEHDR*>(l.lParam);
    if (l.message == MM_WIM_DATA && ++inSeen + 6 <= kReturns) {
      auto d = reinterpret_cast<HWAVEIN>(l.wParam);
      waveInUnprepareHeader(d, hdr, sizeof(WAVEHDR));
      hdr->dwFlags = 0;
      waveInPrepareHeader(d, hdr, sizeof(WAVEHDR));
      waveInAddBuffer(d, hdr, sizeof(WAVEHDR));
    }
    if (l.message == MM_WOM_DONE && ++outSeen + 6 <= kReturns) {
      auto d = reinterpret_cast<HWAVEOUT>(l.wParam);
      waveOutWrite(d, hdr, sizeof(WAVEHDR));
    }
  };
  ASSERT_EQ(this->OpenIn(), MMSYSERR_NOERROR);
  ASSERT_EQ(this->OpenOut(), MMSYSERR_NOERROR);
  Buffers& bi = this->NewBuffers(6, 320);
  Buffers& bo = this->NewBuffers(6, 320);
  this->AddAll(bi);
  ASSERT_EQ(waveInStart(this->in), MMSYSERR_NOERROR);
  this->WriteAll(bo);
  ASSERT_TRUE(this->h.Wait(
      this->rx,
      [&] {
        return this->rx.CountOf(MM_WIM_DATA) == kReturns &&
               this->rx.CountOf(MM_WOM_DONE) == kReturns;
      },
      5000 + FirstSoundMs<TypeParam>()));
  // On average only: a buffer handed back late by the receiving thread
  // plays late.
  for (UINT message : {MM_WIM_DATA, MM_WOM_DONE}) {
    const std::vector<Logged> d = this->rx.Of(message);
    const auto around = [&](const Logged& l) {
      return MachineAddedMs(this->h, l.at - std::chrono::milliseconds(20), l.at);
    };
    SCOPED_TRACE(MachineSummary(this->h));
    EXPECT_NEAR(
        (d.back().ms - d.front().ms) / double(kReturns - 1), 20.0,
        AverageSlackMs<TypeParam>() + (around(d.front()) + around(d.back())) / (kReturns - 1))
        << message;
  }
}

TYPED_TEST_P(WaveContract, StatsAnswerForAnOpenDeviceOnly) {
  WaveDeviceStats stats;
  EXPECT_EQ(waveInGetStats(nullptr, &stats), MMSYSERR_INVALHANDLE);
  ASSERT_EQ(this->OpenIn(), MMSYSERR_NOERROR);
  ASSERT_EQ(this->OpenOut(), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInGetStats(this->in, &stats), MMSYSERR_NOERROR);
  EXPECT_FALSE(stats.failed);
  EXPECT_EQ(stats.xruns, 0u);  // nothing started, nothing lost
  EXPECT_GT(std::strlen(stats.source), 0u);
  EXPECT_GT(strnlen(stats.backend, sizeof stats.backend), 0u) << "names who measured";
  ASSERT_EQ(waveOutGetStats(this->out, &stats), MMSYSERR_NOERROR);
  EXPECT_FALSE(stats.failed);
  EXPECT_EQ(waveInGetStats(this->in, nullptr), MMSYSERR_INVALPARAM);
  HWAVEIN closed = this->in;
  ASSERT_EQ(waveInClose(this->in), MMSYSERR_NOERROR);
  this->in = nullptr;
  EXPECT_EQ(waveInGetStats(closed, &stats), MMSYSERR_INVALHANDLE);
}

// The device's own position: none before any sound has moved, then at
// least as far as the buffers it has returned, at a moment between the
// open and now. A device that reads its position from its server's report
// of the clock knows it once that report has come: the first return asks
// for one, and the answer may come a little after the returns.
TYPED_TEST_P(WaveContract, PositionIsKnownOnceSoundMovesAndKeepsUpWithTheReturns) {
  WavePosition p;
  EXPECT_EQ(waveInGetPosition(nullptr, &p), MMSYSERR_INVALHANDLE);
  const std::uint64_t opened = timeGetTimeUs();
  ASSERT_EQ(this->OpenIn(), MMSYSERR_NOERROR);
  ASSERT_EQ(this->OpenOut(), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInGetPosition(this->in, &p), MMSYSERR_NOTSUPPORTED) << "not started";
  EXPECT_EQ(waveOutGetPosition(this->out, &p), MMSYSERR_NOTSUPPORTED) << "nothing written";
  EXPECT_EQ(waveOutGetPosition(this->out, nullptr), MMSYSERR_INVALPARAM);
  Buffers bi(3, 320), bo(3, 320);  // 160 frames each
  this->AddAll(bi);
  this->WriteAll(bo);
  ASSERT_EQ(waveInStart(this->in), MMSYSERR_NOERROR);
  ASSERT_TRUE(this->h.Wait(
      this->rx,
      [&] { return this->rx.CountOf(MM_WIM_DATA) == 3 && this->rx.CountOf(MM_WOM_DONE) == 3; },
      2000 + FirstSoundMs<TypeParam>()));
  const auto us = [](const WavePosition& position) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(position.at.time_since_epoch())
            .count());
  };
  const auto known = [](auto get, auto device, WavePosition* position) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    MMRESULT result;
    while ((result = get(device, position)) == MMSYSERR_NOTSUPPORTED &&
           std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return result;
  };
  ASSERT_EQ(known(waveInGetPosition, this->in, &p), MMSYSERR_NOERROR);
  EXPECT_GE(p.frame, 480u);
  EXPECT_GE(us(p), opened);
  EXPECT_LE(us(p), timeGetTimeUs());
  ASSERT_EQ(known(waveOutGetPosition, this->out, &p), MMSYSERR_NOERROR);
  EXPECT_GE(p.frame, 480u);
  EXPECT_GE(us(p), opened);
  EXPECT_LE(us(p), timeGetTimeUs());
}

REGISTER_TYPED_TEST_SUITE_P(
    WaveContract, InputSendsOpenNoticeFirstAndFillsInOrderOfAdding,
    OutputReturnsEachBufferInOrderOnceItHasPlayed, ResetReturnsEveryBufferAtOnce,
    CloseIsRefusedWhileBuffersAreQueuedAndSucceedsAfterReset, ASecondOpenFindsTheDeviceBusy,
    AMachineWithoutDevicesHasNone, DeviceZeroHasANameAndTheOpenChecksItsArguments,
    HeaderFlagsFollowPrepareQueueReturnAndUnprepare, FiftyBuffersComeBackAPeriodApart,
    CirculatingBuffersKeepThePeriodInBothDirections, StatsAnswerForAnOpenDeviceOnly,
    PositionIsKnownOnceSoundMovesAndKeepsUpWithTheReturns);

}  // namespace wave_test
