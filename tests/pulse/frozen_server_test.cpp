// A sound server that freezes (SIGSTOP) holds no caller for long: the
// window goes at once when the user closes it mid-measurement, opens before
// the window and the tone give up in time, and the devices' reset and close
// return within their bound. The test freezes a second private server of
// its own, once for each backend that reaches a server
// (tests/pulse/server_backends.h); the suite's server stays untouched.
#include <gtest/gtest.h>

#include <QPushButton>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/sound/beep_alsa.h"
#include "platform/testing/beep_recording.h"
#include "platform/testing/message_box_scripted.h"
#include "platform/testing/shell_recording.h"
#include "tests/pulse/server_backends.h"
#include "tests/pulse/window_support.h"
#include "tests/ui/ui_test_support.h"
#include "tests/wave_receiver.h"
#include "ui/meter_dlg.h"

namespace {

using pulse_test::RunEventsUntil;
using pulse_test::SecondServer;
using pulse_test::ServerBackend;
using pulse_test::ServerKind;
using pulse_test::UseServer;
using wave_test::Buffers;
using wave_test::MonoPcm8k;
using wave_test::Receiver;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What a frozen server may cost a caller at most: one bounded call, and
// room for a busy machine.
constexpr milliseconds kBound{1600};

milliseconds Since(Clock::time_point t) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - t);
}

// A second server of the kind the backend reaches.
class FrozenServer {
 protected:
  explicit FrozenServer(ServerKind kind) : second(kind) {}
  SecondServer second;
  UseServer use{second};
};

class FrozenServerTest : public ::testing::TestWithParam<ServerBackend>, public FrozenServer {
 protected:
  FrozenServerTest() : FrozenServer(GetParam().kind) {}
  void SetUp() override { ASSERT_FALSE(second.server().empty()); }
};

TEST_P(FrozenServerTest, ResetAndCloseOfRunningDevicesReturnInTime) {
  std::unique_ptr<WaveBackend> backend = GetParam().make();
  ScopedWaveBackend installed(*backend);
  Receiver rx;
  HWAVEIN in = nullptr;
  HWAVEOUT out = nullptr;
  const WAVEFORMATEX f = MonoPcm8k();
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD),
            MMSYSERR_NOERROR);
  // Kept for the run: the given-up devices hold them still, and their
  // threads go on with them once the server is thawed.
  std::vector<std::unique_ptr<Buffers>> held;
  Buffers& bi = *held.emplace_back(std::make_unique<Buffers>(20, 320));
  Buffers& bo = *held.emplace_back(std::make_unique<Buffers>(20, 320));
  for (int i = 0; i < 20; ++i) {
    waveInPrepareHeader(in, bi[i], sizeof(WAVEHDR));
    ASSERT_EQ(waveInAddBuffer(in, bi[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    waveOutPrepareHeader(out, bo[i], sizeof(WAVEHDR));
    ASSERT_EQ(waveOutWrite(out, bo[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(
      rx.WaitReal([&] { return rx.CountOf(MM_WIM_DATA) >= 2 && rx.CountOf(MM_WOM_DONE) >= 2; },
                  std::chrono::seconds(10)));

  second.Freeze();
  // What the engines do at the end: close, reset on WAVERR_STILLPLAYING,
  // close again; and the backend goes at the exit.
  const auto start = Clock::now();
  for (int pass = 0; pass < 2; ++pass) {
    if (waveInClose(in) == WAVERR_STILLPLAYING) {
      waveInReset(in);
      waveInClose(in);
    }
    if (waveOutClose(out) == WAVERR_STILLPLAYING) {
      waveOutReset(out);
      waveOutClose(out);
    }
  }
  backend.reset();
  RecordProperty("took_ms", static_cast<int>(Since(start).count()));
  EXPECT_LT(Since(start), kBound);
  second.Thaw();
  wave_test::KeepForTheRun(std::move(held));
}

TEST_P(FrozenServerTest, AnOpenGetsNoAnswerAndGivesUp) {
  const std::unique_ptr<WaveBackend> backend = GetParam().make();
  ScopedWaveBackend installed(*backend);
  Receiver rx;
  second.Freeze();
  const auto start = Clock::now();
  HWAVEIN in = nullptr;
  const WAVEFORMATEX f = MonoPcm8k();
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD), MMSYSERR_NODRIVER);
  EXPECT_EQ(waveOutGetNumDevs(), 0u) << "the stack does not answer";
  EXPECT_LT(Since(start), kBound);

  // Thawed, the server answers again once the given-up calls are back.
  second.Thaw();
  const auto thawed = Clock::now();
  MMRESULT r = MMSYSERR_NODRIVER;
  while (r != MMSYSERR_NOERROR && Since(thawed) < std::chrono::seconds(10)) {
    r = waveInOpen(&in, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD);
    if (r != MMSYSERR_NOERROR) rx.WaitReal([] { return false; }, milliseconds(50));
  }
  ASSERT_EQ(r, MMSYSERR_NOERROR);
  EXPECT_TRUE(rx.WaitReal([&] { return rx.CountOf(MM_WIM_OPEN) == 1; }, std::chrono::seconds(2)))
      << "only the open that answered posts its notice";
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// The tone goes to ALSA's default device, on the PulseAudio.
class FrozenToneTest : public ::testing::Test, public FrozenServer {
 protected:
  FrozenToneTest() : FrozenServer(ServerKind::kPulse) {}
  void SetUp() override { ASSERT_FALSE(second.server().empty()); }
};

TEST_F(FrozenToneTest, TheToneHoldsTheCallerNoLongerThanItsLengthAndAHalfSecond) {
  second.Freeze();
  const auto start = Clock::now();
  EXPECT_EQ(AlsaBeep().Beep(2000, 400), TRUE);
  const milliseconds held = Since(start);
  RecordProperty("took_ms", static_cast<int>(held.count()));
  EXPECT_GE(held.count(), 400);
  EXPECT_LT(held, milliseconds(400) + kBound);
  second.Thaw();
}

// The main window on the second server, with the tone, the shell and the
// message boxes recorded.
class FrozenWindowTest : public FrozenServerTest {
 protected:
  FrozenWindowTest() { pulse_test::EnsureApplication(); }

  // Records to the end on the real server.
  void RecordWhole(CMeterDlg& dlg) {
    Press(dlg, IDOK);
    ASSERT_TRUE(RunEventsUntil([&] { return !beep.calls().empty(); }, 60000))
        << dlg.m_store.count << " buffers";
  }
  static void Press(CMeterDlg& dlg, int id) {
    auto* button = qobject_cast<QPushButton*>(ui_test::WidgetOf(dlg.GetDlgItem(id)));
    ASSERT_NE(button, nullptr);
    button->click();
  }
  // Freezes the server once `running` holds, then closes the window and
  // destroys it, with the backend, as the program does at its exit: the
  // time that takes.
  milliseconds FreezeAndClose(const std::function<void(CMeterDlg&)>& measure) {
    auto dlg = std::make_unique<CMeterDlg>();
    Clock::time_point closing{};
    ui_test::RunModal(*dlg, [&] {
      measure(*dlg);
      second.Freeze();
      RunEventsUntil([] { return false; }, 100);  // the devices now wait on the server
      closing = Clock::now();
    });
    dlg.reset();
    backend.reset();
    return Since(closing);
  }

  std::unique_ptr<WaveBackend> backend = GetParam().make();
  ScopedWaveBackend useBackend{*backend};
  RecordingBeep beep;
  ScriptedMessageBox boxes;
  RecordingShell shell;
};

TEST_P(FrozenWindowTest, ClosingMidRecordingEndsAtOnce) {
  const milliseconds took = FreezeAndClose([&](CMeterDlg& dlg) {
    Press(dlg, IDOK);
    ASSERT_TRUE(RunEventsUntil([&] { return dlg.m_store.count >= 25; }, 20000));
  });
  RecordProperty("took_ms", static_cast<int>(took.count()));
  EXPECT_LT(took, kBound);
}

TEST_P(FrozenWindowTest, ClosingMidPlaybackEndsAtOnce) {
  const milliseconds took = FreezeAndClose([&](CMeterDlg& dlg) {
    RecordWhole(dlg);
    Press(dlg, IDC_PLAY_START);
    ASSERT_TRUE(RunEventsUntil([&] { return dlg.m_store.count >= 25; }, 20000));
  });
  RecordProperty("took_ms", static_cast<int>(took.count()));
  EXPECT_LT(took, kBound);
}

// A server that freezes mid-recording: the window gives the measurement up
// as the command line does, when no buffer has come for kDeviceQuietMs
// (checked once a second), and says so; stopping the engine of a frozen
// device costs at most its bounded wait.
TEST_P(FrozenWindowTest, AFreezeMidRecordingIsSaidAsTheCommandLineSaysIt) {
  CMeterDlg dlg;
  milliseconds took{-1};
  ui_test::RunModal(dlg, [&] {
    Press(dlg, IDOK);
    ASSERT_TRUE(RunEventsUntil([&] { return dlg.m_store.count >= 25; }, 20000));
    second.Freeze();
    const auto frozen = Clock::now();
    ASSERT_TRUE(RunEventsUntil([&] { return !boxes.shown().empty(); }, 20000))
        << "nothing was said in 20 s";
    took = Since(frozen);
    second.Thaw();
    EXPECT_EQ(boxes.shown()[0].text.find(
                  "サウンドデバイスからデータが届かなくなったため、測定を中止しました。"),
              0u)
        << boxes.shown()[0].text;
    EXPECT_TRUE(dlg.GetDlgItem(IDOK)->IsWindowEnabled()) << "the user can measure again";
  });
  RecordProperty("took_ms", static_cast<int>(took.count()));
  EXPECT_GE(took, milliseconds(kDeviceQuietMs) - milliseconds(100));
  // The check's second, the engine's bounded stop (2 s), and the bound.
  EXPECT_LT(took, milliseconds(kDeviceQuietMs + 1000 + 2000) + kBound);
}

// The time from the window's creation to its first turn of events: on a
// frozen server no more than the bound later than on a live one (the live
// open, taken first, is this build's and this machine's own pace).
TEST_P(FrozenWindowTest, TheWindowOpensWhileTheServerIsFrozen) {
  const auto timeToOpen = [] {
    CMeterDlg dlg;
    const auto start = Clock::now();
    milliseconds toOpen{-1};
    ui_test::RunModal(dlg, [&] { toOpen = Since(start); });
    return toOpen;
  };
  const milliseconds live = timeToOpen();
  ASSERT_GE(live.count(), 0) << "the window came up on a live server";
  second.Freeze();
  const milliseconds frozen = timeToOpen();
  second.Thaw();
  RecordProperty("live_ms", static_cast<int>(live.count()));
  RecordProperty("took_ms", static_cast<int>(frozen.count()));
  EXPECT_GE(frozen.count(), 0) << "the window came up";
  EXPECT_LT(frozen, live + kBound) << "live: " << live.count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(OnEachServer, FrozenServerTest,
                         ::testing::ValuesIn(pulse_test::ServerBackends()),
                         pulse_test::ServerBackendName);
INSTANTIATE_TEST_SUITE_P(OnEachServer, FrozenWindowTest,
                         ::testing::ValuesIn(pulse_test::ServerBackends()),
                         pulse_test::ServerBackendName);

}  // namespace
