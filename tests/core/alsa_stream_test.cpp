// The ALSA stream's own logic on a scripted PCM (tests/fake_alsa.h): when
// buffers come back, how the device's errors are recovered and counted, and
// what a lost device leaves working. The stream's thread is real; every wait
// is for an event (a message, or the stream looking at the device).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/wave_alsa.h"
#include "platform/sound/wave_backend.h"
#include "platform/sound/wave_stats.h"
#include "tests/fake_alsa.h"
#include "tests/wave_receiver.h"

namespace wave_test {
namespace {

using std::chrono::seconds;

class AlsaStreamTest : public ::testing::Test {
 protected:
  explicit AlsaStreamTest(FakePcm::Config config = {})
      : pcm(config), backend(Options()), installed(backend), atReturn(pcm) {
    backend.SetObserver(&atReturn);
  }
  ~AlsaStreamTest() override {
    if (in) {
      waveInReset(in);
      waveInClose(in);
    }
    if (out) {
      waveOutReset(out);
      waveOutClose(out);
    }
  }
  AlsaWaveBackend::Options Options() {
    AlsaWaveBackend::Options o;
    o.alsa = &pcm;
    return o;
  }

  void OpenAndAdd(Buffers& b) {
    const WAVEFORMATEX f = MonoPcm8k();
    ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD),
              MMSYSERR_NOERROR);
    for (int i = 0; i < b.Count(); ++i) {
      ASSERT_EQ(waveInPrepareHeader(in, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInAddBuffer(in, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    ASSERT_TRUE(pcm.Eventually([&] { return pcm.State() == SND_PCM_STATE_RUNNING; }));
  }
  void OpenAndWrite(Buffers& b) {
    const WAVEFORMATEX f = MonoPcm8k();
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD),
              MMSYSERR_NOERROR);
    Write(b, 0, b.Count());
  }
  void Write(Buffers& b, int from, int to) {
    for (int i = from; i < to; ++i) {
      ASSERT_EQ(waveOutPrepareHeader(out, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(waveOutWrite(out, b[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
  }
  // The device's pointer that the stream saw before each return.
  class PointerAtReturn final : public WaveObserver {
   public:
    explicit PointerAtReturn(FakePcm& pcm) : m_pcm(pcm) {}
    void OnBufferReady(bool, const WAVEHDR*, std::chrono::steady_clock::time_point) override {
      std::lock_guard lock(m_mutex);
      m_seen.push_back(m_pcm.SeenPointer());
    }
    std::vector<std::uint64_t> Seen() const {
      std::lock_guard lock(m_mutex);
      return m_seen;
    }

   private:
    FakePcm& m_pcm;
    mutable std::mutex m_mutex;
    std::vector<std::uint64_t> m_seen;
  };
  // Buffers that outlive the devices, which the fixture resets last.
  Buffers& NewBuffers(int count, DWORD bytes) { return owned.emplace_back(count, bytes); }
  bool WaitFor(const std::function<bool()>& done) { return rx.WaitReal(done, seconds(5)); }
  bool WaitCount(UINT message, std::size_t n) {
    return WaitFor([&] { return rx.CountOf(message) >= n; });
  }
  WaveDeviceStats InStats() {
    WaveDeviceStats s;
    EXPECT_EQ(waveInGetStats(in, &s), MMSYSERR_NOERROR);
    return s;
  }
  WaveDeviceStats OutStats() {
    WaveDeviceStats s;
    EXPECT_EQ(waveOutGetStats(out, &s), MMSYSERR_NOERROR);
    return s;
  }

  FakePcm pcm;
  AlsaWaveBackend backend;
  ScopedWaveBackend installed;
  PointerAtReturn atReturn;
  Receiver rx;
  HWAVEIN in = nullptr;
  HWAVEOUT out = nullptr;
  std::deque<Buffers> owned;
};

// Output returns a buffer once the device's pointer has passed its last
// frame: not a period before, and on either kind of device wake-up.
struct WakeCase {
  const char* name;
  FakePcm::Wakes wakes;
  const char* description;
};
void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }

class AlsaOutputTest : public AlsaStreamTest, public ::testing::WithParamInterface<WakeCase> {
 protected:
  AlsaOutputTest()
      : AlsaStreamTest(FakePcm::Config{80, 800, GetParam().wakes, GetParam().description}) {}
};

TEST_P(AlsaOutputTest, ReturnsABufferWhenThePointerHasPassedItsLastFrame) {
  Buffers& b = NewBuffers(3, 320);  // 160 frames each: two periods
  OpenAndWrite(b);
  ASSERT_TRUE(pcm.WaitWritten(480));
  pcm.Advance(80);
  pcm.Advance(79);  // one frame short of the end of the first
  pcm.Advance(1);
  ASSERT_TRUE(WaitCount(MM_WOM_DONE, 1));
  if (GetParam().wakes == FakePcm::Wakes::kAtAvailMin) {
    EXPECT_EQ(pcm.AvailMin(), 800u - 160u);  // asked to wake when the second is done
  }
  if (std::string(GetParam().description).find("PipeWire") != std::string::npos) {
    EXPECT_EQ(pcm.AvailMin(), 80u);  // a server's plugin runs its graph by it: left at a period
  }
  pcm.Advance(160);
  ASSERT_TRUE(WaitCount(MM_WOM_DONE, 2));
  // The last one drains the ring: an underrun that lost nothing.
  pcm.Advance(160);
  ASSERT_TRUE(WaitCount(MM_WOM_DONE, 3));
  EXPECT_EQ(OutStats().xruns, 0u);
  // Sound written after the ring ran dry has had a gap before it.
  Write(b, 0, 1);
  ASSERT_TRUE(pcm.WaitWritten(640));
  EXPECT_EQ(OutStats().xruns, 1u);
  const std::vector<Logged> done = rx.Of(MM_WOM_DONE);
  const std::vector<std::uint64_t> seen = atReturn.Seen();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b.IndexOf(done[i].lParam), i);
    EXPECT_GE(seen[i], 160u * (i + 1)) << "returned before the pointer passed buffer " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wakes, AlsaOutputTest,
    ::testing::Values(WakeCase{"at_avail_min", FakePcm::Wakes::kAtAvailMin, "scripted PCM"},
                      // found out at the first early wake-up
                      WakeCase{"every_period", FakePcm::Wakes::kEveryPeriod, "scripted PCM"},
                      // known from the start: avail_min is left alone
                      WakeCase{"sound_server_plugin", FakePcm::Wakes::kEveryPeriod,
                               "ALSA <-> PipeWire PCM I/O Plugin"},
                      // a server's plugin under another (a file tap over it)
                      WakeCase{"sound_server_under_a_plugin", FakePcm::Wakes::kEveryPeriod,
                               "File PCM (file=tap.raw)\nSlave: ALSA <-> PipeWire PCM I/O Plugin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlsaStreamTest, OutputCopiesWholePeriodsAndAJumpReturnsEverythingPassedInOrder) {
  Buffers& b = NewBuffers(8, 320);  // 1280 frames: more than the ring holds
  OpenAndWrite(b);
  ASSERT_TRUE(pcm.WaitWritten(800));
  pcm.Advance(81);  // room for one period and a frame: one period is copied
  ASSERT_TRUE(pcm.WaitWritten(880));
  pcm.Advance(719);  // the pointer jumps to frame 800
  ASSERT_TRUE(WaitCount(MM_WOM_DONE, 5));
  ASSERT_TRUE(pcm.WaitWritten(1280));
  const std::vector<Logged> done = rx.Of(MM_WOM_DONE);
  ASSERT_EQ(done.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b.IndexOf(done[i].lParam), i);
}

// A server's plugin whose delay never reaches zero and whose state stays
// RUNNING after the last frame (PipeWire's): the last buffer still comes
// back, when the avail call reports the underrun, and it counts no xrun.
class AlsaServerEndTest : public AlsaStreamTest {
 protected:
  AlsaServerEndTest()
      : AlsaStreamTest(FakePcm::Config{80, 800, FakePcm::Wakes::kEveryPeriod,
                                       "ALSA <-> PipeWire PCM I/O Plugin", 15, true}) {}
};

TEST_F(AlsaServerEndTest, TheLastBufferComesBackAtTheUnderrunThatOnlyAvailShows) {
  Buffers& b = NewBuffers(3, 320);
  OpenAndWrite(b);
  ASSERT_TRUE(pcm.WaitWritten(480));
  pcm.Advance(320);
  ASSERT_TRUE(WaitCount(MM_WOM_DONE, 2));
  pcm.Advance(160);  // the ring runs empty; the delay stays at 15 frames
  ASSERT_TRUE(WaitCount(MM_WOM_DONE, 3));
  EXPECT_EQ(OutStats().xruns, 0u);
  EXPECT_EQ(b.IndexOf(rx.Of(MM_WOM_DONE)[2].lParam), 2);
}

TEST_F(AlsaStreamTest, InputReadsWholePeriodsSoABufferIsFullAtThePeriodBoundaryThatFillsIt) {
  Buffers& b = NewBuffers(2, 320);
  OpenAndAdd(b);
  // The pointer is a frame past the first boundary when the stream looks:
  // it takes the period and leaves the frame, so the next boundary wakes it.
  pcm.Advance(81);
  ASSERT_TRUE(pcm.Eventually([&] { return pcm.SeenPointer() == 81; }));
  pcm.Advance(79);
  ASSERT_TRUE(WaitCount(MM_WIM_DATA, 1));
  EXPECT_EQ(b[0]->dwBytesRecorded, 320u);
  std::int16_t first, last;
  std::memcpy(&first, b[0]->lpData, 2);
  std::memcpy(&last, b[0]->lpData + 318, 2);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 159);
  pcm.Advance(160);
  ASSERT_TRUE(WaitCount(MM_WIM_DATA, 2));
  EXPECT_EQ(InStats().xruns, 0u);
}

// The device's errors: what is recovered, what is counted, what fails it.
struct ErrorCase {
  const char* name;
  FakePcm::Call call;
  int err;
  unsigned xruns;  // counted
  bool goesOn;     // the next buffer still comes
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class AlsaInputErrorTest : public AlsaStreamTest,
                           public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(AlsaInputErrorTest, IsRecoveredAndCountedOrFailsTheDevice) {
  const ErrorCase& c = GetParam();
  Buffers& b = NewBuffers(3, 320);
  OpenAndAdd(b);
  pcm.Advance(160);
  ASSERT_TRUE(WaitCount(MM_WIM_DATA, 1));
  pcm.FailNext(c.call, c.err);
  const unsigned prepares = pcm.Prepares();
  pcm.Advance(160);
  if (c.goesOn) {
    // After a recovery that dropped the ring the stream runs again from an
    // empty one; otherwise the sound is read on the next look.
    ASSERT_TRUE(pcm.Eventually([&] {
      return rx.CountOf(MM_WIM_DATA) >= 2 ||
             (pcm.Prepares() > prepares && pcm.State() == SND_PCM_STATE_RUNNING);
    }));
    if (rx.CountOf(MM_WIM_DATA) < 2) pcm.Advance(160);
    ASSERT_TRUE(WaitCount(MM_WIM_DATA, 2));
    EXPECT_FALSE(InStats().failed);
  } else {
    ASSERT_TRUE(pcm.Eventually([&] { return InStats().failed != FALSE; }));
    pcm.Advance(320);
    EXPECT_EQ(rx.CountOf(MM_WIM_DATA), 1u);
    Buffers& more = NewBuffers(1, 320);
    ASSERT_EQ(waveInPrepareHeader(in, more[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInAddBuffer(in, more[0], sizeof(WAVEHDR)), MMSYSERR_NODRIVER);
    // Reset and close still work at once.
    EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    in = nullptr;
    ASSERT_TRUE(WaitCount(MM_WIM_DATA, 3));  // the two left, returned by the reset
  }
  if (in) {
    EXPECT_EQ(InStats().xruns, c.xruns);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, AlsaInputErrorTest,
    ::testing::Values(ErrorCase{"overrun", FakePcm::Call::kReadi, -EPIPE, 1, true},
                      ErrorCase{"suspended", FakePcm::Call::kReadi, -ESTRPIPE, 1, true},
                      ErrorCase{"interrupted", FakePcm::Call::kReadi, -EINTR, 0, true},
                      ErrorCase{"again", FakePcm::Call::kAvail, -EAGAIN, 0, true},
                      ErrorCase{"io_error", FakePcm::Call::kReadi, -EIO, 0, false},
                      ErrorCase{"device_gone", FakePcm::Call::kAvail, -ENODEV, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlsaStreamTest, AnOutputUnderrunWithSoundStillToPlayIsCountedAndPlayingGoesOn) {
  Buffers& b = NewBuffers(8, 320);
  OpenAndWrite(b);
  ASSERT_TRUE(pcm.WaitWritten(800));
  pcm.FailNext(FakePcm::Call::kWritei, -EPIPE);
  pcm.Advance(160);  // room: the write finds the device in an underrun
  ASSERT_TRUE(pcm.Eventually([&] { return OutStats().xruns == 1; }));
  // What was in the ring is gone; the rest plays from a fresh start.
  ASSERT_TRUE(WaitCount(MM_WOM_DONE, 5));
  ASSERT_TRUE(pcm.WaitWritten(1280));
  pcm.Advance(480);
  ASSERT_TRUE(WaitCount(MM_WOM_DONE, 8));
}

TEST_F(AlsaStreamTest, ALostDeviceFailsAndStillResetsAndClosesAtOnce) {
  Buffers& b = NewBuffers(2, 320);
  OpenAndWrite(b);
  ASSERT_TRUE(pcm.WaitWritten(320));
  pcm.FailNext(FakePcm::Call::kClose, -ENODEV);  // the close finds it gone too
  pcm.Disconnect();
  ASSERT_TRUE(pcm.Eventually([&] { return OutStats().failed != FALSE; }));
  EXPECT_EQ(waveOutClose(out), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  out = nullptr;
  ASSERT_TRUE(WaitCount(MM_WOM_DONE, 2));
  EXPECT_TRUE(WaitCount(MM_WOM_CLOSE, 1));
}

// A sound server that stops answering in the middle of a write: the
// callers give up on the stream (a reset and a close come back with
// MMSYSERR_NODRIVER in their bound), and the buffers it holds stay its
// own, neither marked done nor returned, since its thread still has one in
// hand. Let go, the thread goes on with that buffer, ends and closes the
// PCM itself; only then are the buffers the caller's to free.
TEST_F(AlsaStreamTest, AStreamGivenUpInAWriteKeepsItsBuffersUntilItsThreadEnds) {
  Buffers b(2, 320);
  pcm.HoldNextWrite();
  const WAVEFORMATEX f = MonoPcm8k();
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD),
            MMSYSERR_NOERROR);
  Write(b, 0, 1);
  ASSERT_TRUE(pcm.WaitHeld());
  EXPECT_EQ(waveOutWrite(out, b[1], sizeof(WAVEHDR)), MMSYSERR_NODRIVER);
  EXPECT_EQ(waveOutReset(out), MMSYSERR_NODRIVER);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NODRIVER);
  EXPECT_EQ(b[0]->dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  EXPECT_EQ(rx.CountOf(MM_WOM_DONE), 0u);

  pcm.LetGo();
  ASSERT_TRUE(pcm.Eventually([&] { return pcm.Closes() == 1; }));
  EXPECT_EQ(pcm.LastWritten(), 0x5555);
  out = nullptr;
}

}  // namespace
}  // namespace wave_test
