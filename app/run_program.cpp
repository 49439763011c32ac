/*
 * Maps the parsed command line to one action and hands back its exit status. Bad arguments, help
 * and version are answered on the spot, other actions go to their own functions, and the window is
 * run from here. argc travels by reference throughout because QApplication keeps a reference to
 * it.
 */
#include "app/run_program.h"

#include <QApplication>
#include <cstdio>
#include <memory>

#include "app/chosen_devices.h"
#include "app/device_list.h"
#include "app/exit_status.h"
#include "app/latency_command.h"
#include "app/measure_command.h"
#include "app/meter_app.h"
#include "app/summarize_command.h"
#include "app/user_language.h"
#include "platform/sound/wave_backend.h"
#include "platform/window/cwinapp.h"
#include "platform/window/qt_application.h"

namespace {

// The details dialog, then the main window, on the chosen devices.
int RunWindow(const CommandLine& command, int& argc, char** argv) {
  const std::unique_ptr<QApplication> app = MakeQtApplication(argc, argv, kExitNoDisplay);
  // Must outlive the scope object below, which is given a reference to it. Being declared in this
  // order, the scope ends first.
  const std::unique_ptr<WaveBackend> devices = ChosenBackend(command);
  ScopedWaveBackend installed(*devices);
  return AfxWinMain(theApp);
}

}  // namespace

int RunProgram(const CommandLine& command, int& argc, char** argv) {
  switch (command.action) {
    case CommandLine::Action::kBad:
      std::fprintf(stderr, "orvenda: %s\n%s\n", command.error.c_str(),
                   Tr("使い方は orvenda --help で表示されます。",
                      "Try 'orvenda --help' for more information."));
      return kExitBadArguments;
    case CommandLine::Action::kHelp:
      std::fputs(HelpText().c_str(), stdout);
      return kExitDone;
    case CommandLine::Action::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      return kExitDone;
    case CommandLine::Action::kListDevices:
      return ListDevices();
    case CommandLine::Action::kMeasure:
      return RunMeasure(command, argc, argv);
    case CommandLine::Action::kLatency:
      return RunLatency(command);
    case CommandLine::Action::kSummarize:
      return RunSummarize(command);
    case CommandLine::Action::kWindow:
      // Leaves the switch for the one action handled after it, so the function ends in a return on
      // every path.
      break;
  }
  return RunWindow(command, argc, argv);
}
