// The kernel's preemption model: how soon a thread that wakes can take
// the CPU from the kernel's own work.
#include "analysis/system/kernel_facts.h"
#include "analysis/system/system_checks.h"

std::optional<SystemFinding> CheckPreemption(const SystemFiles& files, const RunFacts&) {
  const KernelFacts k = ReadKernelFacts(files);
  SystemFinding f;
  f.title = "カーネルのプリエンプション";
  f.bears = FindingBears::kStampLag;
  f.evidence = k.evidence;
  const std::string given = k.CmdlineValue("preempt");
  // Without a preempt option the advice is to add preempt=full; with preempt=voluntary already
  // given, it says to change that value, so the line does not end up with two.
  const std::string option =
      given.empty() ? "起動オプションに preempt=full を加えると"
                    : "起動オプションの preempt=" + given + " を preempt=full に変えると";
  // Only a kernel with dynamic preemption can change its model through the boot option, so any
  // other is pointed to a low-latency kernel. The voluntary and none cases use this text.
  const std::string boot =
      k.dynamic ? option +
                      " (GRUB なら /etc/default/grub の GRUB_CMDLINE_LINUX を直し、"
                      "sudo update-grub)、改善することがあります。"
                : "低遅延向けのカーネル (Debian なら linux-image-rt-amd64 など) を使うと、"
                  "改善することがあります。";
  using Model = KernelFacts::Model;
  // Every known model returns from inside the switch; only kUnknown goes on to the code after it.
  switch (k.model) {
    case Model::kRealtime:
      f.level = FindingLevel::kGood;
      f.text = "リアルタイム向けのカーネル (PREEMPT_RT) です。";
      return f;
    case Model::kFull:
      f.level = FindingLevel::kGood;
      f.text = "カーネルは処理の途中でも音のスレッドに切り替えられます (preempt=full)。";
      return f;
    case Model::kVoluntary:
      f.level = FindingLevel::kNote;
      f.text =
          "カーネルは決まった箇所でしかスレッドを切り替えません (voluntary)。"
          "カーネルの長い処理があると、音のスレッドの起床が遅れることがあります。";
      f.advice = boot;
      return f;
    case Model::kNone:
      f.level = FindingLevel::kHarm;
      f.text =
          "カーネルは処理の途中でスレッドを切り替えません (none: サーバ向けの設定)。"
          "カーネルの長い処理があると、音のスレッドの起床が遅れます。";
      f.advice = boot;
      return f;
    case Model::kUnknown:
      break;
  }
  // With no evidence there is nothing to show, so no finding is made. Evidence that does not
  // settle the model is still reported, as kUnknown and without advice.
  if (f.evidence.empty()) return std::nullopt;
  f.level = FindingLevel::kUnknown;
  f.text = "カーネルのプリエンプションの方式は分かりませんでした。";
  return f;
}
