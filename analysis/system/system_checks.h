// The checks of the machine, one a file, and the table of them. Each looks
// at the system's files (under the root of `files`) and at what the
// program knew of its run, and says what it found with its evidence; a
// check that has nothing to look at (no such device, no such setting on
// this machine) says nothing.
//
// THREAD SAFETY: pure reads; any thread.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "analysis/system/run_facts.h"
#include "analysis/system/system_files.h"
#include "analysis/system/system_finding.h"

using SystemCheckFunction = std::optional<SystemFinding> (*)(const SystemFiles& files,
                                                             const RunFacts& facts);

struct SystemCheck {
  const char* name;  // the findings' `check`
  SystemCheckFunction run;
};

// Real-time scheduling of the sound threads, and by what right (check_realtime.cpp).
std::optional<SystemFinding> CheckRealtime(const SystemFiles& files, const RunFacts& facts);
// How late the machine woke a thread of the sound threads' priority (check_wake_lateness.cpp).
std::optional<SystemFinding> CheckWakeLateness(const SystemFiles& files, const RunFacts& facts);
// The CPU frequency governor and the power source (check_cpu_governor.cpp).
std::optional<SystemFinding> CheckCpuGovernor(const SystemFiles& files, const RunFacts& facts);
// The kernel's preemption model (check_preemption.cpp).
std::optional<SystemFinding> CheckPreemption(const SystemFiles& files, const RunFacts& facts);
// Interrupts handled in threads (check_irq_threads.cpp).
std::optional<SystemFinding> CheckIrqThreads(const SystemFiles& files, const RunFacts& facts);
// The sound server and its timing settings (check_sound_server.cpp).
std::optional<SystemFinding> CheckSoundServer(const SystemFiles& files, const RunFacts& facts);
// Power saving of the HD Audio codec (check_power_save.cpp).
std::optional<SystemFinding> CheckPowerSave(const SystemFiles& files, const RunFacts& facts);
// USB autosuspend of a USB sound device (check_usb_autosuspend.cpp).
std::optional<SystemFinding> CheckUsbAutosuspend(const SystemFiles& files, const RunFacts& facts);
// Other programs playing or recording on the same devices (check_other_streams.cpp).
std::optional<SystemFinding> CheckOtherStreams(const SystemFiles& files, const RunFacts& facts);
// How contended and busy the CPUs were during the run (check_cpu_pressure.cpp).
std::optional<SystemFinding> CheckCpuPressure(const SystemFiles& files, const RunFacts& facts);

// Every check, in the order the user reads them.
std::span<const SystemCheck> SystemChecks();

// The findings of every check that had something to look at, in order.
std::vector<SystemFinding> CheckTheSystem(const SystemFiles& files, const RunFacts& facts);
