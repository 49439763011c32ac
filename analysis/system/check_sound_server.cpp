// The sound server and the settings that set its timing: PipeWire's
// processing unit (quantum) and rate, PulseAudio's timer-based scheduling
// and fragments. A server that moves sound in units that do not divide the
// 20 ms buffers hands them over in steps of its own.
#include <cctype>
#include <cmath>
#include <cstring>

#include "analysis/system/finding_format.h"
#include "analysis/system/server_process.h"
#include "analysis/system/system_checks.h"

namespace {

constexpr double kBufferMs = 20.0;

// The text without its comments (from `marks` to the line's end).
std::string Uncommented(const std::string& text, const char* marks) {
  std::string out;
  bool comment = false;
  for (char c : text) {
    if (c == '\n') comment = false;
    if (!comment && std::strchr(marks, c)) comment = true;
    if (!comment) out += c;
  }
  return out;
}

// The numbers given to `key` ("key = 1024", "key: 1024", "key 1024") in
// `text`, the last one kept; `value` is left as it was when none is.
void Setting(const std::string& text, const std::string& key, double* value) {
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const auto after = at + key.size();
    if (after < text.size() && (std::isalnum(static_cast<unsigned char>(text[after])) ||
                                text[after] == '-' || text[after] == '.'))
      continue;  // a longer key
    std::string rest = text.substr(after, 32);
    const auto v = rest.find_first_not_of(" \t=:\"");
    if (v == std::string::npos) continue;
    double number = 0;
    if (ParseNumber(rest.substr(v), &number)) *value = number;
  }
}

// The section `name = { ... }` of a PipeWire file, or "".
std::string Section(const std::string& text, const std::string& name) {
  const auto at = text.find(name);
  if (at == std::string::npos) return {};
  const auto open = text.find('{', at);
  if (open == std::string::npos) return {};
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return text.substr(open + 1, i - open - 1);
  }
  return {};
}

// The text outside the section `name = { ... }`.
std::string Without(const std::string& text, const std::string& name) {
  const std::string inside = Section(text, name);
  if (inside.empty()) return text;
  std::string out = text;
  out.erase(out.find(inside), inside.size());
  return out;
}

// Whether PipeWire takes the machine for a virtual one (as it does, from
// the firmware's vendor names, or the CPU's hypervisor flag).
bool VirtualMachine(const SystemFiles& files, std::string* evidence) {
  static const char* kVendors[] = {"QEMU", "KVM",   "VMware",    "VMW",   "innotek GmbH",
                                   "Xen",  "Bochs", "Parallels", "BHYVE", "Microsoft Corporation"};
  for (const char* file : {"product_name", "sys_vendor", "board_vendor", "bios_vendor"}) {
    const SystemFile f = files.Read(std::string("/sys/class/dmi/id/") + file);
    if (!f.Found()) continue;
    for (const char* vendor : kVendors) {
      if (f.Line().find(vendor) != std::string::npos) {
        *evidence = f.Evidence();
        return true;
      }
    }
  }
  const SystemFile cpuinfo = files.Read("/proc/cpuinfo");
  const std::string flags = cpuinfo.Field("flags");
  for (const std::string& flag : Words(flags)) {
    if (flag == "hypervisor") {
      *evidence = "/proc/cpuinfo: flags に hypervisor";
      return true;
    }
  }
  return false;
}

struct ReadFile {
  std::string path;
  std::string text;  // without comments
};

// The files of a PipeWire configuration, in the order PipeWire reads them:
// the first main file found (the server's own folder, the user's, the
// system's, the package's), then the drop-in folders of the package, the
// system, the user and the server's own folder.
std::vector<ReadFile> PipeWireFiles(const SystemFiles& files,
                                    const std::optional<ServerProcess>& server) {
  const std::string own = server ? server->Env("PIPEWIRE_CONFIG_DIR") : std::string();
  const std::string user =
      (server ? server->ConfigHome(files.Home()) : files.Home() + "/.config") + "/pipewire";
  std::vector<std::string> mains, dropIns = {"/usr/share/pipewire", "/etc/pipewire", user};
  if (!own.empty()) mains.push_back(own);
  for (const std::string& dir :
       {user, std::string("/etc/pipewire"), std::string("/usr/share/pipewire")})
    mains.push_back(dir);
  if (!own.empty()) dropIns.push_back(own);
  std::vector<ReadFile> read;
  for (const std::string& dir : mains) {
    const SystemFile main = files.Read(dir + "/pipewire.conf");
    if (main.Found()) {
      read.push_back({main.path, Uncommented(main.text, "#")});
      break;
    }
  }
  for (const std::string& dir : dropIns) {
    for (const std::string& name : files.List(dir + "/pipewire.conf.d")) {
      if (name.size() < 5 || name.substr(name.size() - 5) != ".conf") continue;
      const SystemFile dropIn = files.Read(dir + "/pipewire.conf.d/" + name);
      if (dropIn.Found()) read.push_back({dropIn.path, Uncommented(dropIn.text, "#")});
    }
  }
  return read;
}

// Which process's configuration was read, as evidence.
std::string ServerEvidence(const std::optional<ServerProcess>& server, const char* command) {
  if (server) return std::string(command) + " (PID " + std::to_string(server->pid) + ") の設定";
  return std::string(command) + " のプロセスが見つからないため、標準の場所の設定";
}

SystemFinding PipeWire(const SystemFiles& files, const RunFacts& facts, SystemFinding f) {
  const std::optional<ServerProcess> server =
      FindServerProcess(files, "pipewire", facts.serverSocket);
  f.evidence.push_back(ServerEvidence(server, "pipewire"));
  double rate = 48000, quantum = 1024, minQuantum = 32, maxQuantum = 2048;
  std::string vm;
  const bool inVm = VirtualMachine(files, &vm);
  std::string paths;
  for (const ReadFile& file : PipeWireFiles(files, server)) {
    const std::string plain = Without(file.text, "vm.overrides");
    Setting(plain, "default.clock.rate", &rate);
    Setting(plain, "default.clock.quantum", &quantum);
    Setting(plain, "default.clock.min-quantum", &minQuantum);
    Setting(plain, "default.clock.max-quantum", &maxQuantum);
    if (inVm) {
      const std::string over = Section(file.text, "vm.overrides");
      Setting(over, "default.clock.quantum", &quantum);
      Setting(over, "default.clock.min-quantum", &minQuantum);
    }
    paths += (paths.empty() ? "" : ", ") + file.path;
  }
  f.evidence.push_back(paths.empty() ? "設定ファイルなし (PipeWire の標準の値)"
                                     : "設定ファイル: " + paths);
  if (inVm) f.evidence.push_back("仮想マシン (vm.overrides が効きます): " + vm);
  const auto ms = [&](double frames) { return frames / rate * 1000.0; };
  const std::string units = "default.clock.rate " + Fixed(rate, 0) + "、quantum " +
                            Fixed(quantum, 0) + "、min-quantum " + Fixed(minQuantum, 0) + " (" +
                            Fixed(ms(minQuantum), 1) + " ms)、max-quantum " + Fixed(maxQuantum, 0);
  f.evidence.push_back("設定: " + units);
  // The graph runs at no less than min-quantum, whatever a stream asks;
  // a unit over half a buffer that does not divide it shows in every interval.
  const double unit = ms(minQuantum);
  const double perBuffer = kBufferMs / unit;
  if (rate > 0 && unit > kBufferMs / 2 && std::fabs(perBuffer - std::round(perBuffer)) > 0.01) {
    f.level = FindingLevel::kNote;
    f.bears = FindingBears::kDeviceTiming;
    f.text = "PipeWire は少なくとも " + Fixed(unit, 1) +
             " ms ごとにまとめて音を処理する設定です。20 ms の録音バッファは " + Fixed(unit, 1) +
             " ms の区切りで届くため、間隔がそろわず、録音周期のゆらぎとして表れます。";
    f.advice =
        "~/.config/pipewire/pipewire.conf.d/ に、例えば「context.properties = { "
        "default.clock.min-quantum = 480 }」(48 kHz で 10 ms) と書いたファイルを置き、"
        "PipeWire を再起動してください (systemctl --user restart pipewire)。";
    return f;
  }
  f.level = FindingLevel::kGood;
  f.text = "PipeWire の処理の単位は、20 ms の録音・再生を妨げない設定です。";
  return f;
}

SystemFinding PulseAudio(const SystemFiles& files, const RunFacts& facts, SystemFinding f) {
  const std::optional<ServerProcess> server =
      FindServerProcess(files, "pulseaudio", facts.serverSocket);
  f.evidence.push_back(ServerEvidence(server, "pulseaudio"));
  const std::string user = server ? server->ConfigHome(files.Home()) : files.Home() + "/.config";
  // The scripts it ran: its default one unless told not to (-n), where the
  // user's default.pa replaces the system's (with its drop-ins); those of
  // -F/--file; and the modules of -L/--load.
  std::vector<SystemFile> scripts;
  std::string loaded;
  bool noDefault = false;
  if (server) {
    const std::vector<std::string>& a = server->args;
    for (std::size_t i = 1; i < a.size(); ++i) {
      if (a[i] == "-n") noDefault = true;
      if ((a[i] == "-F" || a[i] == "-L") && i + 1 < a.size()) {
        if (a[i] == "-F") scripts.push_back(files.Read(a[i + 1]));
        if (a[i] == "-L") loaded += "load-module " + a[i + 1] + "\n";
        ++i;
      } else if (a[i].rfind("--file=", 0) == 0) {
        scripts.push_back(files.Read(a[i].substr(7)));
      } else if (a[i].rfind("--load=", 0) == 0) {
        loaded += "load-module " + a[i].substr(7) + "\n";
      }
    }
  }
  if (!noDefault) {
    const SystemFile own = files.Read(user + "/pulse/default.pa");
    if (own.Found()) {
      scripts.push_back(own);
    } else {
      scripts.push_back(files.Read("/etc/pulse/default.pa"));
      for (const std::string& name : files.List("/etc/pulse/default.pa.d"))
        scripts.push_back(files.Read("/etc/pulse/default.pa.d/" + name));
    }
  }
  if (!loaded.empty()) {
    SystemFile args;
    args.status = SystemFile::Status::kFound;
    args.path = "/proc/" + std::to_string(server->pid) + "/cmdline";
    args.text = loaded;
    scripts.push_back(args);
  }
  bool noTimer = false;
  for (const SystemFile& script : scripts) {
    if (!script.Found()) continue;
    f.evidence.push_back(script.path + ": tsched=0 の指定なし");
    const std::string plain = Uncommented(script.text, "#;");
    for (std::size_t at = plain.find("tsched=0"); at != std::string::npos;
         at = plain.find("tsched=0", at + 1)) {
      const std::size_t line = plain.rfind('\n', at);
      const std::size_t begin = line == std::string::npos ? 0 : line + 1;
      const std::string start = plain.substr(begin, at - begin);  // the line up to it
      if (start.find("load-module") != std::string::npos) noTimer = true;
    }
    if (noTimer) {
      f.evidence.back() = script.path + ": tsched=0";
      break;
    }
  }
  double fragments = 4, fragmentMs = 25;
  for (const std::string& path :
       {std::string("/etc/pulse/daemon.conf"), files.Home() + "/.config/pulse/daemon.conf"}) {
    const SystemFile conf = files.Read(path);
    if (!conf.Found()) continue;
    const std::string plain = Uncommented(conf.text, "#;");
    Setting(plain, "default-fragments", &fragments);
    Setting(plain, "default-fragment-size-msec", &fragmentMs);
  }
  if (!noTimer) {
    f.level = FindingLevel::kGood;
    f.text = "PulseAudio はタイマで音を処理する標準の設定です。";
    return f;
  }
  f.evidence.push_back("daemon.conf: default-fragments " + Fixed(fragments, 0) +
                       "、default-fragment-size-msec " + Fixed(fragmentMs, 0));
  f.level = FindingLevel::kNote;
  const double perBuffer = kBufferMs / fragmentMs;
  if (std::fabs(perBuffer - std::round(perBuffer)) > 0.01 && fragmentMs > kBufferMs / 2)
    f.bears = FindingBears::kDeviceTiming;
  f.text = "PulseAudio はタイマを使わず (tsched=0)、" + Fixed(fragmentMs, 0) +
           " ms の断片ごとに音を処理します。20 ms の録音のバッファはその区切りで届き、"
           "再生のバッファもその区切りで戻ることがあります。";
  f.advice =
      "default.pa の load-module の行から tsched=0 を外し、PulseAudio を再起動してください "
      "(systemctl --user restart pulseaudio)。";
  return f;
}

}  // namespace

std::optional<SystemFinding> CheckSoundServer(const SystemFiles& files, const RunFacts& facts) {
  SystemFinding f;
  f.title = "サウンドサーバ";
  const bool direct =
      facts.recordingSource.rfind("HW:", 0) == 0 || facts.playbackSource.rfind("HW:", 0) == 0;
  if (!facts.server) {
    if (!direct) return std::nullopt;
    f.level = FindingLevel::kGood;
    f.text = "サウンドサーバを通さず、サウンドカードを直接使いました。";
    f.evidence.push_back("録音: " + facts.recordingSource + "、再生: " + facts.playbackSource);
    return f;
  }
  f.evidence.push_back("サーバ: " + facts.server->serverName + " " + facts.server->serverVersion);
  if (facts.server->serverName.find("PipeWire") != std::string::npos)
    return PipeWire(files, facts, std::move(f));
  return PulseAudio(files, facts, std::move(f));
}
