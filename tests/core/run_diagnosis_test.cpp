// A run's diagnosis on a fixture machine: the watch from Begin to End, the
// machine read at each of the run's moments, and at the end the findings of
// the checks with the long intervals'.
#include "analysis/run_diagnosis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/core/system_fixture.h"

namespace {

bool Names(const std::vector<SystemFinding>& findings, const std::string& check) {
  return std::any_of(findings.begin(), findings.end(),
                     [&](const SystemFinding& f) { return f.check == check; });
}

TEST(RunDiagnosis, WatchesTheRunAndChecksTheMachineAtItsEnd) {
  SystemFixture root;
  root.Write("/sys/module/snd_hda_intel/parameters/power_save", "1\n");
  root.Write("/proc/pressure/cpu", "some avg10=0.00 avg60=0.00 avg300=0.00 total=100\n");
  RunDiagnosis diagnosis(root.Files());
  auto timing = std::make_unique<MeasurementTiming>();
  diagnosis.End(*timing);  // before Begin: nothing
  EXPECT_FALSE(diagnosis.Ended());

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    diagnosis.Begin();
    EXPECT_FALSE(diagnosis.Ended());
    EXPECT_TRUE(diagnosis.Findings().empty());  // the last run's are gone
    diagnosis.Moment();
    diagnosis.End(*timing);
    diagnosis.Moment();  // after the end: nothing more is read
    ASSERT_TRUE(diagnosis.Ended());
    const RunFacts& facts = diagnosis.Facts();
    EXPECT_EQ(facts.samples.size(), 3u);  // Begin, Moment, End
    EXPECT_EQ(facts.streams.size(), 3u);
    EXPECT_GT(facts.originNs, 0);
    EXPECT_TRUE(facts.samples[0].pressureKnown);
    ASSERT_TRUE(diagnosis.Wake());
    EXPECT_GE(diagnosis.Wake()->startNs, facts.originNs - 2'000'000);
    EXPECT_TRUE(facts.realtime);  // the watch asked, as the sound threads do
    EXPECT_TRUE(Names(diagnosis.Findings(), "power_save"));
    EXPECT_TRUE(Names(diagnosis.Findings(), "realtime"));
    EXPECT_FALSE(Names(diagnosis.Findings(), "long_intervals"));  // no interval at all
  }
  diagnosis.Begin();
  diagnosis.Abandon();
  diagnosis.End(*timing);
  EXPECT_FALSE(diagnosis.Ended());
}

}  // namespace
