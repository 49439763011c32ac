// The wave-device contract on the PulseAudio backend, on the private server
// of scripts/virtual-sound-card.sh (either setup). Real time: the waits are
// bounded by the sound's own length.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sound/sound_server_info.h"
#include "platform/sound/wave_pulse.h"
#include "tests/wave_contract.h"

namespace wave_test {
namespace {

struct PulseHarness : RealTimeWaits {
  // A null sink set up by default renders in blocks of 2 s.
  static constexpr DWORD kFirstSoundMs = 2500;

  PulseWaveBackend backend;

  WaveBackend& Backend() { return backend; }
  std::unique_ptr<WaveBackend> NoDevices() {
    return std::make_unique<PulseWaveBackend>(
        PulseWaveBackend::Options{"orvenda_no_such_source", "orvenda_no_such_sink"});
  }
};

using Backends = ::testing::Types<PulseHarness>;
INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, WaveContract, Backends);

// Device 0 is the server's default sink and source, named by the server's
// descriptions, with the server's version; the stats name the sink and
// source by the server's names, and the backend.
TEST(PulseDevices, AreTheServersOwnByItsNames) {
  const std::optional<SoundServerInfo> server = QuerySoundServer();
  ASSERT_TRUE(server) << "no PulseAudio server: run under scripts/virtual-sound-card.sh";
  PulseWaveBackend backend;
  ScopedWaveBackend installed(backend);
  WAVEINCAPS in;
  WAVEOUTCAPS out;
  ASSERT_EQ(waveInGetDevCaps(0, &in, sizeof in), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutGetDevCaps(0, &out, sizeof out), MMSYSERR_NOERROR);
  EXPECT_STREQ(in.szPname, "Monitor of Virtual sound card");
  EXPECT_STREQ(out.szPname, "Virtual sound card");
  EXPECT_EQ(in.vDriverVersion, ServerVersion(server->serverName, server->serverVersion));
  EXPECT_EQ(out.vDriverVersion, in.vDriverVersion);

  const std::optional<WaveDeviceStats> stats = OutputStatsOfDeviceZero();
  ASSERT_TRUE(stats) << "device 0 opens, answers for its stats and closes";
  EXPECT_STREQ(stats->source, "pulse: orvenda_null");
  EXPECT_STREQ(stats->backend, "pulse");
}

// A device chosen by the server's name is that one; a name the server does
// not know is no device, and its open says so.
TEST(PulseDevices, AreChosenByTheServersNames) {
  PulseWaveBackend named(PulseWaveBackend::Options{"orvenda_null.monitor", "orvenda_null"});
  EXPECT_EQ(named.GetNumDevs(WaveDirection::kIn), 1u);
  EXPECT_EQ(named.GetNumDevs(WaveDirection::kOut), 1u);
  PulseWaveBackend wrong(PulseWaveBackend::Options{"orvenda_null", "orvenda_null.monitor"});
  EXPECT_EQ(wrong.GetNumDevs(WaveDirection::kIn), 0u) << "a sink is no source";
  EXPECT_EQ(wrong.GetNumDevs(WaveDirection::kOut), 0u) << "a source is no sink";
  WaveDeviceCaps caps;
  EXPECT_EQ(wrong.GetDevCaps(WaveDirection::kOut, 0, &caps), MMSYSERR_BADDEVICEID);
  Receiver rx;
  std::unique_ptr<WaveStream> stream;
  EXPECT_EQ(wrong.Open(WaveDirection::kOut, 0, MonoPcm8k(),
                       WaveMessageTarget(WaveDirection::kOut, rx.ThreadId(), 1), &stream),
            MMSYSERR_BADDEVICEID);
  EXPECT_FALSE(stream);
}

}  // namespace
}  // namespace wave_test
