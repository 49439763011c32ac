// orvenda --list-devices: the capture and the playback devices ALSA knows,
// one a line: the name to pass and its description.
//
// THREAD SAFETY: the main thread.
#pragma once

// Prints the list on standard output; returns the exit status.
int ListDevices();
