// A fleet's records read back: checked against the schema first, what a
// summary line shows of each, and the order worst first.
#include "analysis/record_summary.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/record_schema.h"
#include "tests/made_up_records.h"

namespace {

using nlohmann::json;

TEST(RecordSummary, ARecordIsReadForItsMachineLevelErrorsAndJitter) {
  // 0.25, -1.5 and 12.5 are exact in binary, so the floats put in and the doubles read back
  // compare without a rounding difference.
  const std::string text =
      made_up::Record({"オルベンダ電機", "Desk Pro 7", "DP-7000", 0.25f, -1.5f, 12.5f});
  // Checked apart from the reading, so that a made-up record that has fallen behind the schema
  // shows up as such.
  EXPECT_TRUE(RecordSchemaErrors(text).empty());
  const RecordReading reading = ReadRecordSummary(text, "pc1.json");
  // Stops the test before the summary is dereferenced; the first error is looked up only when
  // there is no summary.
  ASSERT_TRUE(reading.summary) << reading.errors.front();
  const RecordSummary& s = *reading.summary;
  EXPECT_EQ(s.file, "pc1.json");
  EXPECT_EQ(s.maker, "オルベンダ電機");
  EXPECT_EQ(s.model, "Desk Pro 7");
  EXPECT_EQ(s.modelNumber, "DP-7000");
  // 0.25 is one step out and -1.5 two, so 10 - 2 * 3 = 4.
  EXPECT_EQ(s.level, 4);  // middle and outer
  EXPECT_DOUBLE_EQ(s.recordingErrorPercent, 0.25);
  EXPECT_DOUBLE_EQ(s.playbackErrorPercent, -1.5);
  ASSERT_TRUE(s.jitterMs);
  EXPECT_DOUBLE_EQ(*s.jitterMs, 12.5);
}

// What the schema refuses is named, and nothing of it is summarised.
TEST(RecordSummary, WhatIsNoRecordIsRefusedWithWhere) {
  json record = json::parse(made_up::Record({"A", "B", "C", 0, 0, 1}));
  json noLevel = record;
  noLevel.erase("level");
  json oddLevel = record;
  // Levels go down from 10 in twos, so an odd one cannot come from the rating.
  oddLevel["level"] = 7;
  json badNumber = record;
  badNumber["recording"]["reported"]["errorPercent"] = "0.2";
  json extra = record;
  extra["machine"]["owner"] = "x";
  // Each variant is a copy of the valid record with one change, so a refusal can only come from
  // that change. The truncated case needs a dump longer than 200 bytes, so that the cut loses at
  // least the closing brace.
  const struct {
    const char* name;
    std::string text;
    const char* said;
  } cases[] = {
      {"truncated", record.dump().substr(0, 200), "not JSON"},
      {"another program's", R"({"format": "other"})", "format"},
      {"no level", noLevel.dump(), "level"},
      {"a level the rating never gives", oddLevel.dump(), "level"},
      {"a number not as the report writes it", badNumber.dump(), "recording/reported/errorPercent"},
      {"an unknown field", extra.dump(), "machine"},
  };
  for (const auto& c : cases) {
    const RecordReading reading = ReadRecordSummary(c.text, "x.json");
    EXPECT_FALSE(reading.summary) << c.name;
    ASSERT_FALSE(reading.errors.empty()) << c.name;
    // The messages are joined because neither their number nor their order matters, only that one
    // names the place.
    std::string all;
    for (const std::string& e : reading.errors) all += e + "\n";
    EXPECT_NE(all.find(c.said), std::string::npos) << c.name << ":\n" << all;
  }
}

// A record that lists its disturbances and its latency (as later records
// do) shows their count and the measured round trip.
TEST(RecordSummary, DisturbancesAndALatencyMeasuredAreShownWhereTheRecordHasThem) {
  json record = json::parse(made_up::Record({"A", "B", "C", 0, 0, 1}));
  // An empty list counts as 0, while a record without the field has no count at all; the next
  // checks keep the two apart.
  EXPECT_EQ(SummaryOfRecord(record.dump(), "a").disturbances, 0) << "the writer's own: none";
  record.erase("disturbances");  // as a record of before it
  EXPECT_FALSE(SummaryOfRecord(record.dump(), "a").disturbances);
  EXPECT_FALSE(SummaryOfRecord(record.dump(), "a").latencyMs);
  // Entries of different kinds count alike, so these two give 2.
  record["disturbances"] =
      json::array({json::object({{"kind", "gap"}}), json::object({{"kind", "lostSound"}})});
  record["latency"] = {{"outcome", "measured"}, {"roundTrip", {{"meanMs", 63.25}}}};
  RecordSummary s = SummaryOfRecord(record.dump(), "a");
  EXPECT_EQ(s.disturbances, 2);
  EXPECT_EQ(s.latencyMs, 63.25);
  // The round trip is null here, so its mean must not be looked up.
  record["latency"] = {{"outcome", "noEcho"}, {"roundTrip", nullptr}};
  EXPECT_FALSE(SummaryOfRecord(record.dump(), "a").latencyMs) << "no echo: no latency";
}

TEST(RecordSummary, WorstFirst) {
  auto row = [](const char* file, int level, double rec, double play, double jitter) {
    RecordSummary s;
    s.file = file;
    s.level = level;
    s.recordingErrorPercent = rec;
    s.playbackErrorPercent = play;
    s.jitterMs = jitter;
    return s;
  };
  // The input order is wrong on purpose within each level, so sorting by level alone would fail.
  // At level 6 the error of 1.5 goes before the one of 1.2; at level 10 the errors are equal and
  // the jitter of 12 goes first. The last two rows differ only in file name, which puts "alsogood"
  // before "good".
  std::vector<RecordSummary> rows = {
      row("good", 10, 0.01, 0.0, 0.4),   row("play-off", 6, 0.0, -1.2, 0.4),
      row("worst", 2, 1.5, -1.1, 3),     row("rec-off", 6, 1.5, 0, 0.4),
      row("jittery", 10, 0.01, 0.0, 12), row("alsogood", 10, 0.01, 0.0, 0.4),
  };
  SortWorstFirst(rows);
  std::vector<std::string> order;
  for (const RecordSummary& r : rows) order.push_back(r.file);
  EXPECT_EQ(order, (std::vector<std::string>{"worst", "rec-off", "play-off", "jittery", "alsogood",
                                             "good"}));
}

}  // namespace
