// The truth beside the machine, on logs and watches made up for the test:
// a stamp late where the machine woke its threads late is the machine's, a
// stamp late where it woke them on time is the program's fault.
#include "tests/testcard/machine_lateness.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tests/testcard/ideal_stamper.h"

namespace testcard {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// A watch of a 1 ms period with a median of 40 us and these late wake-ups.
WakeLatenessFigures Watch(std::vector<LateWake> late) {
  WakeLatenessFigures w;
  w.realtime = true;
  w.periodNs = kMs;
  w.medianNs = 40'000;
  w.lateThresholdNs = 200'000;
  w.late = std::move(late);
  return w;
}

// A span's allowance is the longest stretch that overlaps it, however
// little: the stretch of a wake-up due at d and l late runs from d - 1 ms
// to d + l.
TEST(MachineLateness, TheGreatestStretchOverlappingASpan) {
  const MachineLateness machine(
      Watch({{300 * kMs, 20 * kMs}, {100 * kMs, 5 * kMs}, {103 * kMs, 2 * kMs}}));
  struct Case {
    std::int64_t from, to, greatest;
  } cases[] = {
      {80 * kMs, 98 * kMs, 0},           // ends before the first stretch
      {80 * kMs, 99 * kMs, 5 * kMs},     // touches its start
      {104 * kMs, 104 * kMs, 5 * kMs},   // inside two stretches: the longer
      {105 * kMs + 1, 200 * kMs, 0},     // between the stretches
      {250 * kMs, 400 * kMs, 20 * kMs},  // covers the last
      {320 * kMs, 320 * kMs, 20 * kMs},  // its end
      {320 * kMs + 1, 330 * kMs, 0},     // after every stretch
  };
  for (const Case& c : cases)
    EXPECT_EQ(machine.GreatestNs(c.from, c.to), c.greatest) << c.from << " " << c.to;
  EXPECT_EQ(MachineLateness().GreatestNs(0, 1000 * kMs), 0);
}

TEST(MachineLateness, ALateWakeUpHeldTheCpuFromAPeriodBeforeItsMomentToItsEnd) {
  const MachineLateness machine(Watch({{200 * kMs, 300'000}, {100 * kMs, 5 * kMs}}));
  EXPECT_EQ(machine.DelayNs(98 * kMs + 900'000), 0);  // before the wake-up before it
  EXPECT_EQ(machine.DelayNs(99 * kMs), 6 * kMs);
  EXPECT_EQ(machine.DelayNs(102 * kMs), 3 * kMs);
  EXPECT_EQ(machine.DelayNs(105 * kMs), 0);
  EXPECT_EQ(machine.DelayNs(150 * kMs), 0);
  EXPECT_EQ(machine.DelayNs(199 * kMs + 500'000), 800'000);
  EXPECT_EQ(MachineLateness().DelayNs(100 * kMs), 0);

  std::stringstream text;
  WriteWatch(text, machine.Watch());
  const std::optional<WakeLatenessFigures> back = ReadWatch(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->periodNs, kMs);
  EXPECT_EQ(back->medianNs, 40'000);
  EXPECT_TRUE(back->realtime);
  ASSERT_EQ(back->late.size(), 2u);
  EXPECT_EQ(back->late[0].dueNs, 100 * kMs);
  EXPECT_EQ(back->late[0].lateNs, 5 * kMs);
  std::istringstream nothing("no watch here\n");
  EXPECT_FALSE(ReadWatch(nothing));
}

// A recording on a card without rate error or jitter: completions 0.3 ms
// past a tick, 10 ms apart, from 5 s on; 1001 buffers of two periods.
CardRun Recording() {
  std::ostringstream log;
  log << "capture start 5000000000 8000 80\n";
  for (std::int64_t k = 1; k <= 2002; ++k)
    log << "capture " << k << " " << 5'000'000'000 + k * 10 * kMs + 300'000 << "\n";
  log << "capture stop 30000000000\n";
  std::istringstream in(log.str());
  return ParseLog(in).at(0);
}

// The stamps of a stamper 50 us after each completion, with `late` ms more
// at the buffers named.
std::vector<std::uint32_t> Program(const CardRun& run, const std::vector<int>& buffers, int late) {
  std::vector<std::uint32_t> stamps = IdealStamps(run, 1001, 160, 50'000);
  for (int b : buffers) stamps[static_cast<std::size_t>(b)] += static_cast<std::uint32_t>(late);
  return stamps;
}

// The machine late by `lateMs` at each of these buffers' completions.
MachineLateness LateAt(const CardRun& run, const std::vector<int>& buffers, int lateMs) {
  const std::vector<std::int64_t> completions = BufferCompletionsNs(run, 1001);
  std::vector<LateWake> late;
  for (int b : buffers)  // the watch's moment just after the completion
    late.push_back({(completions[static_cast<std::size_t>(b)] / kMs + 1) * kMs, lateMs * kMs});
  return MachineLateness(Watch(late));
}

TEST(TruthBesideTheMachine, ALateStampIsTheMachinesOnlyWhereTheMachineWasLate) {
  const CardRun run = Recording();
  const std::vector<std::uint32_t> program = Program(run, {300}, 5);
  const std::int64_t lag = 140'000;  // the watch's median and the hand-over's 100 us

  // A machine that woke everything on time: the late stamp is the program's.
  const std::vector<StrayStamp> onTime =
      StampsBeyondTheMachine(run, program, 0, lag, LateAt(run, {}, 0));
  ASSERT_EQ(onTime.size(), 1u);
  EXPECT_EQ(onTime[0].buffer, 300);
  EXPECT_EQ(onTime[0].stamp - onTime[0].latest, 4u);
  EXPECT_NE(StraySummary(onTime).find("buffer 300"), std::string::npos);
  // Late by 6 ms just then: a stamper on that machine stamps as late.
  const MachineLateness late = LateAt(run, {300}, 6);
  EXPECT_TRUE(StampsBeyondTheMachine(run, program, 0, lag, late).empty());
  EXPECT_EQ(StraySummary({}), "none");
  // Late at another moment: no excuse for buffer 300.
  EXPECT_EQ(StampsBeyondTheMachine(run, program, 0, lag, LateAt(run, {500}, 6)).size(), 1u);
  // A report's stamps from buffer 1 on are held to the same buffers.
  const std::vector<std::uint32_t> fromOne(program.begin() + 1, program.end());
  EXPECT_EQ(StampsBeyondTheMachine(run, fromOne, 1, lag, LateAt(run, {}, 0)).at(0).buffer, 300);
  // A stamp before its completion is never the machine's.
  std::vector<std::uint32_t> early = Program(run, {}, 0);
  early[10] -= 1;
  EXPECT_EQ(StampsBeyondTheMachine(run, early, 0, lag, late).size(), 1u);
}

TEST(TruthBesideTheMachine, ABusyMachineWidensTheJitterBandByWhatItAdded) {
  const CardRun run = Recording();
  std::vector<int> busy;  // every 20th buffer woken 3 ms late
  for (int b = 10; b < 1001; b += 20) busy.push_back(b);
  const MachineLateness machine = LateAt(run, busy, 3);
  const std::vector<std::uint32_t> program = Program(run, busy, 3);
  const float jitter = FiguresOf(program).jitter;

  const Bands alone = IdealBands(run, 1001, run, 1001, 140'000);
  const Bands beside = IdealBands(run, 1001, run, 1001, 140'000, &machine);
  EXPECT_FALSE(alone.recJitter.Holds(jitter, 0.05)) << jitter;
  EXPECT_TRUE(beside.recJitter.Holds(jitter, 0.05)) << jitter;
  EXPECT_FLOAT_EQ(beside.recJitter.low, alone.recJitter.low);
  EXPECT_TRUE(StampsBeyondTheMachine(run, program, 0, 140'000, machine).empty());

  // The same lateness at moments the machine was on time: the program's.
  std::vector<int> elsewhere;
  for (int b : busy) elsewhere.push_back(b + 5);
  const std::vector<std::uint32_t> faulty = Program(run, elsewhere, 3);
  EXPECT_EQ(StampsBeyondTheMachine(run, faulty, 0, 140'000, machine).size(), elsewhere.size());
}

}  // namespace
}  // namespace testcard
