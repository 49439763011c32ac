/*
 * Runs the table of machine checks in its fixed order, gathers what they report, and turns a
 * finding's level into text. CheckTheSystem passes the same files and run facts to each check and
 * keeps the results that hold a finding. The level functions are plain lookups, one for the record
 * and one for the user.
 */
#include "analysis/system/system_checks.h"

namespace {

constexpr SystemCheck kChecks[] = {
    {"realtime", CheckRealtime},        {"wake_lateness", CheckWakeLateness},
    {"cpu_pressure", CheckCpuPressure}, {"other_streams", CheckOtherStreams},
    {"sound_server", CheckSoundServer}, {"cpu_governor", CheckCpuGovernor},
    {"preemption", CheckPreemption},    {"irq_threads", CheckIrqThreads},
    {"power_save", CheckPowerSave},     {"usb_autosuspend", CheckUsbAutosuspend},
};

}  // namespace

std::span<const SystemCheck> SystemChecks() { return kChecks; }

std::vector<SystemFinding> CheckTheSystem(const SystemFiles& files, const RunFacts& facts) {
  std::vector<SystemFinding> findings;
  for (const SystemCheck& check : SystemChecks()) {
    if (std::optional<SystemFinding> f = check.run(files, facts)) {
      // The name comes from the table, so it replaces whatever the check itself put there.
      f->check = check.name;
      findings.push_back(std::move(*f));
    }
  }
  return findings;
}

const char* FindingLevelName(FindingLevel level) {
  switch (level) {
    case FindingLevel::kGood:
      return "good";
    case FindingLevel::kNote:
      return "note";
    case FindingLevel::kHarm:
      return "harm";
    // Leaves the switch, so kUnknown and a value outside the enum share the return below.
    case FindingLevel::kUnknown:
      break;
  }
  return "unknown";
}

const char* FindingLevelWord(FindingLevel level) {
  switch (level) {
    case FindingLevel::kGood:
      return "問題なし";
    case FindingLevel::kNote:
      return "注意";
    case FindingLevel::kHarm:
      return "悪影響";
    case FindingLevel::kUnknown:
      break;
  }
  return "不明";
}
