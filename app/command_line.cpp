#include "app/command_line.h"

#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "analysis/report_json.h"
#include "app/measure_dlg.h"
#include "app/meter_app.h"
#include "platform/files/folders.h"
#include "platform/sound/alsa_devices.h"
#include "platform/sound/wave_alsa.h"
#include "platform/sound/wave_backend.h"
#include "platform/window/cwinapp.h"
#include "platform/window/qt_application.h"

namespace {

const char* Tr(const char* japanese, const char* english) {
  return JapaneseMessages() ? japanese : english;
}

std::string Utf8(const QString& text) { return text.toStdString(); }

// The options, with their help in both languages.
struct OptionHelp {
  const char* names;  // as the help shows them
  const char* japanese;
  const char* english;
};

constexpr OptionHelp kOptionHelp[] = {
    {"--input-device NAME", "録音に使う ALSA のデバイス (既定: default)",
     "ALSA device to record from (default: default)"},
    {"--output-device NAME", "再生に使う ALSA のデバイス (既定: default)",
     "ALSA device to play back on (default: default)"},
    {"--list-devices", "ALSA の録音デバイスと再生デバイスの名前と説明を表示する",
     "list the ALSA capture and playback devices: the name to pass and a description"},
    {"--measure", "ウィンドウを開かずに録音測定と再生測定をし、レポートを書き出す",
     "measure without a window: record, play back, write the report"},
    {"--maker TEXT", "パソコンメーカ (--measure では必須)", "PC maker (required with --measure)"},
    {"--model TEXT", "機種名 (--measure では必須)", "model name (required with --measure)"},
    {"--model-number TEXT", "モデル名(型番) (--measure では必須)",
     "model number (required with --measure)"},
    {"--output-dir DIR",
     "レポートを書き出すフォルダ (既定: ウィンドウと同じ、プログラムのフォルダ、書けなければ "
     "ドキュメントの Orvenda)",
     "folder for the report (default: as the window does: the program's folder, else Orvenda "
     "in the documents folder)"},
    {"--json", "結果の要約の代わりに、結果を JSON で標準出力に書く",
     "print the results as JSON on standard output instead of the summary"},
    {"-h, --help", "このヘルプを表示する", "show this help"},
    {"-v, --version", "バージョンを表示する", "show the version"},
};

bool Empty(const std::string& text) { return text.empty(); }

}  // namespace

bool JapaneseMessages() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string_view(value).substr(0, 2) == "ja";
  }
  return false;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  const QCommandLineOption help({"h", "help"}, "");
  const QCommandLineOption version({"v", "version"}, "");
  const QCommandLineOption listDevices("list-devices", "");
  const QCommandLineOption measure("measure", "");
  const QCommandLineOption inputDevice("input-device", "", "NAME");
  const QCommandLineOption outputDevice("output-device", "", "NAME");
  const QCommandLineOption maker("maker", "", "TEXT");
  const QCommandLineOption model("model", "", "TEXT");
  const QCommandLineOption modelNumber("model-number", "", "TEXT");
  const QCommandLineOption outputDir("output-dir", "", "DIR");
  const QCommandLineOption json("json", "");
  parser.addOptions({help, version, listDevices, measure, inputDevice, outputDevice, maker, model,
                     modelNumber, outputDir, json});

  CommandLine c;
  const auto bad = [&c](std::string error) {
    c.action = CommandLine::Action::kBad;
    c.error = std::move(error);
    return c;
  };
  if (!parser.parse(arguments)) return bad(Utf8(parser.errorText()));
  if (!parser.positionalArguments().isEmpty()) {
    return bad(std::string(Tr("余分な引数です: ", "unexpected argument: ")) +
               Utf8(parser.positionalArguments().first()));
  }
  if (parser.isSet(help)) {
    c.action = CommandLine::Action::kHelp;
    return c;
  }
  if (parser.isSet(version)) {
    c.action = CommandLine::Action::kVersion;
    return c;
  }

  c.inputDevice = Utf8(parser.value(inputDevice));
  c.outputDevice = Utf8(parser.value(outputDevice));
  c.maker = Utf8(parser.value(maker));
  c.model = Utf8(parser.value(model));
  c.modelNumber = Utf8(parser.value(modelNumber));
  c.outputDir = Utf8(parser.value(outputDir));
  c.json = parser.isSet(json);
  if ((parser.isSet(inputDevice) && c.inputDevice.empty()) ||
      (parser.isSet(outputDevice) && c.outputDevice.empty())) {
    return bad(Tr("デバイスの名前が空です", "empty device name"));
  }

  const bool measureDetails = parser.isSet(maker) || parser.isSet(model) ||
                              parser.isSet(modelNumber) || parser.isSet(outputDir) ||
                              parser.isSet(json);
  if (parser.isSet(listDevices)) {
    if (parser.isSet(measure) || measureDetails || parser.isSet(inputDevice) ||
        parser.isSet(outputDevice)) {
      return bad(Tr("--list-devices は他のオプションと一緒には使えません",
                    "--list-devices takes no other option"));
    }
    c.action = CommandLine::Action::kListDevices;
    return c;
  }
  if (!parser.isSet(measure)) {
    if (measureDetails) {
      return bad(
          Tr("--maker, --model, --model-number, --output-dir, --json は --measure "
             "と一緒に使います",
             "--maker, --model, --model-number, --output-dir and --json go with "
             "--measure"));
    }
    c.action = CommandLine::Action::kWindow;
    return c;
  }
  // As the details dialog, every detail is required; blanks count.
  if (Empty(c.maker) || Empty(c.model) || Empty(c.modelNumber)) {
    return bad(Tr("--measure には --maker, --model, --model-number の三つが必要です",
                  "--measure needs all of --maker, --model and --model-number"));
  }
  if (parser.isSet(outputDir) && c.outputDir.empty()) {
    return bad(Tr("--output-dir のフォルダが空です", "empty --output-dir"));
  }
  c.action = CommandLine::Action::kMeasure;
  return c;
}

std::string HelpText() {
  std::string text;
  if (JapaneseMessages()) {
    text =
        "使い方: orvenda [オプション]\n"
        "サウンドカードのクロックの正確さを測定します。オプションなしではウィンドウを開きます。\n"
        "\n"
        "オプション:\n";
  } else {
    text =
        "Usage: orvenda [OPTION]...\n"
        "Measure how steadily the sound card keeps time. Without options, open the window.\n"
        "\n"
        "Options:\n";
  }
  for (const OptionHelp& o : kOptionHelp) {
    std::string line = "  ";
    line += o.names;
    if (line.size() < 24)
      line.resize(24, ' ');
    else
      line += "  ";
    text += line + Tr(o.japanese, o.english) + "\n";
  }
  text +=
      Tr("\n"
         "終了コード: 0 測定が最後までできた、1 引数の誤り、2 デバイスが見つからない・開けない・"
         "止まった、3 測定はできたがレポートを書けなかった。\n"
         "\n"
         "例:\n"
         "  orvenda --list-devices\n"
         "  orvenda --measure --maker A社 --model B --model-number C-1 --input-device "
         "plughw:CARD=Headset\n",
         "\n"
         "Exit status: 0 a whole measurement was made, 1 bad arguments, 2 a device is missing, "
         "cannot be opened or stopped, 3 measured but the report could not be written.\n"
         "\n"
         "Examples:\n"
         "  orvenda --list-devices\n"
         "  orvenda --measure --maker Acme --model B --model-number C-1 --input-device "
         "plughw:CARD=Headset\n");
  return text;
}

std::string VersionText() {
  return std::string("orvenda ") + ORVENDA_VERSION +
         "\nCopyright (C) 2026 Orvenda developers\n"
         "License MIT: this is free software; you are free to change and redistribute it.\n";
}

int ListDevices() {
  const std::vector<AlsaPcmHint> pcms = ListAlsaPcms();
  std::size_t width = 0;
  for (const AlsaPcmHint& p : pcms) width = std::max(width, p.name.size());
  for (const bool capture : {true, false}) {
    std::printf("%s\n", capture ? Tr("録音デバイス (--input-device NAME):",
                                     "Capture devices (--input-device NAME):")
                                : Tr("再生デバイス (--output-device NAME):",
                                     "Playback devices (--output-device NAME):"));
    for (const AlsaPcmHint& p : pcms) {
      if (capture ? !p.capture : !p.playback) continue;
      std::printf("  %-*s  %s\n", static_cast<int>(width), p.name.c_str(), p.description.c_str());
    }
  }
  return kExitDone;
}

namespace {

// Progress of a measurement on standard error: a bar on a terminal, plain
// lines (every 100 buffers) otherwise.
class TerminalProgress final : public MeasureObserver {
 public:
  TerminalProgress() : m_terminal(isatty(STDERR_FILENO) == 1) {}

  void Progress(Phase phase, long count) override {
    if (phase != m_phase || count == 0) EndLine();
    m_phase = phase;
    const char* name = Name(phase);
    if (phase == Phase::kExport) {
      std::fprintf(stderr, "%s\n", name);
      return;
    }
    if (m_terminal) {
      constexpr int kWidth = 40;
      const int filled = static_cast<int>(count * kWidth / 1001);
      std::fprintf(stderr, "\r%s [%s%s] %4ld/1001", name, std::string(filled, '#').c_str(),
                   std::string(kWidth - filled, '.').c_str(), count);
      m_open = true;
    } else if (count == 0 || count % 100 == 0 || count == 1001) {
      std::fprintf(stderr, "%s %ld/1001\n", name, count);
    }
    std::fflush(stderr);
  }

  void EndLine() {
    if (m_open) std::fputc('\n', stderr);
    m_open = false;
  }

 private:
  static const char* Name(Phase phase) {
    switch (phase) {
      case Phase::kRecording:
        return Tr("録音測定", "recording");
      case Phase::kPlayback:
        return Tr("再生測定", "playback");
      case Phase::kExport:
        break;
    }
    return Tr("レポートを書き出しています", "writing the report");
  }

  const bool m_terminal;
  Phase m_phase = Phase::kRecording;
  bool m_open = false;
};

std::string Lines(const CString& text) {
  std::string out;
  for (char ch : text.str()) {
    if (ch != '\r') out += ch;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The level of the verdict's first line ("レベル１０ ..."): its full-width
// digits; -1 if there is none.
int LevelOf(const CString& verdict) {
  const std::string& text = verdict.str();
  const std::string label = "レベル";
  if (text.compare(0, label.size(), label) != 0) return -1;
  int level = -1;
  for (std::size_t at = label.size(); at + 2 < text.size(); at += 3) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    const auto b1 = static_cast<unsigned char>(text[at + 1]);
    const auto b2 = static_cast<unsigned char>(text[at + 2]);
    if (b0 != 0xEF || b1 != 0xBC || b2 < 0x90 || b2 > 0x99) break;  // U+FF10..U+FF19
    level = (level < 0 ? 0 : level * 10) + (b2 - 0x90);
  }
  return level;
}

// A stored float as the report prints it ("%f"), so that the record and the
// report agree to the digit.
double Printed(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return std::strtod(text, nullptr);
}

QString Q(const CString& text) { return QString::fromStdString(text.str()); }

// A record of this command's own, from the window's figures.
void PrintOwnJson(const CMeasureDlg& dlg) {
  QJsonObject recording{{"intervals", static_cast<qint64>(dlg.m_nRecCount)},
                        {"totalMs", static_cast<qint64>(dlg.m_dwRecTotal)},
                        {"averageMs", Printed(dlg.m_fRecAverage)},
                        {"errorPercent", Printed(dlg.m_fRecError)},
                        {"jitterMs", Printed(dlg.m_fRecJitter)}};
  QJsonObject playback{{"intervals", static_cast<qint64>(dlg.m_nPlayCount)},
                       {"totalMs", static_cast<qint64>(dlg.m_dwPlayTotal)},
                       {"averageMs", Printed(dlg.m_fPlayAverage)},
                       {"errorPercent", Printed(dlg.m_fPlayError)}};
  QJsonArray verdict;
  for (const QString& line : Q(dlg.Verdict()).split("\r\n")) verdict.append(line);
  while (!verdict.isEmpty() && verdict.last().toString().isEmpty()) verdict.removeLast();
  const QJsonObject record{{"program", "Orvenda"},
                           {"version", ORVENDA_VERSION},
                           {"maker", Q(theApp.m_strMaker)},
                           {"model", Q(theApp.m_strModel)},
                           {"modelNumber", Q(theApp.m_strModelNumber)},
                           {"inputDevice", Q(dlg.m_strRecDevice)},
                           {"outputDevice", Q(dlg.m_strPlayDevice)},
                           {"recording", recording},
                           {"playback", playback},
                           {"level", LevelOf(dlg.Verdict())},
                           {"verdict", verdict},
                           {"report", Q(dlg.ReportPath())}};
  std::fputs(QJsonDocument(record).toJson(QJsonDocument::Indented).constData(), stdout);
}

// The run's record, as the export wrote it beside the report
// (docs/report-json.md); where it could not be written, the same figures
// in a record of this command's own.
void PrintJson(const CMeasureDlg& dlg) {
  std::ifstream record(SidePath(dlg.ReportPath(), ".json").str(), std::ios::binary);
  if (record) {
    std::cout << record.rdbuf();
    std::cout.flush();
    return;
  }
  PrintOwnJson(dlg);
}

void PrintSummary(const CMeasureDlg& dlg) {
  std::printf("録音: %ld 回, 合計 %lu ms, 平均 %g ms, 誤差 %g ％, ゆらぎ度(標準偏差) %g ms\n",
              dlg.m_nRecCount, static_cast<unsigned long>(dlg.m_dwRecTotal),
              static_cast<double>(dlg.m_fRecAverage), static_cast<double>(dlg.m_fRecError),
              static_cast<double>(dlg.m_fRecJitter));
  std::printf("再生: %ld 回, 合計 %lu ms, 平均 %g ms, 誤差 %g ％\n\n", dlg.m_nPlayCount,
              static_cast<unsigned long>(dlg.m_dwPlayTotal),
              static_cast<double>(dlg.m_fPlayAverage), static_cast<double>(dlg.m_fPlayError));
  std::printf("%s\n\nレポート: %s\n", Lines(dlg.Verdict()).c_str(), dlg.ReportPath().c_str());
}

// The chosen devices, each opened once to see that it can be: one that
// cannot is said on standard error, and counts as no device, so that the
// window shows its no-device text.
AlsaWaveBackend::Options ChosenDevices(const CommandLine& command) {
  AlsaWaveBackend::Options options;
  const auto choose = [&options](const std::string& name, bool capture) {
    if (name.empty()) return;
    (capture ? options.captureDevice : options.playbackDevice) = name;
    options.busyIsPresent = false;
    if (const int err = ProbeAlsaPcm(name, capture); err < 0) {
      std::fprintf(stderr, "orvenda: %s \"%s\": %s\n",
                   capture ? Tr("録音デバイスを開けません", "cannot open the capture device")
                           : Tr("再生デバイスを開けません", "cannot open the playback device"),
                   name.c_str(), AlsaErrorText(err).c_str());
    }
  };
  choose(command.inputDevice, true);
  choose(command.outputDevice, false);
  return options;
}

int Measure(const CommandLine& command, int& argc, char** argv) {
  std::string folder;
  if (!command.outputDir.empty()) {
    folder = Utf8(QDir(QString::fromStdString(command.outputDir)).absolutePath());
    if (!MakeFolders(folder) || !CanCreateFileIn(folder)) {
      std::fprintf(stderr, "orvenda: %s: %s\n",
                   Tr("このフォルダには書き込めません", "cannot write into the folder"),
                   folder.c_str());
      return kExitBadArguments;
    }
  }

  // The real main window, on a display nobody sees.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::unique_ptr<QApplication> app = MakeQtApplication(argc, argv);
  AlsaWaveBackend devices(ChosenDevices(command));
  ScopedWaveBackend installed(devices);
  AfxEnableControlContainer();

  theApp.m_strMaker = command.maker;
  theApp.m_strModel = command.model;
  theApp.m_strModelNumber = command.modelNumber;
  theApp.m_strReportFolder = folder;

  TerminalProgress progress;
  CMeasureDlg dlg(&progress);
  theApp.m_pMainWnd = &dlg;
  const INT_PTR outcome = dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  progress.EndLine();

  switch (outcome) {
    case CMeasureDlg::kWhole:
      if (command.json) {
        PrintJson(dlg);
      } else {
        PrintSummary(dlg);
      }
      return kExitDone;
    case CMeasureDlg::kNotWritten:
      return kExitNotWritten;
    case CMeasureDlg::kNoDevice:
      std::fprintf(stderr, "orvenda: %s\n  %s\n  %s\n", Tr("測定できません。", "cannot measure."),
                   dlg.m_strRecDevice.c_str(), dlg.m_strPlayDevice.c_str());
      return kExitDeviceFailed;
    default:
      std::fprintf(stderr, "orvenda: %s\n",
                   Tr("サウンドデバイスからデータが届かなくなりました。",
                      "the sound device stopped delivering buffers."));
      return kExitDeviceFailed;
  }
}

}  // namespace

int RunProgram(const CommandLine& command, int& argc, char** argv) {
  if (command.action == CommandLine::Action::kMeasure) return Measure(command, argc, argv);
  const std::unique_ptr<QApplication> app = MakeQtApplication(argc, argv);
  AlsaWaveBackend devices(ChosenDevices(command));
  ScopedWaveBackend installed(devices);
  return AfxWinMain(theApp);
}
