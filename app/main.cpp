// The program's entry: the command line first (help, version and the
// device list need no display), then the window (or one line on stderr and
// status 1 when there is no usable display) or a measurement without one
// (app/command_line.h). The clock, the beep, the shell and the message
// boxes are the real ones unless a test installs its own; the sound devices
// are ALSA's, "default" unless the command line names others.
#include <QStringList>
#include <cstdio>

#include "app/command_line.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const CommandLine command = ParseCommandLine(arguments);
  switch (command.action) {
    case CommandLine::Action::kBad:
      std::fprintf(stderr, "orvenda: %s\n%s\n", command.error.c_str(),
                   JapaneseMessages() ? "使い方は orvenda --help で表示されます。"
                                      : "Try 'orvenda --help' for more information.");
      return kExitBadArguments;
    case CommandLine::Action::kHelp:
      std::fputs(HelpText().c_str(), stdout);
      return kExitDone;
    case CommandLine::Action::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      return kExitDone;
    case CommandLine::Action::kListDevices:
      return ListDevices();
    case CommandLine::Action::kWindow:
    case CommandLine::Action::kMeasure:
      break;
  }
  return RunProgram(command, argc, argv);
}
