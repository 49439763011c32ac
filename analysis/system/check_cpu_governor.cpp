// The CPU frequency governor and the power source: a CPU held at its
// lowest frequency, or one that saves power on battery, wakes and works
// slowly.
#include <map>

#include "analysis/system/system_checks.h"

namespace {

const char kCpus[] = "/sys/devices/system/cpu";

// Accepts "cpu0" and "cpu12" but not "cpufreq", "cpuidle" or a bare "cpu": at least one character
// must follow the prefix, and digits alone may.
bool IsCpu(const std::string& name) {
  return name.size() > 3 && name.rfind("cpu", 0) == 0 &&
         name.find_first_not_of("0123456789", 3) == std::string::npos;
}

// Drivers whose "powersave" is a governor of their own that still raises
// the frequency under load (intel_pstate, amd-pstate in active mode).
bool DynamicPowersave(const std::string& driver) {
  return driver == "intel_pstate" || driver == "amd-pstate-epp" || driver == "amd-pstate";
}

struct Power {
  bool known = false;
  bool onBattery = false;
  std::vector<std::string> evidence;
};

// On battery: a battery that discharges, or a mains supply that is offline.
Power PowerSource(const SystemFiles& files) {
  Power p;
  const std::string root = "/sys/class/power_supply";
  // onBattery is set but never cleared here, so one sign of battery power is enough and the order
  // of the supplies does not matter.
  for (const std::string& supply : files.List(root)) {
    const std::string dir = root + "/" + supply;
    const std::string type = files.Read(dir + "/type").Line();
    if (type == "Mains") {
      const SystemFile online = files.Read(dir + "/online");
      // A supply whose state cannot be read is passed over: it adds no evidence and does not count
      // as battery power.
      if (!online.Found()) continue;
      p.known = true;
      p.evidence.push_back(online.Evidence());
      if (online.Line() == "0") p.onBattery = true;
    } else if (type == "Battery") {
      const SystemFile status = files.Read(dir + "/status");
      if (!status.Found()) continue;
      p.known = true;
      p.evidence.push_back(status.Evidence());
      if (status.Line() == "Discharging") p.onBattery = true;
    }
  }
  return p;
}

}  // namespace

std::optional<SystemFinding> CheckCpuGovernor(const SystemFiles& files, const RunFacts&) {
  std::map<std::string, int> governors;  // governor: CPUs
  std::optional<SystemFile> unreadable;
  std::string firstPath;
  for (const std::string& cpu : files.List(kCpus)) {
    if (!IsCpu(cpu)) continue;
    const SystemFile g = files.Read(std::string(kCpus) + "/" + cpu + "/cpufreq/scaling_governor");
    // Only the first unreadable file is kept, and it is used only when no CPU's governor could be
    // read.
    if (g.status == SystemFile::Status::kUnreadable && !unreadable) unreadable = g;
    if (!g.Found()) continue;
    if (firstPath.empty()) firstPath = g.path;
    ++governors[g.Line()];
  }
  SystemFinding f;
  f.title = "CPU の周波数の設定";
  f.bears = FindingBears::kStampLag;
  // With at least one governor read, the check goes on with those CPUs and does not mention the
  // unreadable ones.
  if (governors.empty()) {
    if (!unreadable) return std::nullopt;  // no frequency scaling to see (a virtual machine)
    f.level = FindingLevel::kUnknown;
    f.text = "CPU の周波数の設定を読めませんでした。";
    f.evidence.push_back(unreadable->Evidence());
    return f;
  }
  std::string list;
  // The map is sorted by name, so two CPUs on performance and six on powersave give "performance
  // (2 CPU), powersave (6 CPU)".
  for (const auto& [name, count] : governors) {
    if (!list.empty()) list += ", ";
    list += name + " (" + std::to_string(count) + " CPU)";
  }
  f.evidence.push_back(std::string(kCpus) + "/cpu*/cpufreq/scaling_governor: " + list);
  // The driver and the energy preference are read from cpu0 alone and stand for all CPUs.
  const SystemFile driver = files.Read(std::string(kCpus) + "/cpu0/cpufreq/scaling_driver");
  if (driver.Found()) f.evidence.push_back(driver.Evidence());
  const SystemFile epp =
      files.Read(std::string(kCpus) + "/cpu0/cpufreq/energy_performance_preference");
  if (epp.Found()) f.evidence.push_back(epp.Evidence());
  const Power power = PowerSource(files);
  for (const std::string& e : power.evidence) f.evidence.push_back(e);

  // One CPU on powersave is enough. With intel_pstate the same governor name does not count as
  // pinned, and the energy preference and the power source decide instead.
  const bool pinnedLow = governors.count("powersave") && !DynamicPowersave(driver.Line());
  const bool savingHard = epp.Found() && (epp.Line() == "power" || epp.Line() == "balance_power");
  const std::string battery = power.onBattery ? "バッテリで動いており、" : "";
  // The harmful case is tested first so that it wins over the milder ones. For example, powersave
  // under acpi-cpufreq on battery is kHarm, with the battery named in front; performance on
  // battery is kNote; performance on mains is kGood unless the energy preference saves power.
  if (pinnedLow) {
    f.level = FindingLevel::kHarm;
    f.text = battery +
             "CPU の周波数を最低に保つ設定 (powersave) になっています。"
             "音のスレッドの起床や処理が遅れやすくなります。";
  } else if (savingHard || power.onBattery) {
    f.level = FindingLevel::kNote;
    f.text = battery +
             std::string(savingHard ? "CPU が省電力を優先する設定になっています。"
                                    : "CPU は省電力のため周波数を下げることがあります。") +
             "音のスレッドの起床や処理が遅れることがあります。";
  } else {
    f.level = FindingLevel::kGood;
    f.text = "CPU の周波数の設定に問題はありません。";
    return f;
  }
  // Reached only by kHarm and kNote, as kGood has returned. On battery, plugging in comes first in
  // the advice.
  f.advice = std::string(power.onBattery ? "電源につないでから測り直してください。" : "") +
             "電源の設定を「パフォーマンス」にする (powerprofilesctl set performance) か、"
             "governor を schedutil か performance にしてください "
             "(sudo cpupower frequency-set -g performance)。";
  return f;
}
