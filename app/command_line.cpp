#include "app/command_line.h"

#include <QCommandLineParser>
#include <algorithm>
#include <vector>

#include "app/user_language.h"

namespace {

using Action = CommandLine::Action;

// One option: its names, where its value goes, and its help in both
// languages.
struct Option {
  const char* name;       // the long name, without "--"
  const char* shortName;  // one letter, or null
  const char* valueName;  // null for a switch
  std::string CommandLine::*value = nullptr;
  bool CommandLine::*flag = nullptr;  // a switch that is not an action's own
  const char* japanese = "";
  const char* english = "";
};

const Option kOptions[] = {
    {"input-device", nullptr, "NAME", &CommandLine::inputDevice, nullptr,
     "録音に使う ALSA のデバイス (既定: default)", "ALSA device to record from (default: default)"},
    {"output-device", nullptr, "NAME", &CommandLine::outputDevice, nullptr,
     "再生に使う ALSA のデバイス (既定: default)",
     "ALSA device to play back on (default: default)"},
    {"list-devices", nullptr, nullptr, nullptr, nullptr,
     "ALSA の録音デバイスと再生デバイスの名前と説明を表示する",
     "list the ALSA capture and playback devices: the name to pass and a description"},
    {"measure", nullptr, nullptr, nullptr, nullptr,
     "ウィンドウを開かずに録音測定と再生測定をし、レポートを書き出す",
     "measure without a window: record, play back, write the report"},
    {"maker", nullptr, "TEXT", &CommandLine::maker, nullptr, "パソコンメーカ (--measure では必須)",
     "PC maker (required with --measure)"},
    {"model", nullptr, "TEXT", &CommandLine::model, nullptr, "機種名 (--measure では必須)",
     "model name (required with --measure)"},
    {"model-number", nullptr, "TEXT", &CommandLine::modelNumber, nullptr,
     "モデル名(型番) (--measure では必須)", "model number (required with --measure)"},
    {"output-dir", nullptr, "DIR", &CommandLine::outputDir, nullptr,
     "レポートを書き出すフォルダ (既定: ウィンドウと同じ、プログラムのフォルダ、書けなければ "
     "ドキュメントの Orvenda)",
     "folder for the report (default: as the window does: the program's folder, else Orvenda "
     "in the documents folder)"},
    {"json", nullptr, nullptr, nullptr, &CommandLine::json,
     "結果の要約の代わりに、結果を JSON で標準出力に書く",
     "print the results as JSON on standard output instead of the summary"},
    {"help", "h", nullptr, nullptr, nullptr, "このヘルプを表示する", "show this help"},
    {"version", "v", nullptr, nullptr, nullptr, "バージョンを表示する", "show the version"},
};

// An action: the option that asks for it (none for the window), the other
// options it takes, and those of them it cannot do without (an empty value
// counts as none, as in the details dialog).
struct ActionRule {
  Action action;
  const char* option;
  std::vector<std::string> takes;
  std::vector<std::string> needs;
};

const std::vector<ActionRule>& ActionRules() {
  static const std::vector<ActionRule> rules = {
      {Action::kWindow, nullptr, {"input-device", "output-device"}, {}},
      {Action::kMeasure,
       "measure",
       {"input-device", "output-device", "maker", "model", "model-number", "output-dir", "json"},
       {"maker", "model", "model-number"}},
      {Action::kListDevices, "list-devices", {}, {}},
  };
  return rules;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Dashed(const std::string& name) { return "--" + name; }

// "--a", "--a and --b", "--a, --b and --c" (Japanese: "--a, --b, --c").
std::string ListOf(const std::vector<std::string>& names, const char* lastJoin) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) text += (i + 1 == names.size() && !JapaneseMessages()) ? lastJoin : ", ";
    text += Dashed(names[i]);
  }
  return text;
}

// The actions that take `name`, for the message that it needs one.
std::vector<std::string> ActionsTaking(const std::string& name) {
  std::vector<std::string> options;
  for (const ActionRule& rule : ActionRules()) {
    if (rule.option && Contains(rule.takes, name)) options.push_back(rule.option);
  }
  return options;
}

CommandLine Bad(std::string error) {
  CommandLine c;
  c.action = Action::kBad;
  c.error = std::move(error);
  return c;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  for (const Option& o : kOptions) {
    QStringList names;
    if (o.shortName) names << o.shortName;
    names << o.name;
    parser.addOption(o.valueName ? QCommandLineOption(names, "", o.valueName)
                                 : QCommandLineOption(names, ""));
  }
  if (!parser.parse(arguments)) return Bad(parser.errorText().toStdString());
  if (!parser.positionalArguments().isEmpty()) {
    return Bad(std::string(Tr("余分な引数です: ", "unexpected argument: ")) +
               parser.positionalArguments().first().toStdString());
  }
  // Help and version answer whatever else is asked.
  CommandLine c;
  if (parser.isSet("help")) {
    c.action = Action::kHelp;
    return c;
  }
  if (parser.isSet("version")) {
    c.action = Action::kVersion;
    return c;
  }

  // The action: the one whose option is given, the window when none is.
  const ActionRule* chosen = &ActionRules().front();
  for (const ActionRule& rule : ActionRules()) {
    if (!rule.option || !parser.isSet(rule.option)) continue;
    if (chosen->option) {
      return Bad(JapaneseMessages() ? Dashed(chosen->option) + " と " + Dashed(rule.option) +
                                          " は一緒には使えません"
                                    : Dashed(chosen->option) + " and " + Dashed(rule.option) +
                                          " cannot be used together");
    }
    chosen = &rule;
  }
  c.action = chosen->action;

  // Every other option given must be one the action takes.
  for (const Option& o : kOptions) {
    if (!parser.isSet(o.name) || (chosen->option && o.name == std::string(chosen->option))) {
      continue;
    }
    if (Contains(chosen->takes, o.name)) continue;
    if (chosen->option) {
      return Bad(JapaneseMessages()
                     ? Dashed(chosen->option) + " には " + Dashed(o.name) + " は使えません"
                     : Dashed(chosen->option) + " takes no " + Dashed(o.name));
    }
    const std::vector<std::string> with = ActionsTaking(o.name);
    return Bad(JapaneseMessages()
                   ? Dashed(o.name) + " は " + ListOf(with, " or ") + " と一緒に使います"
                   : Dashed(o.name) + " goes with " + ListOf(with, " or "));
  }

  for (const Option& o : kOptions) {
    if (o.value) c.*o.value = parser.value(o.name).toStdString();
    if (o.flag) c.*o.flag = parser.isSet(o.name);
  }
  std::vector<std::string> missing;
  for (const std::string& name : chosen->needs) {
    for (const Option& o : kOptions) {
      if (o.name == name && o.value && (c.*o.value).empty()) missing.push_back(name);
    }
  }
  if (!missing.empty()) {
    return Bad(JapaneseMessages()
                   ? Dashed(chosen->option) + " には " + ListOf(chosen->needs, "") + " が必要です"
                   : Dashed(chosen->option) + " needs all of " + ListOf(chosen->needs, " and "));
  }
  for (const Option& o : kOptions) {
    if (o.value && parser.isSet(o.name) && (c.*o.value).empty()) {
      return Bad(JapaneseMessages() ? Dashed(o.name) + " の値が空です"
                                    : "empty value for " + Dashed(o.name));
    }
  }
  return c;
}

std::string HelpText() {
  std::string text =
      Tr("使い方: orvenda [オプション]\n"
         "サウンドカードのクロックの正確さを測定します。オプションなしではウィンドウを開きます。\n"
         "\n"
         "オプション:\n",
         "Usage: orvenda [OPTION]...\n"
         "Measure how steadily the sound card keeps time. Without options, open the window.\n"
         "\n"
         "Options:\n");
  for (const Option& o : kOptions) {
    std::string line = "  ";
    if (o.shortName) line += std::string("-") + o.shortName + ", ";
    line += Dashed(o.name);
    if (o.valueName) line += std::string(" ") + o.valueName;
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
