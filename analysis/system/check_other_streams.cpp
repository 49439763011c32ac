// Other programs playing or recording on the same devices while the
// measurement ran: the sound server's streams on its default devices, and
// the sound cards' substreams that other processes held.
#include <cstdlib>
#include <set>
#include <tuple>

#include "analysis/system/system_checks.h"

namespace {

bool IsSoundServer(const std::string& command) {
  static const std::set<std::string> kServers = {"pulseaudio",  "pipewire", "pipewire-pulse",
                                                 "wireplumber", "jackd",    "jackdbus"};
  return kServers.count(command) > 0;
}

// The card of a device that is a card's own ("HW: hw:0,0", "HW: hw:CARD=PCH,DEV=0"), or -1.
int HwCard(const SystemFiles& files, const std::string& source) {
  const auto at = source.find("hw:");
  if (source.rfind("HW:", 0) != 0 || at == std::string::npos) return -1;
  std::string card = source.substr(at + 3);
  card = card.substr(0, card.find(','));
  if (card.rfind("CARD=", 0) == 0) card = card.substr(5);
  long long number = 0;
  if (ParseNumber(card, &number)) return static_cast<int>(number);
  for (const std::string& dir : files.List("/proc/asound")) {
    if (dir.rfind("card", 0) == 0 && files.Read("/proc/asound/" + dir + "/id").Line() == card)
      return std::atoi(dir.c_str() + 4);
  }
  return -1;
}

std::string Direction(bool capture) { return capture ? "録音" : "再生"; }

}  // namespace

std::optional<SystemFinding> CheckOtherStreams(const SystemFiles& files, const RunFacts& facts) {
  SystemFinding f;
  f.title = "同じデバイスを使うほかのプログラム";
  f.bears = FindingBears::kDeviceTiming;
  // Each other program's stream once: (capture, name, pid).
  std::set<std::tuple<bool, std::string, int>> others;
  int asked = 0;
  for (const auto& moment : facts.streams) {
    if (!moment) continue;
    ++asked;
    for (const SoundServerStream& s : *moment) {
      if (s.pid == facts.pid || s.corked) continue;
      if (others.emplace(s.capture, s.application, s.pid).second) {
        f.evidence.push_back("サウンドサーバの" + Direction(s.capture) + "ストリーム: " +
                             s.application + (s.pid ? " (PID " + std::to_string(s.pid) + ")" : "") +
                             (s.latency.empty() ? "" : ", node.latency " + s.latency));
      }
    }
  }
  const std::set<int> ourCards = {HwCard(files, facts.recordingSource),
                                  HwCard(files, facts.playbackSource)};
  bool cardsSeen = false;
  for (const SystemSample& sample : facts.samples) {
    for (const RunningSubstream& r : sample.running) {
      cardsSeen = true;
      if (r.pid == facts.pid) continue;
      // Behind a sound server the server holds the card: that is the server
      // at work, not another program; on a card of its own, it is.
      if (IsSoundServer(r.command) && !ourCards.count(r.card)) continue;
      const std::string name = r.command.empty() ? "PID " + std::to_string(r.pid) : r.command;
      if (others.emplace(r.capture, name, r.pid).second) {
        f.evidence.push_back("/proc/asound/card" + std::to_string(r.card) + "/pcm" +
                             std::to_string(r.device) + (r.capture ? "c" : "p") + "/sub" +
                             std::to_string(r.subdevice) + "/status: RUNNING, owner_pid " +
                             std::to_string(r.pid) +
                             (r.command.empty() ? "" : " (" + r.command + ")"));
      }
    }
  }
  if (asked == 0 && !cardsSeen && !files.Exists("/proc/asound")) return std::nullopt;
  if (others.empty()) {
    f.level = FindingLevel::kGood;
    f.text = "測定中、ほかのプログラムは同じデバイスで再生も録音もしていませんでした。";
    if (asked > 0) {
      f.evidence.push_back("サウンドサーバのストリーム (" + std::to_string(asked) +
                           " 回確認): このプログラムのもののみ");
    }
    if (files.Exists("/proc/asound")) {
      f.evidence.push_back("/proc/asound: ほかのプログラムが動かすサブストリームなし");
    }
    return f;
  }
  std::string names;
  std::set<std::string> said;
  for (const auto& [capture, name, pid] : others) {
    const std::string entry = "「" + name + "」の" + Direction(capture);
    if (!said.insert(entry).second) continue;
    names += (names.empty() ? "" : "、") + entry;
  }
  f.level = FindingLevel::kNote;
  f.text = "測定中、ほかのプログラムも同じデバイスを使っていました (" + names +
           ")。サウンドサーバの処理の単位や負荷が変わり、測定の結果に表れることがあります。";
  f.advice = "ほかのプログラムの再生や録音を止めてから測り直してください。";
  return f;
}
