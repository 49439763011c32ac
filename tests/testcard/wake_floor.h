// How late this machine wakes a real-time thread at a timer's moment: the
// floor under any stamper's lag, the program's or a bare loop's, measured
// where the truth tests run.
#pragma once

#include <cstdint>

namespace testcard {

// The median lateness of `wakes` timer wake-ups 10 ms apart of a thread
// given real time as the sound device threads are (at normal priority
// where it is refused), in nanoseconds.
std::int64_t MachineWakeFloorNs(int wakes = 100);

// The greatest constant lag at which an ideal stamper is still taken as
// the truth for the program: the machine's floor, and the 100 us that the
// program's own hand-over may add at the 99th percentile.
std::int64_t TruthLagNs(std::int64_t wakeFloorNs);

}  // namespace testcard
