/*
 * Takes one snapshot of CPU pressure, CPU ticks, load and running sound substreams.
 * TakeSystemSample reads the sources one after another into one SystemSample; a pressure, stat or
 * load file that is absent or doesn't parse leaves its known flag false and the rest is still
 * filled in. Pressure and ticks are running totals, so use over a time is the difference between
 * two samples.
 */
#include "analysis/system/system_sample.h"

#include <cstdlib>
#include <sstream>

namespace {

// "some avg10=0.00 avg60=0.00 avg300=0.00 total=12345"
bool ReadPressure(const SystemFile& file, std::int64_t* someUs) {
  std::istringstream in(file.text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("some ", 0) != 0) continue;
    const auto at = line.find("total=");
    if (at == std::string::npos) return false;
    long long us = 0;
    // Parsed into a local first, so *someUs is untouched on failure. The 6 is the length of
    // "total=".
    if (!ParseNumber(line.substr(at + 6), &us)) return false;
    *someUs = us;
    return true;
  }
  return false;
}

void ReadStat(const SystemFile& file, SystemSample& s) {
  std::istringstream in(file.text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    if (words[0] == "cpu" && words.size() >= 5) {
      std::int64_t total = 0, idle = 0;
      // user nice system idle iowait irq softirq steal (guest time is in user)
      for (std::size_t i = 1; i < words.size() && i <= 8; ++i) {
        long long v = 0;
        ParseNumber(words[i], &v);
        total += v;
        // Words 4 and 5 are idle and iowait: "cpu 100 0 50 800 50 0 0 0" gives total 1000, idle
        // 850 and so 150 busy ticks.
        if (i == 4 || i == 5) idle += v;
      }
      s.statKnown = true;
      s.totalTicks = total;
      s.busyTicks = total - idle;
    } else if (words[0].rfind("cpu", 0) == 0 && words[0].size() > 3) {
      ++s.cpus;
    }
  }
}

// "state: RUNNING" and "owner_pid   : 1234"
void ReadSubstreams(const SystemFiles& files, SystemSample& s) {
  for (const std::string& card : files.List("/proc/asound")) {
    // The file "cards" passes this test too, but List finds no names in it because it is no
    // folder.
    if (card.rfind("card", 0) != 0 || card.size() <= 4) continue;
    const int cardNo = std::atoi(card.c_str() + 4);
    const std::string cardDir = "/proc/asound/" + card;
    for (const std::string& pcm : files.List(cardDir)) {
      if (pcm.rfind("pcm", 0) != 0 || pcm.size() < 5) continue;
      const char kind = pcm.back();
      if (kind != 'p' && kind != 'c') continue;
      for (const std::string& sub : files.List(cardDir + "/" + pcm)) {
        if (sub.rfind("sub", 0) != 0) continue;
        const SystemFile status = files.Read(cardDir + "/" + pcm + "/" + sub + "/status");
        if (!status.Found() || status.text.find("RUNNING") == std::string::npos) continue;
        RunningSubstream r;
        r.card = cardNo;
        // atoi stops at the direction letter: "pcm12c" gives device 12, and its last letter makes
        // it a capture.
        r.device = std::atoi(pcm.c_str() + 3);
        r.capture = kind == 'c';
        r.subdevice = std::atoi(sub.c_str() + 3);
        const auto at = status.text.find("owner_pid");
        if (at != std::string::npos) {
          const auto colon = status.text.find(':', at);
          if (colon != std::string::npos) r.pid = std::atoi(status.text.c_str() + colon + 1);
        }
        // Without an owner line pid stays 0 and no command is looked up; an owner that has since
        // exited leaves the command empty.
        if (r.pid > 0) {
          r.command = files.Read("/proc/" + std::to_string(r.pid) + "/comm").Line();
        }
        s.running.push_back(r);
      }
    }
  }
}

}  // namespace

SystemSample TakeSystemSample(const SystemFiles& files, std::int64_t atNs) {
  SystemSample s;
  s.atNs = atNs;
  const SystemFile pressure = files.Read("/proc/pressure/cpu");
  s.pressureKnown = pressure.Found() && ReadPressure(pressure, &s.cpuSomeUs);
  ReadStat(files.Read("/proc/stat"), s);
  const SystemFile load = files.Read("/proc/loadavg");
  // Only the first figure is read: "0.52 0.58 0.59 1/467 1234" gives 0.52.
  if (load.Found()) s.loadKnown = ParseNumber(load.text, &s.load1);
  ReadSubstreams(files, s);
  return s;
}
