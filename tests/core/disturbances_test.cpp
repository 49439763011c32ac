#include "analysis/disturbances.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using K = DisturbanceKind;

// A direction of `count` stamps 20 ms apart from `first` (the multimedia
// clock may wrap), started 30 ms before its first buffer, with a ring of
// 800 frames (100 ms); `change` moves stamps before each later one is
// laid out again on the 20 ms grid after it.
std::unique_ptr<DirectionTiming> Stamps(int count, std::uint32_t first,
                                        const std::function<void(DirectionTiming&)>& change = {}) {
  auto t = std::make_unique<DirectionTiming>();
  *t = DirectionTiming{};
  t->count = count;
  for (int i = 0; i < count; ++i) t->ms[i] = first + 20u * static_cast<std::uint32_t>(i);
  t->started = true;
  t->startMs = first - 30;
  t->deviceRead = true;
  t->device.bufferFrames = 800;
  if (change) change(*t);
  return t;
}

// Stamps from `from` on moved by `ms` (a stall of that long before `from`).
void Delay(DirectionTiming& t, int from, std::uint32_t ms) {
  for (int i = from; i < t.count; ++i) t.ms[i] += ms;
}

std::string Kinds(const std::vector<Disturbance>& list) {
  std::string out;
  for (const Disturbance& d : list) {
    if (!out.empty()) out += ",";
    out += std::string(d.recording ? "rec " : "play ") + DisturbanceKindName(d.kind) + "@" +
           std::to_string(d.index);
  }
  return out;
}

TEST(Disturbances, EachKindIsFoundWhereItHappenedAndACleanRunHasNone) {
  struct Case {
    const char* name;
    int playCount;
    std::function<void(DirectionTiming&)> rec, play;
    const char* kinds;
  };
  const Case cases[] = {
      {"clean", 1001, {}, {}, ""},
      {"a clean run across the wrap of the clock",
       1001,
       [](DirectionTiming& t) {
         Delay(t, 0, 0xFFFFF000u);
         t.startMs += 0xFFFFF000u;
       },
       {},
       ""},
      // 40 ms is two periods, not more; 41 ms is a gap.
      {"two periods is no gap", 1001, [](DirectionTiming& t) { Delay(t, 300, 20); }, {}, ""},
      {"a gap", 1001, {}, [](DirectionTiming& t) { Delay(t, 312, 21); }, "play gap@312"},
      // Two buffers in one cycle of a server's longer cycle; three only
      // after the device fell behind.
      {"two together is no burst",
       1001,
       [](DirectionTiming& t) { t.ms[401] = t.ms[400] + 2; },
       {},
       ""},
      {"a stall and its catch-up",
       1001,
       [](DirectionTiming& t) {
         Delay(t, 100, 600);
         for (int i = 100; i < 130; ++i) t.ms[i] = t.ms[130] - 2u * (130 - i);
       },
       {},
       "rec gap@100,rec burst@100"},
      {"lost sound and a stall the device counted",
       1001,
       {},
       [](DirectionTiming& t) {
         t.device.xruns = 2;
         t.device.stalls = 1;
       },
       "play lostSound@-1,play stall@-1"},
      // However long the first buffer took, no figure comes from it.
      {"a start that took seconds to its first buffer",
       1001,
       {},
       [](DirectionTiming& t) { t.startMs = t.ms[0] - 1900; },
       ""},
      {"a first buffer back before the start returned",
       1001,
       [](DirectionTiming& t) { t.startMs = t.ms[0] + 5; },
       {},
       ""},
      {"a start not known", 1001, [](DirectionTiming& t) { t.started = false; }, {}, ""},
      {"cut short by the stall rule", 566, {}, {}, "play cutShort@565"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rec = Stamps(1001, 1000, c.rec);
    const auto play = Stamps(c.playCount, 50000, c.play);
    EXPECT_EQ(Kinds(FindDisturbances(*rec, *play)), c.kinds);
  }
}

TEST(Disturbances, SayHowLongAndHowMany) {
  const auto rec = Stamps(1001, 1000, [](DirectionTiming& t) {
    Delay(t, 100, 600);
    for (int i = 100; i < 130; ++i) t.ms[i] = t.ms[130] - 2u * (130 - i);
  });
  const auto play = Stamps(0, 0);
  const std::vector<Disturbance> found = FindDisturbances(*rec, *play);
  ASSERT_EQ(found.size(), 2u);
  // Buffer 99 at 2980 ms; 100 to 130 two ms apart, up to 4200 ms.
  EXPECT_EQ(found[0].ms, 1160.0);
  EXPECT_EQ(found[1].count, 31);
  EXPECT_EQ(found[1].ms, 60.0);
  EXPECT_EQ(DisturbanceSentence(found[0]).str(),
            "録音: バッファ 100 の前で 1160 ms 途切れました。");
  EXPECT_EQ(DisturbanceSentence(found[1], false).str(),
            "バッファ 100 から 31 個がまとめて届きました (60 ms の間)。");
  // A direction without stamps says nothing, whatever its device counted.
  play->deviceRead = true;
  play->device.xruns = 3;
  EXPECT_TRUE(FindDisturbancesOf(*play, false).empty());
}

TEST(Disturbances, TheUserIsToldWhatHappenedAndWhatItMeans) {
  const auto rec = Stamps(1001, 1000);
  const auto play = Stamps(566, 50000, [](DirectionTiming& t) { t.device.xruns = 1; });
  const std::vector<Disturbance> found = FindDisturbances(*rec, *play);
  EXPECT_EQ(DisturbanceReport(found, "・").str(),
            "測定中に次のことが起きました。\n"
            "・再生: 音が 1 回途切れました (アンダーラン)。\n"
            "・再生: 出力が止まったとみなされ、565 回で測定が打ち切られました。\n"
            "そのため、今回の評価はサウンドカードのクロックではなく、その影響を表しています。"
            "もう一度測定してください。");
  EXPECT_FALSE(DisturbanceNote(found).IsEmpty());
  EXPECT_TRUE(DisturbanceReport({}, "・").IsEmpty());
  EXPECT_TRUE(DisturbanceNote({}).IsEmpty());
}

}  // namespace
