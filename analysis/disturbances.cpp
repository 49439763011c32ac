/*
 * Finds what disturbed a measurement and words it for the user. Each direction is searched on its
 * own: the intervals between its stamps give gaps and bursts, the device's counters give lost
 * sound and stalls, and a short playback adds its early end. The two lists are joined, recording
 * first, and that list is what the report and the note are made from. The functions share no
 * state, and an empty list gives empty texts.
 */
#include "analysis/disturbances.h"

#include <algorithm>

namespace {

// The thresholds follow from this: a gap is over 2 * 20 = 40 ms, a burst's intervals are under 20
// / 4 = 5 ms.
constexpr double kPeriodMs = 20;
constexpr double kFramesPerMs = 8;  // 8000 Hz

int Count(const DirectionTiming& t) { return std::clamp(t.count, 0, kStoreEntries); }

// The interval that ends with stamp i, as the report takes it (modulo 2^32).
double IntervalMs(const DirectionTiming& t, int i) {
  // The unsigned cast keeps an interval right across the wrap: from 4294967290 to 10 is 16 ms. A
  // stamp 1 ms before its predecessor would come out as 4294967295 ms and so count as a gap.
  return static_cast<double>(static_cast<std::uint32_t>(t.ms[i] - t.ms[i - 1]));
}

}  // namespace

std::vector<Disturbance> FindDisturbancesOf(const DirectionTiming& t, bool recording) {
  std::vector<Disturbance> out;
  const int n = Count(t);
  // Without stamps the device's counters are not looked at either, and n - 1 below is never
  // negative.
  if (n == 0) return out;
  auto add = [&](DisturbanceKind kind, int index, double ms, int count) {
    out.push_back({kind, recording, index, ms, count});
  };

  // The gaps and bursts, in the order of their buffers.
  std::vector<Disturbance> found;
  int run = 1;  // buffers in the current burst
  for (int i = 1; i <= n; ++i) {
    // The extra pass at i == n reads no stamp. Its 20 ms is neither a gap nor short, so it only
    // closes a burst that runs to the last buffer.
    const double v = i < n ? IntervalMs(t, i) : kPeriodMs;  // past the end: the burst ends
    if (v > kGapPeriods * kPeriodMs) found.push_back({DisturbanceKind::kGap, recording, i, v, 1});
    if (v < kPeriodMs / 4) {
      ++run;
      continue;
    }
    if (run >= kBurstBuffers) {
      // Buffer i is the first one after the burst, which covers i - run to i - 1. Stamps 100, 101,
      // 102, 122 reach i = 3 with run = 3: first is 0 and the span 2 ms.
      const int first = i - run;
      const auto span = static_cast<double>(static_cast<std::uint32_t>(t.ms[i - 1] - t.ms[first]));
      found.push_back({DisturbanceKind::kBurst, recording, first, span, run});
    }
    run = 1;
  }
  // A burst is stored only when it closes, after a gap that ends it: a gap at 5 comes before the
  // burst from 2 to 4. The stable sort puts that right, and keeps a gap ahead of a burst that
  // begins at the same buffer.
  std::stable_sort(found.begin(), found.end(),
                   [](const Disturbance& a, const Disturbance& b) { return a.index < b.index; });
  out.insert(out.end(), found.begin(), found.end());

  if (t.deviceRead && t.device.xruns > 0) {
    add(DisturbanceKind::kLostSound, -1, -1, static_cast<int>(t.device.xruns));
  }
  if (t.deviceRead && t.device.stalls > 0) {
    add(DisturbanceKind::kStall, -1, -1, static_cast<int>(t.device.stalls));
  }
  if (!recording && n < kStoreEntries) add(DisturbanceKind::kCutShort, n - 1, -1, 1);
  return out;
}

std::vector<Disturbance> FindDisturbances(const DirectionTiming& recording,
                                          const DirectionTiming& playback) {
  std::vector<Disturbance> out = FindDisturbancesOf(recording, true);
  const std::vector<Disturbance> played = FindDisturbancesOf(playback, false);
  out.insert(out.end(), played.begin(), played.end());
  return out;
}

const char* DisturbanceKindName(DisturbanceKind kind) {
  switch (kind) {
    case DisturbanceKind::kGap:
      return "gap";
    case DisturbanceKind::kBurst:
      return "burst";
    case DisturbanceKind::kLostSound:
      return "lostSound";
    case DisturbanceKind::kStall:
      return "stall";
    case DisturbanceKind::kCutShort:
      break;
  }
  return "cutShort";
}

CString DisturbanceSentence(const Disturbance& d, bool withDirection) {
  CString s;
  switch (d.kind) {
    case DisturbanceKind::kGap:
      s.Format("バッファ %d の前で %.0f ms 途切れました。", d.index, d.ms);
      break;
    case DisturbanceKind::kBurst:
      s.Format(d.recording ? "バッファ %d から %d 個がまとめて届きました (%.0f ms の間)。"
                           : "バッファ %d から %d 個の再生がまとめて終わりました (%.0f ms の間)。",
               d.index, d.count, d.ms);
      break;
    case DisturbanceKind::kLostSound:
      s.Format(d.recording ? "音が %d 回欠落しました (オーバーラン)。"
                           : "音が %d 回途切れました (アンダーラン)。",
               d.count);
      break;
    case DisturbanceKind::kStall:
      s.Format("サウンドデバイスが %d 回、0.5 秒以上止まりました。", d.count);
      break;
    case DisturbanceKind::kCutShort:
      // The index of the last stamp is also the number of intervals measured: 600 stamps print
      // 599.
      s.Format("出力が止まったとみなされ、%d 回で測定が打ち切られました。", d.index);
      break;
  }
  if (!withDirection) return s;
  return CString(d.recording ? "録音: " : "再生: ") + s;
}

CString DisturbanceReport(const std::vector<Disturbance>& disturbances, const char* bullet) {
  if (disturbances.empty()) return CString();
  CString text = "測定中に次のことが起きました。\n";
  for (const Disturbance& d : disturbances) text += CString(bullet) + DisturbanceSentence(d) + "\n";
  text +=
      "そのため、今回の評価はサウンドカードのクロックではなく、その影響を表しています。"
      "もう一度測定してください。";
  return text;
}

CString DisturbanceNote(const std::vector<Disturbance>& disturbances) {
  if (disturbances.empty()) return CString();
  return "※測定中に乱れがあったため、この評価はサウンドカードのクロックを正しく表していません。";
}
