// What the running kernel was built and started with, as several checks
// read it: its preemption model and its command line.
#pragma once

#include <string>
#include <vector>

#include "analysis/system/system_files.h"

struct KernelFacts {
  enum class Model { kUnknown, kNone, kVoluntary, kFull, kRealtime };
  Model model = Model::kUnknown;
  bool dynamic = false;               // PREEMPT_DYNAMIC: the model can be chosen at boot (preempt=)
  SystemFile cmdline;                 // /proc/cmdline
  std::vector<std::string> evidence;  // what the model was told from

  bool CmdlineHas(const std::string& word) const;
  // The value of "name=value" on the command line; empty when absent.
  std::string CmdlineValue(const std::string& name) const;
};

// "none", "voluntary", "full", "PREEMPT_RT"; "" for kUnknown.
const char* ModelName(KernelFacts::Model model);

KernelFacts ReadKernelFacts(const SystemFiles& files);
