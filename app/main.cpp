// The program's entry: the command line (app/command_line.h) and what it
// asks for (app/run_program.h): the window, a measurement without one, the
// device list, help or version. The clock, the beep, the shell and the
// message boxes are the real ones unless a test installs its own; the sound
// devices are ALSA's, "default" unless the command line names others.
#include <QStringList>

#include "app/command_line.h"
#include "app/run_program.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return RunProgram(ParseCommandLine(arguments), argc, argv);
}
