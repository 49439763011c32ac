// What the program does with its command line: one case for each action
// (app/command_line.h), each in a file of its own.
//
// THREAD SAFETY: the main thread.
#pragma once

#include "app/command_line.h"

// Runs the action `command` asks for and returns the exit status
// (app/exit_status.h). The actions that need Qt create the QApplication
// themselves; help, version and the device list need no display.
int RunProgram(const CommandLine& command, int& argc, char** argv);
