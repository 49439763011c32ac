// What a latency measurement says: its verdict's bands, its outcome's words
// and its JSON, which the schema and the validator's own checks accept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "analysis/latency_json.h"
#include "analysis/latency_text.h"
#include "analysis/report_json.h"

namespace {

// A run that measured: ten probes, each found at a round trip of `ms`.
LatencyRun Measured(double ms) {
  LatencyRun run;
  run.outcome = LatencyOutcome::kMeasured;
  run.analysed = true;
  LatencyResult& r = run.result;
  r.outcome = LatencyResult::Outcome::kMeasured;
  for (unsigned p = 0; p < r.train.count; ++p) {
    LatencyProbeResult& probe = r.probes.emplace_back();
    probe.outputFrame = r.train.StartOf(p);
    probe.inside = probe.agrees = probe.used = true;
    // Frames run at 8 to the millisecond, so a round trip of 182.25 ms puts the capture 1458
    // frames after the probe's output frame.
    probe.captureFrame = probe.outputFrame + ms * 8;
    probe.confidence = 90;
    // The sound path is a fixed 60 ms shorter than the round trip, so the two figures of a record
    // cannot be mistaken for each other: 182.25 ms goes with 122.25 ms.
    probe.soundPathMs = ms - 60;
    probe.roundTripMs = ms;
  }
  r.used = r.train.count;
  r.soundPathKnown = true;
  r.soundPathUsed = r.train.count;
  // The second number of each group is what the record gives as meanMs; the others lie around it,
  // so a writer that took the wrong one would show.
  r.soundPath = {ms - 60.1, ms - 60, ms - 59.9, 0.05};
  r.roundTrip = {ms - 1, ms, ms + 1, 0.6};
  run.inputName = "Test card";
  std::snprintf(run.input.source, sizeof run.input.source, "hw: default");
  return run;
}

TEST(LatencyVerdict, WeighsTheRoundTripAgainstTheOneWayBudget) {
  // Rows sit on both sides of each edge, and the edge itself belongs to the milder band: 75.0 is
  // still good and 75.1 is not, 150.0 still a caution and 150.1 bad. Past 400.0 the first word
  // stays the same and only the reason given changes, so those rows compare more of the sentence.
  const struct {
    double ms;
    const char* begins;
  } cases[] = {
      {12.34, "良好: 遅延 12.3 ms は"},
      {75.0, "良好:"},
      {75.1, "注意:"},
      {150.0, "注意:"},
      {150.1, "不良: 遅延 150.1 ms は、会話の片方向の目安 150 ms"},
      {400.0, "不良: 遅延 400.0 ms は、会話の"},
      {400.1, "不良: 遅延 400.1 ms は、ITU-T G.114 が"},
  };
  for (const auto& c : cases) {
    const std::string verdict = LatencyVerdict(Measured(c.ms)).str();
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(verdict.rfind(c.begins, 0), 0u) << c.ms << ": " << verdict;
    EXPECT_EQ(verdict.find('\n'), std::string::npos);
  }
  // The run still holds its 50 ms figures, which alone would earn the best verdict; the outcome by
  // itself must keep the verdict empty.
  LatencyRun none = Measured(50);
  none.outcome = LatencyOutcome::kNoEcho;
  EXPECT_TRUE(LatencyVerdict(none).IsEmpty());
  EXPECT_EQ(
      LatencyOutcomeText(LatencyOutcome::kNoEcho).str().rfind("エコーを検出できませんでした", 0),
      0u);
  EXPECT_NE(LatencyOutcomeText(LatencyOutcome::kNoEcho).str().find("ループケーブル"),
            std::string::npos);
  EXPECT_TRUE(LatencyOutcomeText(LatencyOutcome::kMeasured).IsEmpty());
}

// Writes each record to a folder of its own and runs the Python validator on it. The process
// number in the folder's name keeps test processes that run at the same time out of each other's
// files.
class LatencyJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("orvenda-latency-json-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // True when the validator accepts the text.
  bool Valid(const std::string& name, const std::string& text) {
    const std::filesystem::path file = m_dir / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the validator opens it.
    std::ofstream(file) << text;
    const std::string command =
        "python3 " ORVENDA_SOURCE_DIR "/tests/validate_report_json.py '" + file.string() + "'";
    // Only exit status 0 counts as accepted. The records expected to pass show that the script
    // runs at all, which gives the expected refusals their meaning.
    return std::system(command.c_str()) == 0;
  }

  std::filesystem::path m_dir;
};

TEST_F(LatencyJsonTest, EveryOutcomesRecordValidatesAndHoldsNoFigureItDidNotMeasure) {
  // Only the outcomes, the use count and the probes' marks change below. The round trip and sound
  // path groups stay filled in, so the nulls expected in the JSON must follow from the outcome and
  // not from absent numbers.
  LatencyRun noEcho = Measured(0);
  noEcho.outcome = LatencyOutcome::kNoEcho;
  noEcho.result.outcome = LatencyResult::Outcome::kNoEcho;
  noEcho.result.used = 0;
  for (LatencyProbeResult& p : noEcho.result.probes) {
    p.used = p.agrees = false;
    p.confidence = 4.2;
  }
  // This probe keeps its captureFrame number but is marked as outside the capture, so the record
  // must write null for it.
  noEcho.result.probes[3].inside = false;
  // A run that never opened its input: no probes and no device names, the barest record that still
  // has to validate.
  LatencyRun noInput;
  noInput.outcome = LatencyOutcome::kNoInput;

  // 182.25 and 122.25 are exact in binary, so the means can be compared for equality after the
  // trip through text.
  const auto measured = nlohmann::json::parse(LatencyRecordJson(Measured(182.25)));
  EXPECT_TRUE(Valid("measured.json", measured.dump()));
  const auto& m = measured["latency"];
  EXPECT_EQ(m["outcome"], "measured");
  EXPECT_EQ(m["roundTrip"]["meanMs"], 182.25);
  EXPECT_EQ(m["soundPath"]["meanMs"], 122.25);
  EXPECT_EQ(m["probes"].size(), 10u);
  EXPECT_EQ(m["probe"]["frames"], 1600);
  EXPECT_EQ(m["probe"]["peakDbfs"], -12);
  EXPECT_EQ(m["devices"]["input"]["name"], "Test card");
  EXPECT_EQ(m["message"], "");

  const auto none = nlohmann::json::parse(LatencyRecordJson(noEcho));
  EXPECT_TRUE(Valid("noecho.json", none.dump()));
  EXPECT_TRUE(none["latency"]["roundTrip"].is_null());
  EXPECT_TRUE(none["latency"]["soundPath"].is_null());
  EXPECT_EQ(none["latency"]["verdict"], "");
  EXPECT_TRUE(none["latency"]["probes"][3]["captureFrame"].is_null());
  EXPECT_EQ(none["latency"]["probes"][4]["confidence"], 4.2);

  const auto closed = nlohmann::json::parse(LatencyRecordJson(noInput));
  EXPECT_TRUE(Valid("noinput.json", closed.dump()));
  EXPECT_TRUE(closed["latency"]["probes"].empty());
  EXPECT_EQ(closed["latency"]["outcome"], "noInput");

  // The validator's own checks: figures only where it measured.
  auto forged = measured;
  // The outcome now denies an echo while the round trip figures are still there, a contradiction
  // the validator must refuse.
  forged["latency"]["outcome"] = "noEcho";
  EXPECT_FALSE(Valid("forged.json", forged.dump()));
  // Starts again from the accepted record, so that the confidence is the only thing wrong with it.
  forged = measured;
  forged["latency"]["probes"][0]["confidence"] = 3;
  EXPECT_FALSE(Valid("under.json", forged.dump()));
}

TEST_F(LatencyJsonTest, ARunRecordHoldsTheLatencyMeasuredInTheSameRun) {
  // The run record keeps pointers to the timing here and to the latency run below, so both must
  // outlive each call of RunRecordJson.
  auto timing = std::make_unique<MeasurementTiming>();
  *timing = MeasurementTiming{};
  RunRecord r;
  r.reportFile = "20241105090703.txt";
  r.recording = {&timing->recording, "", 0, 0, 0, 0, nullptr};
  r.playback = {&timing->playback, "", 0, 0, 0, 0, nullptr};
  // Without a latency run the key is absent altogether, not present as null.
  EXPECT_FALSE(nlohmann::json::parse(RunRecordJson(r)).contains("latency"));
  const LatencyRun run = Measured(90);
  r.latency = &run;
  const std::string text = RunRecordJson(r);
  EXPECT_TRUE(Valid("run.json", text));
  EXPECT_EQ(nlohmann::json::parse(text)["latency"]["roundTrip"]["meanMs"], 90);
}

}  // namespace
