// The program's exit statuses (the help text and the README list them).
#pragma once

inline constexpr int kExitDone = 0;          // a whole measurement; help, version, device list
inline constexpr int kExitBadArguments = 1;  // the command line was wrong
inline constexpr int kExitDeviceFailed = 2;  // a device missing, not opened, or failed
inline constexpr int kExitNotWritten = 3;    // measured, but the report could not be written
inline constexpr int kExitNoEcho = 4;        // --latency: no echo found, so no number
