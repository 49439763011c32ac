// How contended and busy the CPUs were while the measurement ran: the
// time some thread waited for a CPU (/proc/pressure/cpu), the CPUs' use
// (/proc/stat) and the load.
#include "analysis/system/finding_format.h"
#include "analysis/system/system_checks.h"

namespace {

// Shares of the run's time that some thread waited for a CPU.
constexpr double kNoteWaiting = 0.01;
// These limits are fractions from 0 to 1, and a value equal to a limit already counts as reaching
// it.
constexpr double kHarmWaiting = 0.10;
constexpr double kBusyUse = 0.80;

}  // namespace

std::optional<SystemFinding> CheckCpuPressure(const SystemFiles&, const RunFacts& facts) {
  // The pressure and tick figures are running totals, so a share of the run needs a first and a
  // last sample.
  if (facts.samples.size() < 2) return std::nullopt;
  const SystemSample& first = facts.samples.front();
  const SystemSample& last = facts.samples.back();
  const double seconds = static_cast<double>(last.atNs - first.atNs) / 1e9;
  if (seconds <= 0) return std::nullopt;

  SystemFinding f;
  f.title = "CPU の混み具合";
  f.bears = FindingBears::kStampLag;
  // -1 marks a figure that could not be had, since 0 is a valid measurement. It also stays below
  // every limit, so an unknown figure cannot count as contention.
  double waiting = -1, use = -1;
  if (first.pressureKnown && last.pressureKnown) {
    // If the total grows by 1,500,000 µs over 10 seconds, the share is 1.5 / 10 = 0.15, shown as
    // 1.50 seconds and 15.0 %.
    waiting = static_cast<double>(last.cpuSomeUs - first.cpuSomeUs) / 1e6 / seconds;
    f.evidence.push_back("/proc/pressure/cpu: CPU の空きを待つスレッドがあった時間は、測定 " +
                         Fixed(seconds, 1) + " 秒のうち " + Fixed(waiting * seconds, 2) + " 秒 (" +
                         Fixed(waiting * 100, 1) + " %)");
  }
  // The total must have grown, or the division below would be by zero.
  if (first.statKnown && last.statKnown && last.totalTicks > first.totalTicks) {
    use = static_cast<double>(last.busyTicks - first.busyTicks) /
          static_cast<double>(last.totalTicks - first.totalTicks);
    f.evidence.push_back("/proc/stat: 測定中の CPU 使用率 " + Fixed(use * 100, 0) + " % (" +
                         std::to_string(last.cpus) + " CPU)");
  }
  if (last.loadKnown) f.evidence.push_back("/proc/loadavg: " + Fixed(last.load1, 2));
  // The load alone supports no judgement, so its evidence is dropped with the finding.
  if (waiting < 0 && use < 0) return std::nullopt;

  // One refused request is enough to treat the sound threads as not realtime, and so is a run
  // without any grant.
  const bool realtime = facts.realtime && facts.realtime->refused == 0 &&
                        facts.realtime->grantedDirectly + facts.realtime->grantedByRealtimeKit > 0;
  const bool contended = waiting >= kNoteWaiting || use >= kBusyUse;
  if (!contended) {
    f.level = FindingLevel::kGood;
    f.text = "測定中、CPU には余裕がありました。";
    return f;
  }
  const std::string how = waiting >= kNoteWaiting
                              ? "測定時間の " + Fixed(waiting * 100, 1) +
                                    " % の間、CPU の空きを待つスレッドがありました。"
                              : "測定中、CPU は " + Fixed(use * 100, 0) + " % 使われていました。";
  // A waiting share of 0.15 is kHarm without realtime priority and kNote with it. High use alone,
  // say 0.95, stays kNote.
  if (!realtime && waiting >= kHarmWaiting) {
    f.level = FindingLevel::kHarm;
    f.text = how +
             "音のスレッドは通常の優先度で動いたため、CPU を待たされてタイムスタンプが"
             "遅れた可能性があります。";
  } else {
    f.level = FindingLevel::kNote;
    f.text =
        how + (realtime ? "音のスレッドはリアルタイム優先度で動いたため、影響は小さいはずです。"
                        : "音のスレッドの処理が遅れることがあります。");
  }
  f.advice = "CPU を多く使うプログラムを閉じてから測り直してください。";
  return f;
}
