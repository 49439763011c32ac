// The program's command line: the devices to measure, a measurement
// without a window (--measure), the device list, help and version.
//
//   orvenda [--input-device NAME] [--output-device NAME]
//   orvenda --measure --maker A --model B --model-number C
//           [--input-device NAME] [--output-device NAME]
//           [--output-dir DIR] [--json]
//   orvenda --list-devices | --help | --version
//
// Exit status of a run from the command line: 0 done (a whole
// measurement), 1 bad arguments, 2 a device missing or failed, 3 measured
// but the report could not be written.
//
// THREAD SAFETY: the main thread, before and around the window.
#pragma once

#include <QStringList>
#include <string>

inline constexpr int kExitDone = 0;
inline constexpr int kExitBadArguments = 1;
inline constexpr int kExitDeviceFailed = 2;
inline constexpr int kExitNotWritten = 3;

struct CommandLine {
  enum class Action { kWindow, kMeasure, kListDevices, kHelp, kVersion, kBad };
  Action action = Action::kWindow;
  std::string error;  // kBad: what was wrong, one line
  std::string inputDevice;
  std::string outputDevice;
  std::string maker;
  std::string model;
  std::string modelNumber;
  std::string outputDir;
  bool json = false;
};

// Reads the arguments (the first is the program). Needs no application
// object and no display.
CommandLine ParseCommandLine(const QStringList& arguments);

// True when messages to the user are Japanese: the locale's language
// (LC_ALL, LC_MESSAGES, LANG) is Japanese.
bool JapaneseMessages();

// The help text (Japanese or English by the locale), for standard output.
std::string HelpText();
// "orvenda VERSION" and the copyright.
std::string VersionText();

// Prints the capture and playback devices ALSA knows, one a line: the name
// to pass and its description.
int ListDevices();

// Runs the window (no measurement arguments) or a measurement without a
// window, with the chosen devices; returns the exit status. Creates the
// QApplication itself.
int RunProgram(const CommandLine& command, int& argc, char** argv);
