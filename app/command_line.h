// The program's command line: what the user asked for and with which
// options, and the help that describes them.
//
//   orvenda [--input-device NAME] [--output-device NAME]
//   orvenda --measure --maker A --model B --model-number C
//           [--input-device NAME] [--output-device NAME]
//           [--output-dir DIR] [--json]
//   orvenda --latency [--input-device NAME] [--output-device NAME] [--json]
//   orvenda --summarize [--csv] FILE...
//   orvenda --list-devices | --help | --version
//
// Each action but the window is chosen by an option of its own and takes
// the options its rule in command_line.cpp names. Adding one: a value of
// Action, its option (and any new ones) in kOptions with their help, its
// rule in kActions, and its case in RunProgram (app/run_program.cpp), which
// calls the action's own file.
//
// THREAD SAFETY: the main thread, before any application object.
#pragma once

#include <QStringList>
#include <string>
#include <vector>

struct CommandLine {
  enum class Action {
    kWindow,
    kMeasure,
    kLatency,
    kSummarize,
    kListDevices,
    kHelp,
    kVersion,
    kBad
  };
  Action action = Action::kWindow;
  std::string error;  // kBad: what was wrong, one line
  std::string inputDevice;
  std::string outputDevice;
  std::string maker;
  std::string model;
  std::string modelNumber;
  std::string outputDir;
  bool json = false;
  bool csv = false;
  std::vector<std::string> files;  // kSummarize: the records (or folders of them)
};

// Reads the arguments (the first is the program). Needs no application
// object and no display.
CommandLine ParseCommandLine(const QStringList& arguments);

// The help text (Japanese or English by the locale), for standard output.
std::string HelpText();
// "orvenda VERSION" and the copyright.
std::string VersionText();
