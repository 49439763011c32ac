/*
 * Works out the kernel's preemption model from several system files, the surest sign first, and
 * offers lookups on the boot command line. A realtime kernel is settled at once from sysfs, the
 * version text or the build configuration. Otherwise a kernel with dynamic preemption is judged by
 * its current mode, then by its boot option, then by its configured default. Each source that
 * decides or supports the answer is normally added to the evidence as it is used.
 */
#include "analysis/system/kernel_facts.h"

namespace {

using Model = KernelFacts::Model;

// Words outside these three, the empty one included, give kUnknown, which the boot option's check
// takes as not given.
Model ModelOf(const std::string& word) {
  if (word == "none") return Model::kNone;
  if (word == "voluntary") return Model::kVoluntary;
  if (word == "full") return Model::kFull;
  return Model::kUnknown;
}

// The kernel's configuration: the model it was built with (with
// PREEMPT_DYNAMIC, the one it starts in).
Model ConfiguredModel(const SystemFile& config, bool* dynamic) {
  // Matches whole lines only, so "# CONFIG_PREEMPT is not set" doesn't pass for a set option. The
  // second test covers the first line of the file, which has no newline before it.
  const auto has = [&](const char* line) {
    return config.text.find(std::string("\n") + line + "\n") != std::string::npos ||
           config.text.rfind(std::string(line) + "\n", 0) == 0;
  };
  // Only ever sets the flag, so what the version text already showed isn't cleared by a
  // configuration without this line.
  if (has("CONFIG_PREEMPT_DYNAMIC=y")) *dynamic = true;
  if (has("CONFIG_PREEMPT_RT=y")) return Model::kRealtime;
  if (has("CONFIG_PREEMPT=y")) return Model::kFull;
  if (has("CONFIG_PREEMPT_VOLUNTARY=y")) return Model::kVoluntary;
  if (has("CONFIG_PREEMPT_NONE=y")) return Model::kNone;
  return Model::kUnknown;
}

}  // namespace

const char* ModelName(Model model) {
  switch (model) {
    case Model::kNone:
      return "none";
    case Model::kVoluntary:
      return "voluntary";
    case Model::kFull:
      return "full";
    case Model::kRealtime:
      return "PREEMPT_RT";
    case Model::kUnknown:
      break;
  }
  return "";
}

bool KernelFacts::CmdlineHas(const std::string& word) const {
  for (const std::string& w : Words(cmdline.text))
    if (w == word) return true;
  return false;
}

std::string KernelFacts::CmdlineValue(const std::string& name) const {
  std::string value;
  // The "=" is part of the prefix, so asking for "preempt" doesn't pick up a longer name that
  // starts with it.
  for (const std::string& w : Words(cmdline.text))
    if (w.rfind(name + "=", 0) == 0) value = w.substr(name.size() + 1);  // the last one counts
  return value;
}

KernelFacts ReadKernelFacts(const SystemFiles& files) {
  KernelFacts k;
  k.cmdline = files.Read("/proc/cmdline");
  const SystemFile realtime = files.Read("/sys/kernel/realtime");
  const SystemFile version = files.Read("/proc/version");
  const std::string release = files.Read("/proc/sys/kernel/osrelease").Line();
  SystemFile config;
  if (!release.empty()) config = files.Read("/boot/config-" + release);

  if (realtime.Found() && realtime.Line() == "1") {
    k.model = Model::kRealtime;
    k.evidence.push_back(realtime.Evidence());
    return k;
  }
  const std::vector<std::string> words = Words(version.text);
  // Compares whole words: "PREEMPT" must not match inside "PREEMPT_DYNAMIC", which says nothing of
  // the mode in use.
  const auto said = [&](const char* w) {
    for (const std::string& v : words)
      if (v == w) return true;
    return false;
  };
  if (version.Found()) k.evidence.push_back(version.Evidence());
  if (said("PREEMPT_RT")) {
    k.model = Model::kRealtime;
    return k;
  }
  k.dynamic = said("PREEMPT_DYNAMIC");
  Model configured = Model::kUnknown;
  if (config.Found()) {
    configured = ConfiguredModel(config, &k.dynamic);
    if (configured != Model::kUnknown) {
      k.evidence.push_back(config.path + ": CONFIG_PREEMPT" +
                           (configured == Model::kFull        ? std::string("=y")
                            : configured == Model::kRealtime  ? std::string("_RT=y")
                            : configured == Model::kVoluntary ? std::string("_VOLUNTARY=y")
                                                              : std::string("_NONE=y")) +
                           (k.dynamic ? ", CONFIG_PREEMPT_DYNAMIC=y" : ""));
    }
  }
  // Settled before the dynamic branch, where a mode or boot option would otherwise replace the
  // realtime model.
  if (configured == Model::kRealtime) {
    k.model = configured;
    return k;
  }
  if (k.dynamic) {
    // The mode it runs in: the scheduler's own file (debugfs, root only)
    // marks it "none (voluntary) full"; else the boot option; else the
    // configured default.
    const SystemFile current = files.Read("/sys/kernel/debug/sched/preempt");
    const auto open = current.text.find('(');
    const auto close = current.text.find(')');
    if (current.Found() && open != std::string::npos && close > open) {
      // In "none (voluntary) full" the brackets stand at 5 and 15, so 9 characters from 6 on give
      // "voluntary".
      k.model = ModelOf(current.text.substr(open + 1, close - open - 1));
      k.evidence.push_back(current.Evidence());
      return k;
    }
    // An option with a word ModelOf doesn't know is ignored, and the configured default below
    // stands.
    if (const std::string boot = k.CmdlineValue("preempt"); ModelOf(boot) != Model::kUnknown) {
      k.model = ModelOf(boot);
      k.evidence.push_back("/proc/cmdline: preempt=" + boot);
      return k;
    }
    k.model = configured;
    return k;
  }
  // With a fixed model the configuration comes first, and the bare word "PREEMPT" in the version
  // text serves when it told nothing. With neither, the model stays kUnknown.
  if (configured != Model::kUnknown) {
    k.model = configured;
  } else if (said("PREEMPT")) {
    k.model = Model::kFull;
  }
  return k;
}
