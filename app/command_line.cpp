/*
 * Turns the program's arguments into a CommandLine and writes the help and version texts. Two
 * tables drive it: kOptions gives the names of an option, the member it fills and its help, and
 * ActionRules says which options an action takes and needs. ParseCommandLine lets Qt split the
 * arguments, picks the action, refuses what its rule does not allow, and only then fills the
 * members and looks for empty values. A refusal goes back as a kBad CommandLine with a message;
 * nothing here prints or exits. HelpText reads the same kOptions, so an option added there shows
 * up in the help too.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <algorithm>
#include <optional>
#include <vector>

#include "app/exit_status.h"
#include "app/terminal_text.h"
#include "app/user_language.h"

namespace {

using Action = CommandLine::Action;

// One option: its names, where its value goes, and its help in both
// languages.
struct Option {
  const char* name;       // the long name, without "--"
  const char* shortName;  // one letter, or null
  const char* valueName;  // null for a switch
  // The CommandLine member that receives the value; null for switches and also for --summarize,
  // whose files are read as positional arguments.
  std::string CommandLine::*value = nullptr;
  bool CommandLine::*flag = nullptr;  // a switch that is not an action's own
  const char* japanese = "";
  const char* english = "";
};

// The order here is the order of the help and of the checks in ParseCommandLine, so it decides
// which of several mistakes is reported. An action's switch has neither value nor flag: it is
// found by name through ActionRules.
const Option kOptions[] = {
    {"input-device", nullptr, "NAME", &CommandLine::inputDevice, nullptr,
     "録音に使うデバイス (--list-devices の名前。既定: 既定のデバイス)",
     "device to record from, by a name --list-devices shows (default: the default device)"},
    {"output-device", nullptr, "NAME", &CommandLine::outputDevice, nullptr,
     "再生に使うデバイス (--list-devices の名前。既定: 既定のデバイス)",
     "device to play back on, by a name --list-devices shows (default: the default device)"},
    {"list-devices", nullptr, nullptr, nullptr, nullptr,
     "録音デバイスと再生デバイスを、指定する名前と説明で一覧にする (サウンドサーバーのもの、"
     "なければ ALSA のもの)",
     "list the capture and playback devices (the sound server's, else ALSA's): the name to "
     "pass and a description"},
    {"measure", nullptr, nullptr, nullptr, nullptr,
     "ウィンドウを開かずに測定して、レポートを書き出し、結果を表示する",
     "measure without a window: record, play back, write the report and show the results"},
    {"latency", nullptr, nullptr, nullptr, nullptr,
     "ウィンドウを開かずに往復遅延 (出力した音が入力に戻るまでの時間) を測定する。スピーカーの"
     "音量を上げるか、出力と入力をループケーブルでつないでおく",
     "measure the round-trip latency without a window: the time sound takes from the output "
     "back to the input (turn the speaker up, or connect a loop cable)"},
    {"maker", nullptr, "TEXT", &CommandLine::maker, nullptr, "パソコンメーカ (--measure では必須)",
     "PC maker (required with --measure)"},
    {"model", nullptr, "TEXT", &CommandLine::model, nullptr, "機種名 (--measure では必須)",
     "model name (required with --measure)"},
    {"model-number", nullptr, "TEXT", &CommandLine::modelNumber, nullptr,
     "モデル名(型番) (--measure では必須)", "model number (required with --measure)"},
    {"output-dir", nullptr, "DIR", &CommandLine::outputDir, nullptr,
     "レポートを書き出すフォルダ。既定はウィンドウと同じで、プログラムのフォルダか、"
     "書けなければドキュメントフォルダの Orvenda",
     "folder for the report; by default the window's: the program's folder, or Orvenda in the "
     "documents folder where the program's cannot be written"},
    {"json", nullptr, nullptr, nullptr, &CommandLine::json,
     "要約の代わりに、結果を JSON で標準出力に書く (--measure、--latency)",
     "print the results as JSON on standard output instead of the summary (--measure, "
     "--latency)"},
    {"summarize", nullptr, "FILE...", nullptr, nullptr,
     "記録 (.json、フォルダならその中の .json) を読み、一台一行で悪い順に表にする",
     "read run records (.json; a folder: the .json files in it) and show one line per "
     "record, the worst first"},
    {"csv", nullptr, nullptr, nullptr, &CommandLine::csv, "--summarize の表を CSV で書く",
     "write --summarize's table as CSV"},
    {"help", "h", nullptr, nullptr, nullptr, "このヘルプを表示する", "show this help"},
    {"version", "v", nullptr, nullptr, nullptr, "バージョンを表示する", "show the version"},
};

// The exit statuses, as the help explains them.
struct StatusHelp {
  int status;
  const char* japanese;
  const char* english;
};

const StatusHelp kStatuses[] = {
    {kExitDone, "測定が最後まで乱れなくできた (ヘルプ、バージョン、デバイスの一覧も)",
     "a whole, undisturbed measurement was made (and help, the version, the device list)"},
    {kExitBadArguments,
     "コマンドラインの誤り、または --summarize で記録でないファイルがあった (ほかの記録は表に"
     "する)",
     "bad arguments, or a file --summarize could not read (the others are still shown)"},
    {kExitDeviceFailed, "デバイスが見つからない、開けない、または測定中に止まった",
     "a device is missing, cannot be opened, or stopped during the measurement"},
    {kExitNotWritten,
     "測定はできたが、レポートまたは付属のファイル (.json, .png) を書き出せなかった (結果は表示"
     "する)",
     "measured, but the report or a file beside it (.json, .png) could not be written (the "
     "results are still printed)"},
    {kExitDisturbed,
     "測定はできたが、乱れがあったか途中で打ち切られた (評価がサウンドカードのクロックを表して"
     "いないので、測定し直す)、または往復遅延の測定で音が途切れすぎて、数値を出せなかった",
     "measured, but with no result to go by: disturbed or cut short (the rating does not show "
     "the sound card's clock: measure again), or the latency measurement lost its sound too "
     "often (no number is given)"},
    {kExitNoDisplay, "ウィンドウを表示するディスプレイがない", "no display to show the window on"},
    {kExitNoEcho, "往復遅延の測定でエコーが見つからなかった (数値は出さず、試すことを表示する)",
     "the latency measurement found no echo (no number is given; what to try is said)"},
};

// The help's lines are at most this wide; an option's text starts at the
// second column.
constexpr int kHelpWidth = 80;
constexpr int kHelpColumn = 24;

// `text` wrapped into the help's second column, after `first` (the first
// column, padded).
std::string Column(const std::string& first, const char* text, int column = kHelpColumn) {
  std::string out;
  // The first column needs two spaces after it to share a line with the text. "  --output-device
  // NAME" is 22 wide, and 22 + 2 just fits in 24; one column more would put it on a line of its
  // own.
  std::string lead = DisplayWidth(first) + 2 <= column ? PadToWidth(first, column) : first + "\n";
  // A closing newline marks the too-wide case, since a padded lead ends in spaces; the text then
  // starts on the next line, indented to the column.
  if (lead.back() == '\n') {
    out += lead;
    lead = std::string(static_cast<std::size_t>(column), ' ');
  }
  // With the default column the text gets 80 - 24 = 56 columns; the exit statuses pass 6 and get
  // 74.
  for (const std::string& line : WrapText(text, kHelpWidth - column)) {
    out += lead + line + "\n";
    lead = std::string(static_cast<std::size_t>(column), ' ');
  }
  return out;
}

// An action: the option that asks for it (none for the window), the other
// options it takes, and those of them it cannot do without (an empty value
// counts as none, as in the details dialog).
struct ActionRule {
  Action action;
  const char* option;
  std::vector<std::string> takes;
  std::vector<std::string> needs;
  bool files = false;  // takes one or more files after the options
};

// The window's rule must stay first and keep its null option: ParseCommandLine starts from front()
// and reads a null option as "no action chosen yet". Help and version have no rule because they
// are answered before the rules are consulted.
const std::vector<ActionRule>& ActionRules() {
  // Built once and kept for the life of the program, so the pointer ParseCommandLine holds into it
  // stays valid.
  static const std::vector<ActionRule> rules = {
      {Action::kWindow, nullptr, {"input-device", "output-device"}, {}},
      {Action::kMeasure,
       "measure",
       {"input-device", "output-device", "maker", "model", "model-number", "output-dir", "json"},
       {"maker", "model", "model-number"}},
      {Action::kLatency, "latency", {"input-device", "output-device", "json"}, {}},
      {Action::kSummarize, "summarize", {"csv"}, {}, true},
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
    // Only the English text uses lastJoin, and only before the last of two or more names; Japanese
    // puts a comma there as well.
    if (i) text += (i + 1 == names.size() && !JapaneseMessages()) ? lastJoin : ", ";
    text += Dashed(names[i]);
  }
  return text;
}

// The actions that take `name`, for the message that it needs one.
std::vector<std::string> ActionsTaking(const std::string& name) {
  std::vector<std::string> options;
  for (const ActionRule& rule : ActionRules()) {
    // The window's rule has no option to name, so it is passed over. For "json" the result is
    // measure and latency, for "csv" only summarize.
    if (rule.option && Contains(rule.takes, name)) options.push_back(rule.option);
  }
  return options;
}

// What an option's value names, for the message that it is empty.
std::string ValueWord(const Option& o, bool japanese) {
  const std::string kind = o.valueName ? o.valueName : "";
  if (kind == "DIR") return japanese ? "フォルダ名" : "folder name";
  if (kind == "NAME") return japanese ? "デバイス名" : "device name";
  return japanese ? "値" : "value";
}

// The members other than action and error keep their defaults, so a refused command line carries
// none of the options already read.
CommandLine Bad(std::string error) {
  CommandLine c;
  c.action = Action::kBad;
  c.error = std::move(error);
  return c;
}

// Qt's parse error in the user's language: its own English, or the same in
// Japanese (Qt's translations need an application object, which does not
// exist yet).
std::string ParseError(const QString& qt) {
  if (!JapaneseMessages()) return qt.toStdString();
  // Gives the part of Qt's message that the pattern captures, or nothing when the message is of
  // another kind, so the patterns below can be tried in turn.
  const auto quoted = [&qt](const char* english) -> std::optional<std::string> {
    const QRegularExpressionMatch m = QRegularExpression(QString::fromUtf8(english)).match(qt);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toStdString();
  };
  // Covers both the singular form with a quoted name and the plural form with a colon and a list.
  // The lazy group leaves a closing quote to the optional one after it, so the name comes out
  // without quotes.
  if (auto name = quoted("^Unknown options?:? '?(.*?)'?\\.$")) {
    return "不明なオプションです: " + *name;
  }
  if (auto name = quoted("^Missing value after '(.*)'\\.$")) return *name + " の後に値がありません";
  if (auto name = quoted("^Unexpected value after '(.*)'\\.$")) {
    return *name + " は値をとりません";
  }
  // A message that fits none of the patterns is passed on in Qt's English rather than lost.
  return qt.toStdString();
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  for (const Option& o : kOptions) {
    QStringList names;
    if (o.shortName) names << o.shortName;
    names << o.name;
    // A value name is what makes Qt expect a value. The test is on o.value, not o.valueName, so
    // --summarize stays a switch although the help shows FILE... after it.
    parser.addOption(o.value ? QCommandLineOption(names, "", o.valueName)
                             : QCommandLineOption(names, ""));
  }
  // parse() only reports a failure, where process() would print it and end the program. This comes
  // before the help check, so --help beside an unknown option still gives the error.
  if (!parser.parse(arguments)) return Bad(ParseError(parser.errorText()));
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
  // Goes through the whole table instead of stopping at the first match, so that a second action
  // is noticed. The message names the two in table order: --latency --measure is also answered
  // with "--measure and --latency cannot be used together".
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
  // Files only where the action reads them, and there at least one.
  const QStringList positional = parser.positionalArguments();
  // Past these two checks, positional arguments exist exactly when the action reads files, so the
  // copy below needs no condition.
  if (!chosen->files && !positional.isEmpty()) {
    return Bad(std::string(Tr("余分な引数です: ", "unexpected argument: ")) +
               positional.first().toStdString());
  }
  if (chosen->files && positional.isEmpty()) {
    return Bad(JapaneseMessages() ? Dashed(chosen->option) + " には記録のファイルが必要です"
                                  : Dashed(chosen->option) + " needs at least one record file");
  }
  for (const QString& file : positional) c.files.push_back(file.toStdString());

  // Every other option given must be one the action takes.
  for (const Option& o : kOptions) {
    // The action's own option is not in its takes list and has to be skipped here. Other actions'
    // options cannot be set any more, since the loop above refused them.
    if (!parser.isSet(o.name) || (chosen->option && o.name == std::string(chosen->option))) {
      continue;
    }
    if (Contains(chosen->takes, o.name)) continue;
    if (chosen->option) {
      return Bad(JapaneseMessages()
                     ? Dashed(chosen->option) + " には " + Dashed(o.name) + " は使えません"
                     : Dashed(chosen->option) + " takes no " + Dashed(o.name));
    }
    // Reached only for the window, which has no option to name, so the message says where the
    // option belongs: --json alone gives "--json goes with --measure or --latency".
    const std::vector<std::string> with = ActionsTaking(o.name);
    return Bad(JapaneseMessages()
                   ? Dashed(o.name) + " は " + ListOf(with, " or ") + " と一緒に使います"
                   : Dashed(o.name) + " goes with " + ListOf(with, " or "));
  }

  for (const Option& o : kOptions) {
    // An option that was not given yields an empty string, the same as one given an empty value;
    // the checks below tell them apart with isSet where it matters. For a repeated option Qt
    // returns the last value.
    if (o.value) c.*o.value = parser.value(o.name).toStdString();
    if (o.flag) c.*o.flag = parser.isSet(o.name);
  }
  std::vector<std::string> missing;
  // Finds the member behind each needed name through kOptions. Both a missing --maker and --maker
  // "" end up here as missing.
  for (const std::string& name : chosen->needs) {
    for (const Option& o : kOptions) {
      if (o.name == name && o.value && (c.*o.value).empty()) missing.push_back(name);
    }
  }
  if (!missing.empty()) {
    // Lists everything the action needs, not just what is missing; the collected names only decide
    // whether to refuse.
    return Bad(JapaneseMessages()
                   ? Dashed(chosen->option) + " には " + ListOf(chosen->needs, "") + " が必要です"
                   : Dashed(chosen->option) + " needs all of " + ListOf(chosen->needs, " and "));
  }
  // Must follow the check of the needed options, which has already answered for their empty
  // values. What is left are optional ones, such as --output-dir "", which gives "empty folder
  // name for --output-dir" instead of quietly using the default.
  for (const Option& o : kOptions) {
    if (o.value && parser.isSet(o.name) && (c.*o.value).empty()) {
      return Bad(JapaneseMessages() ? Dashed(o.name) + " の" + ValueWord(o, true) + "が空です"
                                    : "empty " + ValueWord(o, false) + " for " + Dashed(o.name));
    }
  }
  return c;
}

std::string HelpText() {
  std::string text = Tr("使い方: orvenda [オプション]...\n", "Usage: orvenda [OPTION]...\n");
  text +=
      Tr("サウンドカードのクロックの正確さを測定します。\n"
         "オプションなしではウィンドウを開きます。\n",
         "Measure how steadily the sound card keeps time.\n"
         "Without options, open the window.\n");
  text += Tr("\nオプション:\n", "\nOptions:\n");
  for (const Option& o : kOptions) {
    // Builds the first column, for example "  -h, --help" or "  --output-dir DIR"; its width
    // decides in Column whether the text starts on the same line.
    std::string names = "  ";
    if (o.shortName) names += std::string("-") + o.shortName + ", ";
    names += Dashed(o.name);
    if (o.valueName) names += std::string(" ") + o.valueName;
    text += Column(names, Tr(o.japanese, o.english));
  }
  text += Tr("\n終了コード:\n", "\nExit status:\n");
  for (const StatusHelp& s : kStatuses) {
    // "  0" is 3 wide, and 3 + 2 fits in a column of 6, so the explanation starts beside the
    // number.
    text += Column("  " + std::to_string(s.status), Tr(s.japanese, s.english), 6);
  }
  text += Tr("\n例:\n", "\nExamples:\n");
  text += "  orvenda --list-devices\n";
  text += Tr("  orvenda --measure --maker A社 --model B --model-number C-1 \\\n",
             "  orvenda --measure --maker Acme --model B --model-number C-1 \\\n");
  text += "      --input-device plughw:CARD=Headset\n";
  text += "  orvenda --latency --json\n";
  text += Tr("  orvenda --summarize --csv 記録/*.json > 一覧.csv\n",
             "  orvenda --summarize --csv records/*.json > fleet.csv\n");
  return text;
}

std::string VersionText() {
  return std::string("orvenda ") + ORVENDA_VERSION +
         "\nCopyright (C) 2026 Orvenda developers\n"
         "License MIT: this is free software; you are free to change and redistribute it.\n";
}
