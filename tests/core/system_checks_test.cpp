// The checks of the machine, each on a folder of made-up system files:
// what each finds where its files say so, where they are missing and
// where they cannot be read; and that every finding names its evidence.
#include "analysis/system/system_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/system/server_process.h"
#include "tests/core/system_fixture.h"

using namespace std::string_literals;

namespace {

// An empty part is found in any text, so a case that leaves a part empty makes no demand on it.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The part must lie within one line of evidence; a match cannot run over two. With no evidence at
// all the answer is false, whatever the part.
bool EvidenceHas(const SystemFinding& f, const std::string& part) {
  for (const std::string& e : f.evidence)
    if (Has(e, part)) return true;
  return false;
}

// Puts a finding into one text, for the trace of a failed case. The preemption test also searches
// this text, so the evidence lines have to stay in it.
std::string Said(const std::optional<SystemFinding>& f) {
  if (!f) return "(nothing)";
  std::string s = std::string(FindingLevelName(f->level)) + ": " + f->text;
  for (const std::string& e : f->evidence) s += "\n  " + e;
  if (!f->advice.empty()) s += "\n  → " + f->advice;
  return s;
}

// What a case expects: no finding at all, or one of this level whose text
// and evidence hold these parts.
struct Expect {
  // When this is false the other members are not looked at, because Check returns before it
  // reaches them.
  bool found = true;
  FindingLevel level = FindingLevel::kGood;
  std::string text;
  std::string evidence;
  // Compared both ways: a finding that gives advice where none is expected fails as well as one
  // that lacks it.
  bool advice = false;
};

Expect Nothing() {
  Expect e;
  e.found = false;
  return e;
}

Expect Finds(FindingLevel level, std::string text, std::string evidence, bool advice = false) {
  Expect e;
  e.level = level;
  e.text = std::move(text);
  e.evidence = std::move(evidence);
  e.advice = advice;
  return e;
}

// A good finding is expected to carry no advice, as there is nothing to mend; Finds leaves advice
// false by default.
Expect Good(std::string text, std::string evidence) {
  return Finds(FindingLevel::kGood, std::move(text), std::move(evidence));
}

void Check(const std::optional<SystemFinding>& f, const Expect& e) {
  SCOPED_TRACE(Said(f));
  // An ASSERT in a helper ends only the helper, and the calling test goes on. That is why callers
  // test f again before they look into it.
  ASSERT_EQ(f.has_value(), e.found);
  if (!f) return;
  EXPECT_EQ(f->level, e.level);
  EXPECT_TRUE(Has(f->text, e.text)) << e.text;
  EXPECT_TRUE(EvidenceHas(*f, e.evidence)) << e.evidence;
  EXPECT_FALSE(f->evidence.empty());  // no finding without its evidence
  EXPECT_EQ(!f->advice.empty(), e.advice);
}

// ---------------------------------------------------------------------------

TEST(SystemFiles, SaysWhatEachFileGaveAsEvidence) {
  SystemFixture root;
  root.Write("/proc/self/status", "Name:\torvenda\nUid:\t1000\t1000\t1000\t1000\n");
  root.Write("/proc/self/limits", "Max realtime priority     95                   95\n");
  // A file that is there but cannot be read is kept apart from one that is missing: the checks
  // answer the first with "unknown" and often the second with no finding.
  root.Unreadable("/sys/odd");
  const SystemFiles files = root.Files();
  const SystemFile status = files.Read("/proc/self/status");
  EXPECT_TRUE(status.Found());
  EXPECT_EQ(status.Field("Uid"), "1000\t1000\t1000\t1000");
  EXPECT_EQ(status.Field("Name"), "orvenda");
  // The name must match in full. "Nam" is a prefix of "Name" and must not pick up its value.
  EXPECT_EQ(status.Field("Nam"), "");
  // The limits file has columns and no colon. The value is what follows the name, trimmed at both
  // ends, with the spaces between its columns kept.
  EXPECT_EQ(files.Read("/proc/self/limits").Field("Max realtime priority"),
            "95                   95");
  // Of the two lines in the file the evidence quotes the first, after the path.
  EXPECT_EQ(status.Evidence(), "/proc/self/status: Name:\torvenda");
  EXPECT_EQ(files.Read("/proc/none").Evidence(), "/proc/none: なし");
  const SystemFile odd = files.Read("/sys/odd");
  EXPECT_EQ(odd.status, SystemFile::Status::kUnreadable);
  EXPECT_TRUE(Has(odd.Evidence(), "/sys/odd: 読めません (")) << odd.Evidence();
  // List gives bare names, not paths, and "limits" comes first although "status" was written
  // before it.
  EXPECT_EQ(files.List("/proc/self"), (std::vector<std::string>{"limits", "status"}));
  EXPECT_TRUE(files.List("/nowhere").empty());
}

// ---------------------------------------------------------------------------

TEST(SystemChecks, RealtimeSaysByWhatRightOrWhyNot) {
  struct Case {
    const char* what;
    std::optional<SoundRealtimeState> state;
    // These go into the process's status and limits files. An empty rtprio makes the limits file
    // unreadable rather than absent, which is what the "limits unreadable" case looks for.
    std::string uid, capEff, rtprio;  // empty: file left out
    Expect expect;
  };
  SoundRealtimeState refused;
  refused.refused = 3;
  refused.refusal = "SCHED_FIFO: Operation not permitted; no system bus: nope";
  SoundRealtimeState byRtkit;
  byRtkit.grantedByRealtimeKit = 3;
  SoundRealtimeState direct;
  direct.grantedDirectly = 3;
  // The priority was granted and later taken away, so the grant stays set beside the mark. The
  // finding has to be the harm, not the good news of the grant.
  SoundRealtimeState demoted = direct;
  demoted.demoted = true;
  // Three threads got the priority through RealtimeKit and one was refused. The refusal decides
  // the level, and the text says that it concerns a part of them.
  SoundRealtimeState some = byRtkit;
  some.refused = 1;
  some.refusal = "SCHED_FIFO: Operation not permitted; RealtimeKit: not for you";
  // With nullopt there is no finding even for Uid 0, since no thread asked. The three direct
  // grants differ only in the files: Uid 0, then CapEff 0x800000, whose one set bit is 23,
  // CAP_SYS_NICE, then a limit of 95. The root case also has that capability bit set, and is still
  // put down to root.
  const Case cases[] = {
      {"no sound thread asked", std::nullopt, "0", "0", "0", Nothing()},
      {"refused", refused, "1000", "0", "0",
       Finds(FindingLevel::kHarm, "リアルタイム優先度が与えられず",
             "拒否の理由: SCHED_FIFO: Operation not permitted", true)},
      {"refused to some", some, "1000", "0", "0",
       Finds(FindingLevel::kHarm, "一部に", "not for you", true)},
      {"RealtimeKit", byRtkit, "1000", "0", "0",
       Good("RealtimeKit の許可により", "Max realtime priority 0")},
      {"root", direct, "0", "000001ffffffffff", "0", Good("root 権限により", "Uid 0")},
      {"CAP_SYS_NICE", direct, "1000", "0000000000800000", "0",
       Good("CAP_SYS_NICE の権限により", "CapEff 0000000000800000")},
      {"RLIMIT_RTPRIO", direct, "1000", "0", "95", Good("RLIMIT_RTPRIO 95", "95")},
      {"limits unreadable", refused, "1000", "0", "",
       Finds(FindingLevel::kHarm, "与えられず", "/proc/self/limits: 読めません", true)},
      {"put back at the bound", demoted, "1000", "0", "0",
       Finds(FindingLevel::kHarm, "通常の優先度に戻されました", "SIGXCPU", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemFixture root;
    // The Uid line has four columns, for the real, effective, saved and file-system ids; the cases
    // give them all the same value.
    root.Write("/proc/self/status", "Uid:\t" + c.uid + "\t" + c.uid + "\t" + c.uid + "\t" + c.uid +
                                        "\nCapEff:\t" + c.capEff + "\n");
    if (c.rtprio.empty()) {
      root.Unreadable("/proc/self/limits");
    } else {
      root.Write("/proc/self/limits",
                 "Max realtime priority     " + c.rtprio + "    " + c.rtprio + "\n");
    }
    RunFacts facts;
    facts.realtime = c.state;
    Check(CheckRealtime(root.Files(), facts), c.expect);
  }
}

// Refused, it says what that did to this run: the watch woke at normal
// priority as the sound threads did.
TEST(SystemChecks, RealtimeRefusedSaysItsEffectOnTheRun) {
  SystemFixture root;
  RunFacts facts;
  SoundRealtimeState refused;
  refused.refused = 4;
  refused.refusal = "SCHED_FIFO: Operation not permitted";
  facts.realtime = refused;
  WakeLatenessFigures w;
  // The figures are in nanoseconds and are shown in milliseconds with three decimals: 91000
  // becomes 0.091 ms, 169000 becomes 0.169 ms and 682000 becomes 0.682 ms.
  w.wakes = 41'000;
  w.medianNs = 91'000;
  w.p99Ns = 169'000;
  w.maxNs = 682'000;
  facts.wake = w;
  Check(CheckRealtime(root.Files(), facts),
        Finds(FindingLevel::kHarm, "通常の優先度で動きました",
              "通常の優先度でのスレッドの起床の遅れ (測定中): 中央値 0.091 ms、99 % 0.169 ms、最大 "
              "0.682 ms",
              true));
}

TEST(SystemChecks, WakeLatenessByHowLateTheMachineWokeTheWatch) {
  struct Case {
    const char* what;
    std::int64_t median, p99, max;
    bool realtime;
    Expect expect;
  };
  // The same worst wake weighs more when the rest is late too: the last case is harm with 3 ms at
  // most, but there the median is 0.3 ms, the 99 % figure 1.2 ms, and the watch had no real-time
  // priority. Below a millisecond the text has three decimals (0.400 ms), above it one (7.1 ms).
  const Case cases[] = {
      {"on time", 20'000, 80'000, 400'000, true, Good("ほぼ時間どおり", "最大 0.400 ms")},
      {"now and then 2 ms", 20'000, 90'000, 2'000'000, true,
       Finds(FindingLevel::kNote, "最大 2.0 ms", "2.0 ms の遅れ")},
      {"7 ms once", 20'000, 90'000, 7'100'000, true,
       Finds(FindingLevel::kHarm, "最大 7.1 ms", "測定開始から 12.345 秒: 7.1 ms", true)},
      {"often 1 ms, no real time", 300'000, 1'200'000, 3'000'000, false,
       Finds(FindingLevel::kHarm, "遅れました", "通常の優先度", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFacts facts;
    facts.originNs = 1'000'000'000;
    WakeLatenessFigures w;
    w.priority = 12;
    w.realtime = c.realtime;
    w.periodNs = 1'000'000;
    w.startNs = 1'001'000'000;
    w.wakes = 40'000;
    w.medianNs = c.median;
    w.p99Ns = c.p99;
    w.maxNs = c.max;
    // The times are on the same clock as originNs. The evidence counts from the start of the
    // measurement: 13.345 s less 1 s is 12.345 s. Counting from startNs instead would give 12.344
    // s.
    w.worst = {{13'345'000'000, c.max}, {14'000'000'000, c.max / 2}};
    facts.wake = w;
    const auto f = CheckWakeLateness(SystemFixture().Files(), facts);
    Check(f, c.expect);
    // Where the watch itself ran at normal priority, the advice must speak of real-time priority,
    // as that is the first thing to gain.
    if (f && c.expect.advice && !c.realtime) {
      EXPECT_TRUE(Has(f->advice, "リアルタイム優先度"));
    }
  }
  // Facts without wake figures give no finding, so a run that was not watched is not called good.
  EXPECT_FALSE(CheckWakeLateness(SystemFixture().Files(), RunFacts{}));
}

TEST(SystemChecks, CpuGovernorAndThePowerSource) {
  struct Case {
    const char* what;
    std::string governor, driver, epp, battery;  // "-": unreadable; "": left out
    Expect expect;
  };
  // The name "powersave" is judged together with the driver: under acpi-cpufreq it holds the
  // lowest frequency and is harm, under intel_pstate it still scales and the energy preference
  // decides. Running on battery earns a note even with a governor that is fine on mains.
  const Case cases[] = {
      {"no frequency scaling (a virtual machine)", "", "", "", "", Nothing()},
      {"unreadable", "-", "", "", "", Finds(FindingLevel::kUnknown, "", "読めません")},
      {"powersave pinned low", "powersave", "acpi-cpufreq", "", "",
       Finds(FindingLevel::kHarm, "最低に保つ", "powersave (2 CPU)", true)},
      {"intel_pstate's own powersave", "powersave", "intel_pstate", "balance_performance", "",
       Good("問題はありません", "balance_performance")},
      {"saving power first", "powersave", "intel_pstate", "power", "",
       Finds(FindingLevel::kNote, "省電力を優先", "power", true)},
      {"on battery", "schedutil", "acpi-cpufreq", "", "Discharging",
       Finds(FindingLevel::kNote, "バッテリで動いており", "Discharging", true)},
      {"performance on mains", "performance", "acpi-cpufreq", "", "Charging",
       Good("問題はありません", "performance (2 CPU)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemFixture root;
    const std::string cpu = "/sys/devices/system/cpu/";
    // The range "0-1" means two processors, and each gets its own governor file below. That is
    // where the "(2 CPU)" in the evidence comes from.
    root.Write(cpu + "online", "0-1\n");
    for (const char* n : {"cpu0", "cpu1"}) {
      root.Write(cpu + n + "/topology/core_id", "0\n");
      if (c.governor == "-") root.Unreadable(cpu + n + "/cpufreq/scaling_governor");
      if (!c.governor.empty() && c.governor != "-")
        root.Write(cpu + n + "/cpufreq/scaling_governor", c.governor + "\n");
    }
    // The driver and the energy preference are written for cpu0 alone, so the check has to manage
    // without them on cpu1.
    if (!c.driver.empty()) root.Write(cpu + "cpu0/cpufreq/scaling_driver", c.driver + "\n");
    if (!c.epp.empty())
      root.Write(cpu + "cpu0/cpufreq/energy_performance_preference", c.epp + "\n");
    if (!c.battery.empty()) {
      root.Write("/sys/class/power_supply/BAT0/type", "Battery\n");
      root.Write("/sys/class/power_supply/BAT0/status", c.battery + "\n");
    }
    const auto f = CheckCpuGovernor(root.Files(), RunFacts{});
    Check(f, c.expect);
    // On battery the advice must include plugging in, whatever else it says.
    if (f && c.battery == "Discharging") {
      EXPECT_TRUE(Has(f->advice, "電源につないで"));
    }
  }
}

TEST(SystemChecks, PreemptionModelFromWhatTheKernelSays) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    Expect expect;
  };
  const std::string dynamic = "Linux version 6.1.0-18-amd64 #1 SMP PREEMPT_DYNAMIC Debian\n";
  // The release ends in a newline, as the kernel's file does. It has to be cut off before the
  // release becomes part of the name /boot/config-6.1.0-18-amd64.
  const std::string release = "6.1.0-18-amd64\n";
  const std::string config = "CONFIG_PREEMPT_VOLUNTARY=y\nCONFIG_PREEMPT_DYNAMIC=y\n";
  // The dynamic cases show which source tells the mode: the scheduler's file with the active mode
  // in brackets, the boot option, or the default in the kernel's configuration. Static kernels are
  // told by the version line or the configuration. When the version line names no preemption and
  // no configuration is there, none and voluntary cannot be told apart, so the level is unknown.
  const Case cases[] = {
      {"nothing to tell it by", {}, Nothing()},
      {"PREEMPT_RT",
       {{"/sys/kernel/realtime", "1\n"}},
       Good("PREEMPT_RT", "/sys/kernel/realtime: 1")},
      {"dynamic, as the scheduler's own file says",
       {{"/proc/version", dynamic}, {"/sys/kernel/debug/sched/preempt", "none (voluntary) full\n"}},
       Finds(FindingLevel::kNote, "voluntary", "(voluntary)", true)},
      {"dynamic, full from the command line",
       {{"/proc/version", dynamic}, {"/proc/cmdline", "quiet preempt=full\n"}},
       Good("preempt=full", "/proc/cmdline: preempt=full")},
      {"dynamic, none from the command line",
       {{"/proc/version", dynamic}, {"/proc/cmdline", "console=ttyS0 preempt=none --\n"}},
       Finds(FindingLevel::kHarm, "none", "preempt=none", true)},
      {"dynamic, the configured default",
       {{"/proc/version", dynamic},
        {"/proc/sys/kernel/osrelease", release},
        {"/boot/config-6.1.0-18-amd64", config}},
       Finds(FindingLevel::kNote, "voluntary", "CONFIG_PREEMPT_VOLUNTARY=y", true)},
      {"static full",
       {{"/proc/version", "Linux version 5.10.0 #1 SMP PREEMPT Thu\n"}},
       Good("preempt=full", "SMP PREEMPT")},
      {"a server's kernel",
       {{"/proc/version", "Linux version 5.10.0 #1 SMP\n"},
        {"/proc/sys/kernel/osrelease", "5.10.0\n"},
        {"/boot/config-5.10.0", "CONFIG_PREEMPT_NONE=y\n"}},
       Finds(FindingLevel::kHarm, "none", "CONFIG_PREEMPT_NONE=y", true)},
      {"voluntary but no configuration to say so",
       {{"/proc/version", "Linux version 5.10.0 #1 SMP\n"}},
       Finds(FindingLevel::kUnknown, "分かりませんでした", "/proc/version")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemFixture root;
    for (const auto& [path, text] : c.files) root.Write(path, text);
    const auto f = CheckPreemption(root.Files(), RunFacts{});
    Check(f, c.expect);
    // The names of the cases take part in this test: the words "dynamic" and "none from the
    // command line" decide what advice is expected, so renaming a case can break it. The server's
    // kernel gets advice too, but without preempt=full, since its files show no PREEMPT_DYNAMIC.
    if (f && f->advice.size()) {
      // The boot option only where the kernel can take it.
      EXPECT_EQ(Has(f->advice, "preempt=full"),
                Has(Said(f), "PREEMPT_DYNAMIC") || Has(c.what, "dynamic"));
      // An option already given is changed, not given twice.
      EXPECT_EQ(Has(f->advice, "preempt=none を preempt=full に変える"),
                Has(c.what, "none from the command line"));
    }
  }
}

TEST(SystemChecks, InterruptThreads) {
  struct Case {
    const char* what;
    std::string cmdline;  // "-": unreadable, "": left out
    bool realtime;
    Expect expect;
  };
  // A kernel with PREEMPT_RT is good without the option, so "quiet" alone passes there and earns a
  // note elsewhere. An absent command line gives no finding, an unreadable one gives "unknown".
  const Case cases[] = {
      {"no command line", "", false, Nothing()},
      {"unreadable", "-", false, Finds(FindingLevel::kUnknown, "", "読めません")},
      {"threadirqs", "quiet threadirqs splash\n", false, Good("threadirqs", "threadirqs")},
      {"PREEMPT_RT threads them anyway", "quiet\n", true,
       Good("PREEMPT_RT", "/sys/kernel/realtime")},
      {"not threaded", "quiet splash\n", false,
       Finds(FindingLevel::kNote, "スレッド化されていません", "threadirqs がありません", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemFixture root;
    if (c.cmdline == "-") root.Unreadable("/proc/cmdline");
    if (!c.cmdline.empty() && c.cmdline != "-") root.Write("/proc/cmdline", c.cmdline);
    if (c.realtime) root.Write("/sys/kernel/realtime", "1\n");
    Check(CheckIrqThreads(root.Files(), RunFacts{}), c.expect);
  }
}

TEST(SystemChecks, PowerSavingOfTheHdAudioCodec) {
  struct Case {
    const char* what;
    std::string seconds;  // "-": unreadable, "": module not loaded
    Expect expect;
  };
  // Zero means that the codec is not put to sleep; a positive number is the seconds of idleness
  // before it is. Text that is no number must give "unknown" with the text quoted, rather than be
  // read as zero and called good.
  const Case cases[] = {
      {"no HD Audio", "", Nothing()},
      {"unreadable", "-", Finds(FindingLevel::kUnknown, "", "読めません")},
      {"off", "0", Good("止まりません", "power_save: 0")},
      {"after a second", "1",
       Finds(FindingLevel::kNote, "1 秒使われないと", "power_save: 1", true)},
      {"not a number", "maybe", Finds(FindingLevel::kUnknown, "", "maybe")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemFixture root;
    const std::string file = "/sys/module/snd_hda_intel/parameters/power_save";
    // Unreadable is a failure to report, while a module that is not loaded has no such file and
    // gives no finding.
    if (c.seconds == "-") root.Unreadable(file);
    if (!c.seconds.empty() && c.seconds != "-") root.Write(file, c.seconds + "\n");
    Check(CheckPowerSave(root.Files(), RunFacts{}), c.expect);
  }
}

TEST(SystemChecks, UsbAutosuspendOfAUsbSoundDevice) {
  struct Case {
    const char* what;
    bool usb;
    std::string control;  // "-": unreadable
    Expect expect;
  };
  const Case cases[] = {
      {"no USB sound card", false, "", Nothing()},
      {"autosuspend allowed", true, "auto",
       Finds(FindingLevel::kNote, "「USB Headset」", "power/control: auto", true)},
      {"kept on", true, "on", Good("止まらない", "power/control: on")},
      {"unreadable", true, "-", Finds(FindingLevel::kUnknown, "", "読めません")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemFixture root;
    root.Write("/proc/asound/card0/id", "PCH\n");  // the built-in card, not USB
    if (c.usb) {
      root.Write("/proc/asound/card1/id", "Headset\n");
      // Bus 1, device 4. The check has to compare these as numbers, because sysfs writes them
      // without the leading zeros.
      root.Write("/proc/asound/card1/usbbus", "001/004\n");
      // Another device on the same bus, with number 2. A check that matched by bus alone could
      // take this one for the sound card.
      root.Write("/sys/bus/usb/devices/1-1/busnum", "1\n");
      root.Write("/sys/bus/usb/devices/1-1/devnum", "2\n");
      const std::string dev = "/sys/bus/usb/devices/1-2";
      root.Write(dev + "/busnum", "1\n");
      root.Write(dev + "/devnum", "4\n");
      root.Write(dev + "/product", "USB Headset\n");
      if (c.control == "-") root.Unreadable(dev + "/power/control");
      if (c.control != "-") root.Write(dev + "/power/control", c.control + "\n");
    }
    const auto f = CheckUsbAutosuspend(root.Files(), RunFacts{});
    Check(f, c.expect);
    if (f && f->level == FindingLevel::kNote) {
      // The path in the advice shows that the card was matched to 1-2, the device with number 4,
      // and not to its neighbour 1-1.
      EXPECT_TRUE(Has(f->advice, "/sys/bus/usb/devices/1-2/power/control"));
    }
  }
}

TEST(SystemChecks, OtherProgramsOnTheSameDevices) {
  // The program's own process id. Its stream is told from the others by this, and must not be
  // reported as another program's.
  constexpr int kUs = 4242;
  SoundServerStream ours{false, "Orvenda", kUs, false, ""};
  SoundServerStream browser{false, "Firefox", 1234, false, "256/48000"};
  SoundServerStream paused{true, "Recorder", 777, true, ""};
  // The members are card, device, capture, substream, process and command. So the next one, with
  // capture true and substream 1, appears in the evidence as card0/pcm0c/sub1.
  RunningSubstream serverHolds{0, 0, false, 0, 900, "pipewire"};
  RunningSubstream other{0, 0, true, 1, 555, "arecord"};
  struct Case {
    const char* what;
    // One entry for each time the server was asked; nullopt is a time it gave no answer. In
    // "alone" one of the two entries is nullopt, hence "1 回確認" in the evidence.
    std::vector<std::optional<std::vector<SoundServerStream>>> streams;
    std::vector<RunningSubstream> running;
    std::string source;
    Expect expect;
  };
  // Who holds the card matters by how we reach it. Through a plugin, the server's hold on the card
  // is expected and "alone" stays good; when our source is the hardware itself, the same substream
  // of pipewire is another program in the way.
  const Case cases[] = {
      {"nothing known", {}, {}, "IOPLUG: default", Nothing()},
      {"alone",
       {std::vector{ours, paused}, std::nullopt},
       {serverHolds},
       "IOPLUG: default",
       Good("していませんでした", "1 回確認")},
      {"a browser plays",
       {std::vector{ours, browser}, std::vector{browser}},
       {},
       "IOPLUG: default",
       Finds(FindingLevel::kNote, "「Firefox」の再生", "node.latency 256/48000", true)},
      {"another program holds our card",
       {},
       {other},
       "HW: hw:0,0",
       Finds(FindingLevel::kNote, "「arecord」の録音",
             "/proc/asound/card0/pcm0c/sub1/status: RUNNING, owner_pid 555", true)},
      {"a server holds the card we use directly",
       {},
       {serverHolds},
       "HW: hw:CARD=PCH,DEV=0",
       Finds(FindingLevel::kNote, "「pipewire」の再生", "owner_pid 900", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemFixture root;
    // Gives card 0 its name, so that the source hw:CARD=PCH,DEV=0 can be matched to a substream
    // recorded under number 0.
    if (!c.running.empty()) root.Write("/proc/asound/card0/id", "PCH\n");
    RunFacts facts;
    facts.pid = kUs;
    facts.recordingSource = c.source;
    facts.playbackSource = c.source;
    facts.streams = c.streams;
    SystemSample sample;
    sample.running = c.running;
    facts.samples = {sample};
    const auto f = CheckOtherStreams(root.Files(), facts);
    Check(f, c.expect);
    if (f) {
      EXPECT_FALSE(Has(f->text, "Orvenda"));
      EXPECT_FALSE(Has(f->text, "Recorder"));  // paused: moves no sound
    }
  }
}

// The samples read from the system's files, and the check over two of them.
TEST(SystemChecks, CpuPressureAndUseDuringTheRun) {
  SystemFixture root;
  // Writes the three files and reads them back as one sample. Busy time goes in the first column
  // of the "cpu" line and idle time in the fourth, so a sample's total is the sum of the two.
  const auto at = [&](std::int64_t someUs, std::int64_t busy, std::int64_t idle, double load,
                      std::int64_t ns) {
    root.Write("/proc/pressure/cpu",
               "some avg10=1.00 avg60=0.50 avg300=0.10 total=" + std::to_string(someUs) +
                   "\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
    root.Write("/proc/stat", "cpu  " + std::to_string(busy) + " 0 0 " + std::to_string(idle) +
                                 " 0 0 0 0 0 0\ncpu0 1 0 0 1 0 0 0 0 0 0\n"
                                 "cpu1 1 0 0 1 0 0 0 0 0 0\nintr 5\n");
    root.Write("/proc/loadavg", std::to_string(load) + " 0.50 0.20 2/300 4242\n");
    return TakeSystemSample(root.Files(), ns);
  };
  root.Write("/proc/asound/card0/pcm0p/sub0/status", "state: RUNNING\nowner_pid   : 900\n");
  // The closed capture side must not be counted: the sample holds the one running playback
  // substream, with the owner's name taken from /proc/900/comm.
  root.Write("/proc/asound/card0/pcm0c/sub0/status", "closed\n");
  root.Write("/proc/900/comm", "pipewire\n");
  const SystemSample start = at(1'000'000, 100, 900, 0.5, 0);
  EXPECT_TRUE(start.pressureKnown && start.statKnown && start.loadKnown);
  EXPECT_EQ(start.cpuSomeUs, 1'000'000);
  EXPECT_EQ(start.busyTicks, 100);
  EXPECT_EQ(start.totalTicks, 1000);
  // Counted from the lines cpu0 and cpu1. The "cpu" line with the totals is no processor of its
  // own.
  EXPECT_EQ(start.cpus, 2);
  ASSERT_EQ(start.running.size(), 1u);
  EXPECT_EQ(start.running[0].pid, 900);
  EXPECT_EQ(start.running[0].command, "pipewire");
  EXPECT_FALSE(start.running[0].capture);

  constexpr std::int64_t k20s = 20'000'000'000;
  SoundRealtimeState granted, refused;
  granted.grantedDirectly = 3;
  refused.refused = 3;
  struct Case {
    const char* what;
    std::int64_t someUs, busy;
    SoundRealtimeState rt;
    Expect expect;
  };
  // Each case is set against the start sample. For the third, 5'000'000 less 1'000'000 us is 4 s
  // of waiting in 20 s, or 20.0 %, and 1500 less 100 busy ticks of 2000 is 70 %. The second waits
  // 0.5 s, or 2.5 %, which with real-time priority is no more than a note. The last waits not at
  // all, but 1800 of 2000 ticks busy is 90 %.
  const Case cases[] = {
      {"idle", 1'000'000, 200, granted, Good("余裕", "測定 20.0 秒のうち 0.00 秒")},
      {"contended, real time", 1'500'000, 500, granted,
       Finds(FindingLevel::kNote, "影響は小さい", "(2.5 %)", true)},
      {"contended, no real time", 5'000'000, 1500, refused,
       Finds(FindingLevel::kHarm, "20.0 %", "CPU 使用率 70 %", true)},
      {"busy", 1'000'000, 1900, granted,
       Finds(FindingLevel::kNote, "90 % 使われて", "/proc/loadavg: 3.00", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFacts facts;
    facts.realtime = c.rt;
    // Idle is chosen so that the total is 3000 at the end in every case; less the 1000 at the
    // start, that leaves 2000 ticks for the run.
    facts.samples = {start, at(c.someUs, c.busy, 3000 - c.busy, 3.0, k20s)};  // 2000 ticks
    Check(CheckCpuPressure(root.Files(), facts), c.expect);
  }
  // Without PSI and /proc/stat there is nothing to say.
  SystemFixture bare;
  RunFacts facts;
  // Both samples come from a fixture without files, so the times differ but there are no counters
  // to compare.
  facts.samples = {TakeSystemSample(bare.Files(), 0), TakeSystemSample(bare.Files(), k20s)};
  EXPECT_FALSE(CheckCpuPressure(bare.Files(), facts));
}

TEST(SystemChecks, TheSoundServersTimingSettings) {
  // The same key stands here twice, at 32 and inside vm.overrides at 1024, and once more in a
  // comment. A reader that ignored the nesting would take the wrong one on bare metal.
  const std::string stock =
      "context.properties = {\n"
      "    #default.clock.quantum = 1024\n"
      "    default.clock.min-quantum = 32\n"
      "    # Overrides only used in a virtual machine\n"
      "    vm.overrides = {\n"
      "        default.clock.min-quantum = 1024\n"
      "    }\n"
      "}\n";
  // A server's own process, as the private servers of the tests run: its
  // runtime folder is the program's, its configuration elsewhere.
  const std::string pwProcess = "XDG_RUNTIME_DIR=/run/user/1000\0HOME=/srv/pw/home\0"s +
                                "PIPEWIRE_CONFIG_DIR=/srv/pw/config\0"s;
  // (this one with a runtime path of its own, where the program's
  // PULSE_SERVER points)
  const std::string paProcess =
      "XDG_RUNTIME_DIR=/srv/pa\0PULSE_RUNTIME_PATH=/run/user/1000/pulse\0"s;
  const std::string paArgs = "pulseaudio\0-n\0-F\0/srv/pa/server.pa\0"s;
  struct Case {
    const char* what;
    std::string server;  // "": none answered
    std::vector<std::pair<std::string, std::string>> files;
    Expect expect;
    // What the finding can explain in the run's timing. Most cases leave it at kNothing; the two
    // that expect a note set kDeviceTiming.
    FindingBears bears = FindingBears::kNothing;
  };
  const std::string pw = "PulseAudio (on PipeWire 0.3.65)";
  // In a virtual machine the override counts: 1024 frames at 48000 Hz are 21.3 ms. The drop-in's
  // 480 frames, 10 ms, then turn the note into a good finding that names the drop-in. For
  // PulseAudio, tsched=0 in a comment or on an .ifexists line must not count, and neither must a
  // daemon.conf line that begins with a semicolon.
  const Case cases[] = {
      {"no server, through a plugin", "", {}, Nothing()},
      {"PipeWire on bare metal",
       pw,
       {{"/usr/share/pipewire/pipewire.conf", stock}},
       Good("妨げない", "min-quantum 32")},
      {"PipeWire in a virtual machine",
       pw,
       {{"/usr/share/pipewire/pipewire.conf", stock}, {"/sys/class/dmi/id/sys_vendor", "QEMU\n"}},
       Finds(FindingLevel::kNote, "21.3 ms", "仮想マシン", true),
       FindingBears::kDeviceTiming},
      {"the user's drop-in mends it",
       pw,
       {{"/usr/share/pipewire/pipewire.conf", stock},
        {"/sys/class/dmi/id/sys_vendor", "QEMU\n"},
        {"/home/user/.config/pipewire/pipewire.conf.d/10-q.conf",
         "context.properties = { default.clock.min-quantum = 480 }\n"}},
       Good("妨げない", "10-q.conf")},
      {"PulseAudio as it comes",
       "pulseaudio",
       // tsched=0 counts only on a line that loads a module
       {{"/etc/pulse/default.pa",
         "load-module module-device-restore\n.ifexists tsched=0\nload-module "
         "module-udev-detect\n"}},
       Good("タイマ", "tsched=0 の指定なし")},
      {"PulseAudio without timer scheduling",
       "pulseaudio",
       {{"/etc/pulse/default.pa",
         "# tsched=0 would go here\nload-module module-udev-detect tsched=0\n"},
        {"/etc/pulse/daemon.conf", "; default-fragments = 4\ndefault-fragment-size-msec = 25\n"}},
       Finds(FindingLevel::kNote, "25 ms の断片", "default.pa: tsched=0", true),
       FindingBears::kDeviceTiming},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemFixture root;
    for (const auto& [path, text] : c.files) root.Write(path, text);
    RunFacts facts;
    facts.recordingSource = "IOPLUG: default";
    facts.serverSocket = "/run/user/1000/pulse/native";
    // Both servers report the version 15.0.0 here; the server's name is what tells PipeWire from
    // PulseAudio.
    if (!c.server.empty()) facts.server = SoundServerInfo{c.server, "15.0.0", 0, "", ""};
    const auto f = CheckSoundServer(root.Files(), facts);
    Check(f, c.expect);
    if (f) {
      EXPECT_EQ(f->bears, c.bears);
    }
  }
  // With a hardware source no server stands between the program and the card, so the finding is
  // good without any server having answered.
  RunFacts direct;
  direct.recordingSource = "HW: hw:0,0";
  Check(CheckSoundServer(SystemFixture().Files(), direct), Good("直接", "HW: hw:0,0"));
}

TEST(SystemChecks, TheServersSocketAsLibpulseFindsIt) {
  // The address comes first, then the runtime path, then the user's runtime folder. The "unix:"
  // prefix is cut off.
  EXPECT_EQ(ServerSocket("unix:/tmp/card/runtime/native", nullptr, "/run/user/1000"),
            "/tmp/card/runtime/native");
  // A server reached by TCP has no local socket. The result is empty and must not fall back to the
  // runtime folder, which could belong to a different server.
  EXPECT_EQ(ServerSocket("tcp:localhost", nullptr, "/run/user/1000"), "");
  // The runtime path is already the server's own folder, so only "native" is added; under the
  // user's runtime folder it is "pulse/native".
  EXPECT_EQ(ServerSocket(nullptr, "/tmp/pa", "/run/user/1000"), "/tmp/pa/native");
  EXPECT_EQ(ServerSocket(nullptr, nullptr, "/run/user/1000"), "/run/user/1000/pulse/native");
  EXPECT_EQ(ServerSocket(nullptr, nullptr, nullptr), "");
}

// The table runs every check and names each finding after its check.
TEST(SystemChecks, TheTableNamesEveryFinding) {
  SystemFixture root;
  root.Write("/proc/cmdline", "quiet\n");
  root.Write("/sys/module/snd_hda_intel/parameters/power_save", "1\n");
  // The facts are empty, so the checks that rest on the run itself have nothing to say; the two
  // files written above give a note each.
  const std::vector<SystemFinding> findings = CheckTheSystem(root.Files(), RunFacts{});
  std::vector<std::string> names;
  for (const SystemFinding& f : findings) names.push_back(f.check);
  // Compares the whole list, so it fixes the order of the table and also shows that the other
  // checks stay silent when their files are missing. A new check that reports something on a bare
  // machine will fail here.
  EXPECT_EQ(names, (std::vector<std::string>{"irq_threads", "power_save"}));
}

}  // namespace
