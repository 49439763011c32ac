// A device the user names: one that is not there, and one that another
// program holds, count as no device when the backend is told so, so that
// the window shows its no-device text.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/sound/alsa_devices.h"
#include "platform/sound/wave_alsa.h"
#include "tests/fake_alsa.h"

namespace {

using wave_test::FakePcm;

// The flag matters only for -EBUSY: the same failure gives one device with it and none without.
// -ENOENT gives none even when the flag is set.
TEST(DeviceChoiceTest, ADeviceThatCannotBeOpenedCountsAsNoneWhenBusyIsNotPresent) {
  struct Case {
    const char* name;
    int openError;
    bool busyIsPresent;
    UINT devices;
  };
  const Case cases[] = {
      {"opens", 0, false, 1},
      {"held by another program, counted as there (the default)", -EBUSY, true, 1},
      {"held by another program, chosen by name", -EBUSY, false, 0},
      {"not there", -ENOENT, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePcm pcm({});
    AlsaWaveBackend::Options options;
    options.captureDevice = options.playbackDevice = "hw:CARD=Headset,DEV=0";
    options.busyIsPresent = c.busyIsPresent;
    options.alsa = &pcm;
    AlsaWaveBackend backend(options);
    // The failure is set up again before the playback query, so that each direction meets it on
    // its own open.
    if (c.openError) pcm.FailNext(FakePcm::Call::kOpen, c.openError);
    EXPECT_EQ(backend.GetNumDevs(WaveDirection::kIn), c.devices);
    if (c.openError) pcm.FailNext(FakePcm::Call::kOpen, c.openError);
    EXPECT_EQ(backend.GetNumDevs(WaveDirection::kOut), c.devices);
  }
}

TEST(DeviceChoiceTest, AnUnknownNameIsReportedByALSAAndListedDevicesStartWithDefault) {
  const int err = ProbeAlsaPcm("orvenda_no_such_device", true);
  EXPECT_LT(err, 0);
  EXPECT_FALSE(AlsaErrorText(err).empty());
  const std::vector<AlsaPcmHint> list = ListAlsaPcms();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front().name, "default");
  bool cards = false;
  for (const AlsaPcmHint& p : list) {
    const bool card = p.name.find(':') != std::string::npos;
    // Once a name with a colon has been seen, each later name must have one too: "default",
    // "hw:0", "hw:1" passes, while "default", "hw:0", "pulse" fails at "pulse".
    EXPECT_TRUE(card || !cards) << p.name << " after a card's device";
    cards = cards || card;
    // A description must stay on one line, so a line break inside it fails the test.
    EXPECT_EQ(p.description.find('\n'), std::string::npos);
  }
}

}  // namespace
