// The real Beep through ALSA's default device on the private server of
// scripts/virtual-sound-card.sh, in either setup. A null sink with no other
// client renders two seconds of silence ahead, so a tone written to it plays
// that much late: the caller is still held no longer than the tone and half
// a second more, and the tone's thread has come back by then, so that the
// sound stack still counts as answering and the measurement's next open is
// made (platform/kernel/bounded_call.h). Real time: a few seconds.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/kernel/bounded_call.h"
#include "platform/sound/beep_alsa.h"

namespace {

TEST(AlsaBeepOnPulse, ComesBackInTimeAndLeavesTheStackAnswering) {
  using std::chrono::milliseconds;
  // The window's tones: after the recording, and after the playback.
  for (int tone = 0; tone < 2; ++tone) {
    SCOPED_TRACE(tone);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AlsaBeep().Beep(2000, 1000), TRUE);
    const auto held =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(held.count(), 1000);
    EXPECT_LT(held.count(), 1000 + 500 + 50);  // the caller's wait, and the clock's reading
    EXPECT_FALSE(SoundStackUnanswered())
        << "the tone's thread was still out after " << held.count() << " ms";
  }
}

}  // namespace
