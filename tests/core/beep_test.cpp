// Beep's backends on the virtual clock: the recording one, and the real one
// when there is no output device.
#include "platform/sound/beep.h"

#include <gtest/gtest.h>

#include "platform/kernel/clock.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/winthread.h"
#include "platform/sound/beep_alsa.h"
#include "platform/testing/beep_recording.h"

namespace {

TEST(RecordingBeep, KeepsEachCallAndHoldsTheCallerForItsLength) {
  VirtualClock clock(100);
  ScopedClock scoped(clock);
  RecordingBeep beep;
  EXPECT_EQ(Beep(2000, 1000), TRUE);  // a test's own thread: moves virtual time
  EXPECT_EQ(clock.NowMs(), 1100u);

  // A thread of the program is held until virtual time has moved on.
  struct Shared {
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  } shared;
  CWinThread* t = AfxBeginThread(
      [](LPVOID p) -> UINT {
        Beep(440, 300);
        SetEvent(static_cast<Shared*>(p)->done);
        return 0;
      },
      &shared);
  clock.Advance(299);
  EXPECT_EQ(WaitForSingleObject(shared.done, 0), WAIT_TIMEOUT);
  clock.Advance(1);
  EXPECT_EQ(WaitForSingleObject(shared.done, INFINITE), WAIT_OBJECT_0);
  (void)t;
  CloseHandle(shared.done);

  const std::vector<RecordingBeep::Call> calls = beep.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].frequencyHz, 2000u);
  EXPECT_EQ(calls[0].durationMs, 1000u);
  EXPECT_EQ(calls[0].atMs, 100u);
  EXPECT_EQ(calls[1].frequencyHz, 440u);
  EXPECT_EQ(calls[1].atMs, 1100u);
}

TEST(AlsaBeep, WithoutAnOutputDeviceTheSameTimePassesInSilence) {
  VirtualClock clock(0);
  ScopedClock scoped(clock);
  AlsaBeep beep("orvenda_no_such_device");
  EXPECT_EQ(beep.Beep(2000, 1000), TRUE);
  EXPECT_EQ(clock.NowMs(), 1000u);
  EXPECT_EQ(beep.Beep(36, 50), FALSE);  // out of range: no time passes
  EXPECT_EQ(beep.Beep(32768, 50), FALSE);
  EXPECT_EQ(clock.NowMs(), 1000u);
}

}  // namespace
