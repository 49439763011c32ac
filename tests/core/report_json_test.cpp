/*
 * Fills RunRecords by hand, turns them into JSON with RunRecordJson and parses the text again, so
 * the comparisons see what a reader of that text would get. The first test fills the recording
 * side and leaves playback empty, which puts known figures next to null and absent ones. The
 * second covers the list of disturbances and a record without a report.
 */
#include "analysis/report_json.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

namespace {

TEST(RunRecordJson, KeepsEveryStampAndSaysWhatItDoesNotKnow) {
  auto timing = std::make_unique<MeasurementTiming>();
  *timing = MeasurementTiming{};
  timing->recording.count = 3;
  const std::uint64_t us[] = {4'294'967'295'500ull, 4'294'967'315'400ull, 4'294'967'335'900ull};
  for (int i = 0; i < 3; ++i) {
    timing->recording.us[i] = us[i];
    // The first stamp is 4294967295 ms, the largest a 32-bit count holds. The next is 4294967315,
    // which less 2^32 leaves 19, and the third leaves 39; the microseconds keep all 64 bits.
    timing->recording.ms[i] = static_cast<std::uint32_t>(us[i] / 1000);  // past the wrap
  }
  timing->recording.started = true;
  timing->recording.startMs = 4'294'965'695u;  // 1.6 s before the first stamp
  timing->recording.deviceRead = true;
  timing->recording.device.xruns = 2;
  timing->recording.device.periodFrames = 80;
  std::snprintf(timing->recording.device.source, sizeof timing->recording.device.source,
                "pulse: default");
  std::snprintf(timing->recording.device.backend, sizeof timing->recording.device.backend, "alsa");
  RunRecord r;
  r.reportFile = "20241105090703.txt";
  r.maker = "オルベンダ\xFF";  // not UTF-8 at its end
  float jitter = 0.2f;
  // The record holds pointers into timing and to jitter, so both must live until RunRecordJson has
  // run. Playback's null jitter pointer is why jitterMs is absent from its figures below.
  r.recording = {&timing->recording, "DEVICE NAME : x (1.0)", 2, 40, 20.0f, 0.2f, &jitter};
  r.playback = {&timing->playback, "", 0, 0, 0, 0, nullptr};

  const auto j = nlohmann::json::parse(RunRecordJson(r));
  EXPECT_EQ(j["program"]["version"], ORVENDA_VERSION);
  // The stray last byte comes back as U+FFFD, three bytes in UTF-8, and the rest of the name is
  // kept.
  EXPECT_EQ(j["machine"]["maker"], "オルベンダ\xEF\xBF\xBD");
  EXPECT_EQ(j["recording"]["stampsMs"], (std::vector<std::uint32_t>{4294967295u, 19u, 39u}));
  EXPECT_EQ(j["recording"]["stampsUs"][2], us[2]);
  EXPECT_EQ(j["recording"]["firstBufferMs"], 1600);
  EXPECT_EQ(j["recording"]["reported"]["averageMs"], "20.000000");
  EXPECT_EQ(j["recording"]["reported"]["errorPercent"], "0.200000");
  EXPECT_EQ(j["recording"]["reported"]["jitterMs"], "0.200000");
  // The intervals are 19900 and 20500 us. Taken from the millisecond stamps, both would be 20 ms.
  EXPECT_EQ(j["recording"]["figures"]["maxUs"], 20500.0);
  EXPECT_EQ(j["devices"]["input"]["source"], "pulse: default");
  EXPECT_EQ(j["devices"]["input"]["backend"], "alsa");
  EXPECT_EQ(j["devices"]["input"]["xruns"], 2);
  // Playback never ran: no stamps, no device figures, no rate.
  EXPECT_TRUE(j["playback"]["stampsMs"].empty());
  EXPECT_TRUE(j["playback"]["firstBufferMs"].is_null());
  EXPECT_TRUE(j["devices"]["output"]["xruns"].is_null());
  EXPECT_TRUE(j["devices"]["output"]["backend"].is_null());
  EXPECT_TRUE(j["playback"]["figures"]["rateErrorPpm"].is_null());
  EXPECT_FALSE(j["playback"]["reported"].contains("jitterMs"));
  EXPECT_EQ(j["level"], 8);  // recording 0.2 %: the middle band
  EXPECT_TRUE(j["disturbances"].is_array() && j["disturbances"].empty());
}

TEST(RunRecordJson, NamesEachDisturbanceAndAReportNotWritten) {
  RunRecord r;  // no report: the command line's record when it could not be written
  // An index or time of -1 means not known and becomes null in the JSON. The bool gives the
  // direction: false is playback, true is recording.
  r.disturbances = {{DisturbanceKind::kGap, false, 312, 612.5, 1},
                    {DisturbanceKind::kLostSound, true, -1, -1, 2}};
  const auto j = nlohmann::json::parse(RunRecordJson(r));
  EXPECT_TRUE(j["reportFile"].is_null());
  ASSERT_EQ(j["disturbances"].size(), 2u);
  EXPECT_EQ(j["disturbances"][0], nlohmann::json({{"kind", "gap"},
                                                  {"direction", "playback"},
                                                  {"index", 312},
                                                  {"ms", 612.5},
                                                  {"count", 1}}));
  EXPECT_EQ(j["disturbances"][1], nlohmann::json({{"kind", "lostSound"},
                                                  {"direction", "recording"},
                                                  {"index", nullptr},
                                                  {"ms", nullptr},
                                                  {"count", 2}}));
}

}  // namespace
