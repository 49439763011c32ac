// The simulated sound card's own settings: its clock, its scripted faults,
// what it records and plays, and what it reports about its devices.
#include "platform/testing/wave_sim.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel/clock.h"
#include "platform/sound/device_name.h"
#include "tests/wave_receiver.h"

namespace wave_test {
namespace {

// Opens the simulated card through the ordinary wave calls, with notices sent to a receiver that
// logs each one with its virtual time. The clock starts at 5000 ms rather than 0, so tests
// subtract the start to get elapsed time.
class SimCardTest : public ::testing::Test {
 protected:
  MMRESULT OpenIn() {
    const WAVEFORMATEX f = MonoPcm8k();
    return waveInOpen(&in, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD);
  }
  MMRESULT OpenOut() {
    const WAVEFORMATEX f = MonoPcm8k();
    return waveOutOpen(&out, WAVE_MAPPER, &f, rx.Callback(), 0, CALLBACK_THREAD);
  }
  void Add(WAVEHDR* h) {
    // A header must be prepared before it is added. A failing ASSERT leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(waveInPrepareHeader(in, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  void Write(WAVEHDR* h) {
    ASSERT_EQ(waveOutPrepareHeader(out, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  // Input with six buffers of 20 ms, re-added from the receiving thread as
  // they come, until `n` more have come back; returns their arrival times
  // in ms from the open.
  std::vector<DWORD> Capture(std::size_t n, DWORD limitMs) {
    // The receiver's log is never cleared between calls, so earlier returns are counted here and
    // skipped below.
    const std::size_t before = rx.CountOf(MM_WIM_DATA);
    seen = 0;
    onMessage = [this, n](const Logged& l) {
      // Stops adding once n buffers have been handed over in all. For n = 500, returns 1 to 494
      // are added again, which with the six first ones makes 500, and the device ends up empty.
      // Null returns and other messages are not counted.
      if (l.message != MM_WIM_DATA || !l.lParam || ++seen + 6 > n) return;
      auto* h = reinterpret_cast<WAVEHDR*>(l.lParam);
      waveInAddBuffer(reinterpret_cast<HWAVEIN>(l.wParam), h, sizeof(WAVEHDR));
    };
    const DWORD opened = clock.NowMs();
    EXPECT_EQ(OpenIn(), MMSYSERR_NOERROR);
    for (int i = 0; i < 6; ++i) Add(bufs[i]);
    EXPECT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    // The result is ignored: on a timeout the list is simply shorter, which callers detect by its
    // size.
    clock.RunUntil([&] { return rx.CountOf(MM_WIM_DATA) >= before + n; }, limitMs);
    std::vector<DWORD> times;
    const std::vector<Logged> all = rx.Of(MM_WIM_DATA);
    for (std::size_t i = before; i < all.size(); ++i) times.push_back(all[i].ms - opened);
    return times;
  }

  static constexpr DWORD start = 5000;
  VirtualClock clock{start};
  ScopedClock scopedClock{clock};
  SimulatedSoundCard card;
  ScopedWaveBackend scopedCard{card};
  std::function<void(const Logged&)> onMessage;
  // Reset by the test thread and incremented on the receiving thread.
  std::atomic<std::size_t> seen{0};
  // onMessage and seen are declared before the receiver, so they outlive its callback.
  Receiver rx{[this](const Logged& l) {
    if (onMessage) onMessage(l);
  }};
  // 320 bytes are 160 samples of 16 bits, which is 20 ms at 8000 samples a second.
  Buffers bufs{8, 320};
  HWAVEIN in = nullptr;
  HWAVEOUT out = nullptr;
};

// Arrival times (ms from the open) of chosen returns, for each clock setting.
TEST_F(SimCardTest, TheCardsClockSetsWhenBuffersReturn) {
  struct Case {
    const char* what;
    SimCardTiming timing;
    // Indexes count from 0, so on a nominal clock return i comes at 20 * (i + 1) ms.
    std::vector<std::pair<std::size_t, DWORD>> expected;  // return index, time
  };
  using K = SimClockEvent::Kind;
  // The stall at 100 ms lasts 50 ms: return 5, due at 120, comes at 170, and later ones keep that
  // delay. The jump at 100 ms skips 60 ms: returns due at 120, 140 and 160 all arrive at 100, and
  // the one due at 180 arrives at 120.
  const Case cases[] = {
      {"nominal", {}, {{0, 20}, {1, 40}, {999, 20000}}},
      // 1000 ppm slow: 20.02 ms per buffer; quantised up to the next ms.
      {"slow", {-1000.0 * 1000 / 1001, 0, 1, {}}, {{0, 21}, {49, 1001}, {999, 20020}}},
      {"fast", {SimCardTiming::DriftFor(20, 19), 0, 1, {}}, {{0, 19}, {1, 38}, {999, 19000}}},
      {"stall", {0, 0, 1, {{K::kStall, 100, 50}}}, {{3, 80}, {4, 100}, {5, 170}, {6, 190}}},
      {"jump",
       {0, 0, 1, {{K::kJump, 100, 60}}},
       {{4, 100}, {5, 100}, {6, 100}, {7, 100}, {8, 120}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new card for each case, so no timing or open device carries over. It covers the fixture's
    // card only until the end of the loop body.
    SimulatedSoundCard fresh;
    fresh.SetTiming(SimDirection::kIn, c.timing);
    ScopedWaveBackend installed(fresh);
    // The slowest case needs 20020 ms, so 25000 leaves room.
    const std::vector<DWORD> times = Capture(1000, 25000);
    ASSERT_EQ(times.size(), 1000u);
    for (auto [i, t] : c.expected) EXPECT_EQ(times[i], t) << "return " << i;
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    // Lets the receiver finish its pending messages before onMessage, which it calls from its own
    // thread, is replaced.
    clock.WaitIdle();
    onMessage = nullptr;
    for (int i = 0; i < 6; ++i) waveInUnprepareHeader(in, bufs[i], sizeof(WAVEHDR));
    // Removes flags left by this round, such as WHDR_DONE, so that the next case prepares the
    // headers afresh.
    for (int i = 0; i < 6; ++i) bufs[i]->dwFlags = 0;
  }
}

TEST_F(SimCardTest, JitterDelaysReturnsWithinItsBoundAndNeverReordersThem) {
  card.SetTiming(SimDirection::kIn, {0, 7, 42, {}});
  const std::vector<DWORD> t = Capture(500, 12000);
  ASSERT_EQ(t.size(), 500u);
  bool anyLate = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Jitter only ever adds delay, so the nominal time is the lower bound.
    const DWORD nominal = 20 * (i + 1);
    EXPECT_GE(t[i], nominal);
    EXPECT_LE(t[i], nominal + 7);
    if (i > 0) {
      // Equal times are allowed; only going backwards is an error.
      EXPECT_GE(t[i], t[i - 1]);
    }
    anyLate = anyLate || t[i] != nominal;
  }
  // Without this, a card that ignored the jitter setting would pass the bounds above.
  EXPECT_TRUE(anyLate);
}

TEST_F(SimCardTest, InputRecordsARampAndAResetReturnsWhatWasFilledSoFar) {
  ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
  Add(bufs[0]);
  Add(bufs[1]);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  clock.Advance(25);  // buffer 0 full, buffer 1 a quarter full
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  // The reset posts its notices to another thread, so they must be received before they are
  // counted.
  clock.WaitIdle();
  ASSERT_EQ(rx.CountOf(MM_WIM_DATA), 2u);
  EXPECT_EQ(bufs[0]->dwBytesRecorded, 320u);
  // 5 ms at 16 bytes per ms is 80 bytes, or 40 samples; the ramp therefore ends at 199 in this
  // buffer.
  EXPECT_EQ(bufs[1]->dwBytesRecorded, 80u);
  auto sample = [&](int b, int i) {
    std::int16_t v;
    std::memcpy(&v, bufs[b]->lpData + 2 * i, 2);
    return v;
  };
  EXPECT_EQ(sample(0, 0), 0);
  EXPECT_EQ(sample(0, 159), 159);
  EXPECT_EQ(sample(1, 0), 160);
  EXPECT_EQ(sample(1, 39), 199);
  EXPECT_EQ(sample(1, 40), 0x5555);  // not recorded: left as it was
  EXPECT_TRUE(rx.Of(MM_WIM_DATA)[1].lParam == reinterpret_cast<LPARAM>(bufs[1]));
  EXPECT_TRUE(card.Returned(SimDirection::kIn)[1].byReset);
}

TEST_F(SimCardTest, OutputPlaysWhatWasWrittenAndCountsTheGapsBetweenWrites) {
  ASSERT_EQ(OpenOut(), MMSYSERR_NOERROR);
  // A different letter in each buffer shows in the played bytes which one they came from.
  for (int i = 0; i < 3; ++i) std::memset(bufs[i]->lpData, 'a' + i, 320);
  Write(bufs[0]);
  Write(bufs[1]);
  clock.Advance(50);  // both played, 10 ms of silence
  Write(bufs[2]);     // starts now
  clock.RunUntil([&] { return rx.CountOf(MM_WOM_DONE) == 3; }, 100);
  const std::vector<Logged> done = rx.Of(MM_WOM_DONE);
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(done[0].ms - start, 20u);
  EXPECT_EQ(done[1].ms - start, 40u);
  // Written at 50 ms into silence, so it plays from 50 to 70 and not from 40 to 60.
  EXPECT_EQ(done[2].ms - start, 70u);
  // The single gap is the one from 40 to 50 ms.
  EXPECT_EQ(card.Underruns(), 1u);
  WaveDeviceStats stats;
  ASSERT_EQ(waveOutGetStats(out, &stats), MMSYSERR_NOERROR);
  EXPECT_EQ(stats.xruns, 1u);  // the device's own count, kept with its measurement
  EXPECT_FALSE(stats.failed);
  const std::vector<BYTE> played = card.PlayedSound();
  // 3 * 320: the silence in the gap is not part of the played sound.
  ASSERT_EQ(played.size(), 960u);
  EXPECT_EQ(played[0], 'a');
  EXPECT_EQ(played[320], 'b');
  EXPECT_EQ(played[959], 'c');
  ASSERT_EQ(card.Submitted(SimDirection::kOut).size(), 3u);
  // atMs is absolute clock time and marks when the buffer was written, not when it finished.
  EXPECT_EQ(card.Submitted(SimDirection::kOut)[2].atMs - start, 50u);
}

TEST_F(SimCardTest, ScriptedFailuresSkipThenFailThenPass) {
  // The last two arguments are how many calls to let through and how many to fail after that.
  card.FailCall(WaveCall::kInAddBuffer, MMSYSERR_NOMEM, 1, 2);
  ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
  std::vector<MMRESULT> results;
  for (int i = 0; i < 4; ++i) {
    waveInPrepareHeader(in, bufs[i], sizeof(WAVEHDR));
    results.push_back(waveInAddBuffer(in, bufs[i], sizeof(WAVEHDR)));
  }
  EXPECT_EQ(results, (std::vector<MMRESULT>{0, MMSYSERR_NOMEM, MMSYSERR_NOMEM, 0}));
  // The first and fourth adds were accepted.
  EXPECT_EQ(card.BuffersWithDevice(SimDirection::kIn), 2u);
  // Failed calls are counted as well.
  EXPECT_EQ(card.Calls(WaveCall::kInAddBuffer), 4u);

  // A fail count of 0 has no end, so the fault lasts until ClearFaults.
  card.FailCall(WaveCall::kInClose, MMSYSERR_ERROR, 0, 0);  // every close
  // Returns the two queued buffers; otherwise the last close would be refused for them and not
  // succeed.
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_ERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_ERROR);
  EXPECT_TRUE(card.IsOpen(SimDirection::kIn));
  card.ClearFaults();
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

TEST_F(SimCardTest, OpensFailForABusyOrMissingDeviceAndAScriptedResult) {
  const WAVEFORMATEX f = MonoPcm8k();
  card.SetBusy(SimDirection::kIn, true);
  EXPECT_EQ(OpenIn(), MMSYSERR_ALLOCATED);
  card.SetBusy(SimDirection::kIn, false);
  card.SetDevices(SimDirection::kOut, {});
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  EXPECT_EQ(OpenOut(), MMSYSERR_BADDEVICEID);
  // Without counts, one call fails: the open after this one gets past the script and fails for
  // another reason.
  card.FailCall(WaveCall::kInOpen, MMSYSERR_NODRIVER);
  EXPECT_EQ(OpenIn(), MMSYSERR_NODRIVER);
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, 0x7FFFFFF0, 0, CALLBACK_THREAD),
            MMSYSERR_INVALPARAM);  // no such thread
  clock.WaitIdle();
  // No failed open may send an open notice.
  EXPECT_TRUE(rx.Log().empty());
  // The card granted the last open; the wave calls closed it again when
  // its notice could not be posted.
  EXPECT_EQ(card.Opens(SimDirection::kIn), 1u);
  EXPECT_FALSE(card.IsOpen(SimDirection::kIn));
}

TEST_F(SimCardTest, ShortAndNullReturns) {
  card.ShortenInput(1, 100);
  // Adds a null notice ahead of the real ones, while the line below puts null in place of a real
  // one.
  card.InjectNullReturns(SimDirection::kIn, 1, /*replace=*/false);
  card.InjectNullReturns(SimDirection::kOut, 1, /*replace=*/true);
  ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
  ASSERT_EQ(OpenOut(), MMSYSERR_NOERROR);
  Add(bufs[0]);
  Add(bufs[1]);
  Write(bufs[2]);
  Write(bufs[3]);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  // Exactly two buffers' time, in both directions.
  clock.Advance(40);

  std::vector<LPARAM> inReturns, outReturns;
  for (const Logged& l : rx.Of(MM_WIM_DATA)) inReturns.push_back(l.lParam);
  for (const Logged& l : rx.Of(MM_WOM_DONE)) outReturns.push_back(l.lParam);
  const auto A = [](WAVEHDR* h) { return reinterpret_cast<LPARAM>(h); };
  EXPECT_EQ(inReturns, (std::vector<LPARAM>{0, A(bufs[0]), A(bufs[1])}));
  EXPECT_EQ(outReturns, (std::vector<LPARAM>{0, A(bufs[3])}));  // buffer 2 lost to its owner
  EXPECT_EQ(bufs[0]->dwBytesRecorded, 100u);
  EXPECT_EQ(bufs[1]->dwBytesRecorded, 320u);
  // The device did finish this buffer; with its notice replaced by null, the flag is the only sign
  // of it.
  EXPECT_TRUE(bufs[2]->dwFlags & WHDR_DONE);
}

TEST_F(SimCardTest, AFailedDeviceReturnsNothingMoreButResetAndCloseStillWork) {
  ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
  for (int i = 0; i < 3; ++i) Add(bufs[i]);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  // The first buffer is back and the second is half full when the device fails.
  clock.Advance(30);
  card.FailDevice(SimDirection::kIn);
  clock.Advance(200);
  EXPECT_EQ(rx.CountOf(MM_WIM_DATA), 1u);
  waveInPrepareHeader(in, bufs[3], sizeof(WAVEHDR));
  EXPECT_EQ(waveInAddBuffer(in, bufs[3], sizeof(WAVEHDR)), MMSYSERR_NODRIVER);
  // Two buffers are still queued, and failure of the device does not lift the rule that a reset
  // comes first.
  EXPECT_EQ(waveInClose(in), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  clock.WaitIdle();
  // One return before the failure and two through the reset; the fourth buffer was never accepted.
  EXPECT_EQ(rx.CountOf(MM_WIM_DATA), 3u);
  EXPECT_EQ(rx.CountOf(MM_WIM_CLOSE), 1u);
}

TEST_F(SimCardTest, CapabilitiesReportTheConfiguredDevices) {
  card.SetDevices(SimDirection::kIn,
                  {{"マイク (USB Audio Device)", 0x050A, 1, 2, 1}, {"Second", 0x0100}});
  EXPECT_EQ(waveInGetNumDevs(), 2u);
  WAVEINCAPS caps;
  ASSERT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.vDriverVersion, 0x050Au);
  EXPECT_EQ(caps.wMid, 1);
  EXPECT_STREQ(caps.szPname, "マイク (USB Audio Device)");
  ASSERT_EQ(waveInGetDevCaps(1, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Second");
  // Two devices have the indexes 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(waveInGetDevCaps(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  card.FailCall(WaveCall::kOutGetDevCaps, MMSYSERR_NODRIVER);
  WAVEOUTCAPS outCaps;
  EXPECT_EQ(waveOutGetDevCaps(0, &outCaps, sizeof outCaps), MMSYSERR_NODRIVER);
  // The scripted failure was used up by the call before.
  EXPECT_EQ(waveOutGetDevCaps(0, &outCaps, sizeof outCaps), MMSYSERR_NOERROR);
}

// The limit counts UTF-8 characters and not bytes, so a name of 31 characters may take far more
// than 31 bytes.
TEST(DeviceName, IsCutToThirtyOneCharactersNeverInsideOne) {
  struct Case {
    std::string name, expected;
  };
  const std::string a31(31, 'a');
  const std::string kana = "内部オーディオ アナログ ステレオ";  // 17 characters, 47 bytes
  std::string kana31, kana32;
  for (int i = 0; i < 31; ++i) kana31 += "オ";
  const Case cases[] = {
      {"Built-in Audio", "Built-in Audio"},
      {a31 + "b", a31},
      {kana, kana},
      {kana31, kana31},  // 93 bytes, 31 characters
      {kana31 + "x", kana31},
      {std::string(30, 'a') + "é", std::string(30, 'a') + "é"},   // 2 bytes, the 31st character
      {std::string(30, 'a') + "🎤x", std::string(30, 'a') + "🎤"},  // 4 bytes
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[MAXPNAMEBYTES];
    // Filled with a non-zero byte, so a missing terminator would show as extra characters.
    std::memset(out, 'x', sizeof out);
    CopyDeviceName(out, sizeof out, c.name);
    EXPECT_EQ(std::string(out), c.expected) << c.name;
  }
  // A smaller buffer still never ends inside a character.
  char small[8];
  // Eight bytes leave seven for text. After the five letters the next character needs three bytes,
  // which would make eight, so it is dropped whole.
  CopyDeviceName(small, sizeof small, "abcdeマイク");
  EXPECT_STREQ(small, "abcde");
}

}  // namespace
}  // namespace wave_test
