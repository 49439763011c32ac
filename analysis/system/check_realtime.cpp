// Whether the threads that stamp the buffers ran at real-time priority,
// and by what right: without it any busy program can hold a stamp back.
#include <cstdlib>

#include "analysis/system/finding_format.h"
#include "analysis/system/system_checks.h"

namespace {

// Bit number of CAP_SYS_NICE in the kernel's capability sets, so its mask is 1 << 23 = 0x800000.
constexpr int kCapSysNice = 23;

// CapEff is printed in hexadecimal without a prefix, hence base 16. For example 0000000000800000
// shifted right by 23 leaves 1, while 0 leaves 0. A missing field counts as not having the
// capability.
bool HasCapSysNice(const SystemFile& status) {
  const std::string hex = status.Field("CapEff");
  if (hex.empty()) return false;
  const unsigned long long caps = std::strtoull(hex.c_str(), nullptr, 16);
  return (caps >> kCapSysNice) & 1;
}

// The effective user id (the second of "Uid:"), or -1.
long EffectiveUid(const SystemFile& status) {
  // The field holds the real, effective, saved and file system ids in that order, so index 1 is
  // the effective one. The -1 for a short or missing field can't be mistaken for root's 0.
  const std::vector<std::string> ids = Words(status.Field("Uid"));
  return ids.size() >= 2 ? std::atol(ids[1].c_str()) : -1;
}

// The soft limit of RLIMIT_RTPRIO, or -1 when not known ("unlimited": 99).
long RtprioLimit(const SystemFile& limits) {
  // The row gives the soft limit first and the hard limit second; the soft one is what the kernel
  // enforces.
  const std::vector<std::string> values = Words(limits.Field("Max realtime priority"));
  if (values.empty()) return -1;
  if (values[0] == "unlimited") return 99;
  return std::atol(values[0].c_str());
}

// By what right the process itself could give SCHED_FIFO.
std::string OwnRight(const SystemFile& status, const SystemFile& limits) {
  // The first right that holds is the one named, from the broadest to the narrowest. When none can
  // be shown, the last return words it without naming a source.
  if (EffectiveUid(status) == 0) return "root 権限";
  if (HasCapSysNice(status)) return "CAP_SYS_NICE の権限";
  if (RtprioLimit(limits) >= kSoundEnginePriority) {
    return "リアルタイム優先度の上限 (RLIMIT_RTPRIO " + std::to_string(RtprioLimit(limits)) + ")";
  }
  return "プロセス自身の権限";
}

}  // namespace

std::optional<SystemFinding> CheckRealtime(const SystemFiles& files, const RunFacts& facts) {
  if (!facts.realtime) return std::nullopt;
  const SoundRealtimeState& rt = *facts.realtime;
  // Threads may have left a state with no request counted; there is nothing to judge then. Past
  // this point at least one request was granted or refused.
  if (rt.grantedDirectly + rt.grantedByRealtimeKit + rt.refused == 0) return std::nullopt;

  const SystemFile status = files.Read("/proc/self/status");
  const SystemFile limits = files.Read("/proc/self/limits");
  SystemFinding f;
  f.title = "リアルタイム優先度";
  f.bears = FindingBears::kStampLag;
  f.evidence.push_back("リアルタイム優先度を求めたスレッド: 許可 " +
                       std::to_string(rt.grantedDirectly + rt.grantedByRealtimeKit) +
                       " (うち RealtimeKit " + std::to_string(rt.grantedByRealtimeKit) +
                       ")、拒否 " + std::to_string(rt.refused));
  if (!rt.refusal.empty()) f.evidence.push_back("拒否の理由: " + rt.refusal);
  const std::string rtprio = limits.Field("Max realtime priority");
  f.evidence.push_back(limits.Found() ? "/proc/self/limits: Max realtime priority " + rtprio
                                      : limits.Evidence());

  // Tested before the refusals, since a demotion takes back priority that had been granted and so
  // outweighs how the requests went.
  if (rt.demoted) {
    f.level = FindingLevel::kHarm;
    f.text =
        "音のスレッドが CPU を長く使い続けたため、途中から通常の優先度に戻されました。"
        "その後のタイムスタンプは、ほかのプログラムの処理で遅れることがあります。";
    f.evidence.push_back("RLIMIT_RTTIME の上限に達しました (SIGXCPU)");
    f.advice =
        "ほかのプログラムを閉じて測り直してください。繰り返すときは、サウンドサーバか"
        "ドライバの不具合が考えられます。";
    return f;
  }
  if (rt.refused > 0) {
    // Chooses the wording: 0 granted and 2 refused means no thread got the priority, 1 granted and
    // 1 refused means only some went without.
    const bool none = rt.grantedDirectly + rt.grantedByRealtimeKit == 0;
    // What it did to this run: the watch ran at the same (normal) priority.
    if (facts.wake && !facts.wake->realtime && facts.wake->wakes > 0) {
      f.evidence.push_back("通常の優先度でのスレッドの起床の遅れ (測定中): 中央値 " +
                           Duration(facts.wake->medianNs) + "、99 % " +
                           Duration(facts.wake->p99Ns) + "、最大 " + Duration(facts.wake->maxNs));
    }
    f.level = FindingLevel::kHarm;
    f.text = std::string(none ? "録音・再生のスレッドにリアルタイム優先度が与えられず、"
                              : "録音・再生のスレッドの一部にリアルタイム優先度が与えられず、") +
             "通常の優先度で動きました。ほかのプログラムが CPU を使うと、"
             "タイムスタンプが遅れ、録音周期のゆらぎが大きく出ることがあります。";
    f.advice =
        "RealtimeKit を入れてください (sudo apt install rtkit)。または "
        "/etc/security/limits.d/ に「@audio - rtprio 95」と書いたファイルを置き、"
        "ユーザを audio グループに加えて (sudo usermod -aG audio ユーザ名) "
        "ログインし直してください。";
    return f;
  }
  // Reached only with no demotion and no refusal, so the earlier check on the sum leaves at least
  // one grant and one of the branches below fits.
  f.level = FindingLevel::kGood;
  // The process's own right explains direct grants only. With grants of both kinds the two are
  // joined; with RealtimeKit grants alone OwnRight isn't asked.
  const std::string by = rt.grantedDirectly > 0 && rt.grantedByRealtimeKit > 0
                             ? OwnRight(status, limits) + "と RealtimeKit の許可"
                         : rt.grantedByRealtimeKit > 0 ? std::string("RealtimeKit の許可")
                                                       : OwnRight(status, limits);
  f.text = "録音・再生のスレッドは、" + by + "によりリアルタイム優先度で動きました。";
  // Uid and CapEff are what OwnRight judges by, so they are evidence only where a direct grant
  // made it matter.
  if (rt.grantedDirectly > 0 && status.Found()) {
    f.evidence.push_back("/proc/self/status: Uid " + status.Field("Uid") + ", CapEff " +
                         status.Field("CapEff"));
  }
  return f;
}
