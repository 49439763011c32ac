// The program's exit statuses (the help text, the README and the man pages
// list them).
#pragma once

inline constexpr int kExitDone = 0;  // a whole, undisturbed measurement; help, version, list
inline constexpr int kExitBadArguments = 1;  // the command line was wrong
inline constexpr int kExitDeviceFailed = 2;  // a device missing, not opened, or failed
// Measured, but the report or one of its side files could not be written
// (the figures are printed all the same).
inline constexpr int kExitNotWritten = 3;
// Measured, but with no result to go by: the measurement was disturbed or
// cut short (its rating does not show the card's clock), or --latency lost
// its sound too often (no number is given).
inline constexpr int kExitDisturbed = 4;
// No display could be opened for the window.
inline constexpr int kExitNoDisplay = 5;
// --latency found no echo of its probes (no number is given).
inline constexpr int kExitNoEcho = 6;
