// Interrupts handled in threads (threadirqs, or PREEMPT_RT, which always
// does): only then can the sound card's interrupt be given a priority
// above the others'.
#include "analysis/system/kernel_facts.h"
#include "analysis/system/system_checks.h"

std::optional<SystemFinding> CheckIrqThreads(const SystemFiles& files, const RunFacts&) {
  const KernelFacts k = ReadKernelFacts(files);
  // A missing command line gives no finding at all, while one that exists but cannot be read is
  // reported as kUnknown below.
  if (k.cmdline.status == SystemFile::Status::kMissing) return std::nullopt;
  SystemFinding f;
  f.title = "割り込みのスレッド化";
  f.bears = FindingBears::kStampLag;
  if (!k.cmdline.Found()) {
    f.level = FindingLevel::kUnknown;
    f.text = "カーネルの起動オプションを読めませんでした。";
    f.evidence.push_back(k.cmdline.Evidence());
    return f;
  }
  // The model is tested before the option because PREEMPT_RT threads its interrupts without
  // threadirqs; in the other order such a kernel would be told to add it.
  if (k.model == KernelFacts::Model::kRealtime) {
    f.level = FindingLevel::kGood;
    f.text = "割り込み処理はスレッドで動きます (PREEMPT_RT)。";
    f.evidence = k.evidence;
    return f;
  }
  if (k.CmdlineHas("threadirqs")) {
    f.level = FindingLevel::kGood;
    f.text = "割り込み処理はスレッドで動きます (threadirqs)。";
    f.evidence.push_back("/proc/cmdline: threadirqs");
    return f;
  }
  // The level stays at kNote because unthreaded interrupts delay sound only when another device's
  // handler runs long.
  f.level = FindingLevel::kNote;
  f.text =
      "割り込み処理はスレッド化されていません。ほかの機器の割り込みが長いと、"
      "音のスレッドが待たされることがあります。";
  f.evidence.push_back("/proc/cmdline に threadirqs がありません");
  f.advice =
      "起動オプションに threadirqs を加え、rtirq などでサウンドカードの割り込みスレッドの"
      "優先度を上げると、改善することがあります。";
  return f;
}
