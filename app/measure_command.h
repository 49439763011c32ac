// orvenda --measure: the main window driving itself through a whole
// measurement on a display nobody sees (app/measure_dlg.h), its progress on
// standard error, then the summary or the record on standard output.
//
// THREAD SAFETY: the main thread, which becomes the user-interface thread.
#pragma once

#include "app/command_line.h"

// Returns the exit status (app/exit_status.h). Creates the QApplication
// itself.
int RunMeasure(const CommandLine& command, int& argc, char** argv);
