#include "tests/testcard/program_watch.h"

#include <dirent.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/testcard/machine_lateness.h"

namespace testcard {

namespace {

// The names in a /proc folder that are numbers (processes or threads).
std::vector<int> Numbers(const std::string& folder) {
  std::vector<int> numbers;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return numbers;
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long n = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0') numbers.push_back(static_cast<int>(n));
  }
  closedir(dir);
  return numbers;
}

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

int FindProcess(const std::string& exe) {
  const std::string wanted = Canonical(exe);
  for (int pid : Numbers("/proc")) {
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == wanted) return pid;
  }
  return 0;
}

// A thread's state, processor and scheduling policy from its stat line
// (fields 3, 39 and 41; the command before them may hold any character).
struct ThreadStat {
  char state = '?';
  int cpu = -1;
  int policy = -1;
};
bool ReadStat(const std::string& path, ThreadStat* out) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return false;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::vector<std::string> f;
  for (std::string field; fields >> field;) f.push_back(field);
  if (f.size() < 39) return false;
  out->state = f[0].empty() ? '?' : f[0][0];
  out->cpu = std::atoi(f[36].c_str());
  out->policy = std::atoi(f[38].c_str());
  return true;
}

bool Alive(int pid) {
  ThreadStat s;
  return ReadStat("/proc/" + std::to_string(pid) + "/stat", &s) && s.state != 'Z';
}

// The CPU of the process's first thread of real-time priority (SCHED_FIFO
// or SCHED_RR), -1 while it has none.
int RealtimeCpu(int pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (int tid : Numbers(tasks)) {
    ThreadStat s;
    if (ReadStat(tasks + "/" + std::to_string(tid) + "/stat", &s) &&
        (s.policy == SCHED_FIFO || s.policy == SCHED_RR))
      return s.cpu;
  }
  return -1;
}

}  // namespace

ProgramWatch WatchBesideProgram(const std::string& exe, std::chrono::seconds come,
                                BareStamper* beside) {
  using Clock = std::chrono::steady_clock;
  ProgramWatch watch;
  const Clock::time_point giveUp = Clock::now() + come;
  while (!(watch.pid = FindProcess(exe)) && Clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!watch.pid) {
    watch.what = "no process of " + exe + " came";
    return watch;
  }
  // A sound thread asks for real time as its first act: a millisecond's
  // polling finds it before its first buffer is due.
  while (Alive(watch.pid) && (watch.cpu = RealtimeCpu(watch.pid)) < 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (watch.cpu < 0) {
    watch.what = "the program's sound threads never had real-time priority: no CPU to watch";
    return watch;
  }
  // The watching thread inherits this affinity, and real-time priority
  // keeps it on that CPU (platform/sound/realtime.h).
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(watch.cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
  WakeLatenessMonitor monitor(TruthWatchOptions());
  monitor.Start();
  const bool stamping = beside && beside->Start();
  while (Alive(watch.pid)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  watch.figures = monitor.Stop();
  if (stamping) beside->Stop();
  watch.what = "watched on CPU " + std::to_string(watch.cpu) + " beside process " +
               std::to_string(watch.pid);
  if (beside && !stamping) {
    watch.figures.reset();
    watch.what += "; the stamper beside did not start: " + beside->Error();
  }
  return watch;
}

}  // namespace testcard
