/*
 * Reads run records into summary rows, sorts them and prints them as CSV or as an aligned table.
 * The names from the command line are expanded to files first; each file is then read whole and
 * parsed, and only those that pass both steps become rows. A failure costs one file, not the run:
 * it is named on standard error and remembered for the exit status. Printing waits until all rows
 * are known, since the sorting and the column widths depend on the full set.
 */
#include "app/summarize_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/record_summary.h"
#include "app/exit_status.h"
#include "app/terminal_text.h"
#include "app/user_language.h"

namespace {

namespace fs = std::filesystem;

// The files named: a folder stands for its .json files, in name order.
std::vector<std::string> RecordFiles(const std::vector<std::string>& named) {
  std::vector<std::string> files;
  for (const std::string& name : named) {
    std::error_code error;
    // With an error code this returns false for a missing path instead of throwing. The name is
    // then kept as a file, and ReadWhole reports it.
    if (!fs::is_directory(name, error)) {
      files.push_back(name);
      continue;
    }
    std::vector<std::string> inside;
    for (const fs::directory_entry& e : fs::directory_iterator(name, error)) {
      // The match is exact and one level deep: b.JSON and sub/a.json are passed over.
      if (e.path().extension() == ".json") inside.push_back(e.path().string());
    }
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  }
  return files;
}

// Returns false for a folder too, since opening one as a stream can succeed on Linux. That case
// does arise: a subfolder called old.json passes the extension test in RecordFiles.
bool ReadWhole(const std::string& path, std::string& text) {
  std::error_code error;
  if (fs::is_directory(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A text for one cell of the table: no control character breaks the line.
std::string Cell(std::string text) {
  for (char& c : text) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xE3 would be -29, count as less
    // than 0x20 and be blanked.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

// A fixed number of decimals, so 0.01234 with 3 gives 0.012. NaN is handled apart because printf
// may give it a sign. snprintf cuts an overlong value at 31 characters.
std::string Fixed(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The shortest text that reads back as the same number.
std::string Shortest(double value) {
  if (std::isnan(value)) return "nan";
  char text[32];
  // to_chars writes no terminating zero, so the string is built from the returned end. A double
  // needs at most 24 characters in this form, which fits the buffer.
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// Keeps a missing value apart from a zero: none is the empty string in the CSV and a dash in the
// table.
template <typename T, typename Show>
std::string Optional(const std::optional<T>& value, Show show, const char* none) {
  return value ? show(*value) : std::string(none);
}

// A field of CSV (RFC 4180): quoted when it holds a comma, a quote or a
// line end.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    // A quote inside the field is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void PrintCsv(const std::vector<RecordSummary>& rows) {
  std::printf(
      "file,maker,model,modelNumber,level,recordingErrorPercent,playbackErrorPercent,jitterMs,"
      "disturbances,latencyMs\n");
  for (const RecordSummary& r : rows) {
    // The order must match the header line above. Texts skip Cell here, because quoting keeps a
    // line break inside its field.
    const std::vector<std::string> fields = {
        r.file,
        r.maker,
        r.model,
        r.modelNumber,
        std::to_string(r.level),
        Shortest(r.recordingErrorPercent),
        Shortest(r.playbackErrorPercent),
        Optional(r.jitterMs, Shortest, ""),
        Optional(
            r.disturbances, [](int n) { return std::to_string(n); }, ""),
        Optional(r.latencyMs, Shortest, "")};
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + CsvField(fields[i]);
    std::printf("%s\n", line.c_str());
  }
}

void PrintTable(const std::vector<RecordSummary>& rows) {
  struct Column {
    const char* japanese;
    const char* english;
    bool number;  // right-aligned
  };
  // The cells pushed for each record below must follow this order, as widths and alignment are
  // looked up by index.
  const Column columns[] = {
      {"レベル", "Level", true},         {"録音誤差%", "Rec err %", true},
      {"再生誤差%", "Play err %", true}, {"ゆらぎms", "Jitter ms", true},
      {"乱れ", "Disturb.", true},        {"遅延ms", "Latency ms", true},
      {"メーカ", "Maker", false},        {"機種名", "Model", false},
      {"型番", "Number", false},         {"ファイル", "File", false},
  };
  constexpr std::size_t kColumns = std::size(columns);
  std::vector<std::vector<std::string>> table;
  std::vector<std::string> header;
  for (const Column& c : columns) header.push_back(Tr(c.japanese, c.english));
  // The header is an ordinary first row, so its titles count towards the widths.
  table.push_back(header);
  for (const RecordSummary& r : rows) {
    table.push_back({std::to_string(r.level), Fixed(r.recordingErrorPercent, 3),
                     Fixed(r.playbackErrorPercent, 3),
                     Optional(
                         r.jitterMs, [](double v) { return Fixed(v, 2); }, "-"),
                     Optional(
                         r.disturbances, [](int n) { return std::to_string(n); }, "-"),
                     Optional(
                         r.latencyMs, [](double v) { return Fixed(v, 1); }, "-"),
                     Cell(r.maker), Cell(r.model), Cell(r.modelNumber), Cell(r.file)});
  }
  // Widths are in terminal columns, not bytes. Each is the maximum over all rows, so the padding
  // computed below cannot be negative: under the title Level, 5 wide, the value 3 gets 4 spaces.
  int widths[kColumns] = {};
  for (const auto& row : table) {
    for (std::size_t i = 0; i < kColumns; ++i)
      widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  for (const auto& row : table) {
    std::string line;
    for (std::size_t i = 0; i < kColumns; ++i) {
      if (i) line += "  ";
      const int pad = widths[i] - DisplayWidth(row[i]);
      if (columns[i].number)
        line += std::string(static_cast<std::size_t>(pad), ' ') + row[i];
      else if (i + 1 < kColumns)
        line += PadToWidth(row[i], widths[i]);
      else
        line += row[i];
    }
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace

int RunSummarize(const CommandLine& command) {
  std::vector<RecordSummary> rows;
  bool allRead = true;
  for (const std::string& file : RecordFiles(command.files)) {
    std::string text;
    if (!ReadWhole(file, text)) {
      std::fprintf(stderr, "orvenda: %s: %s\n", file.c_str(),
                   Tr("読めません。飛ばします", "cannot be read; skipped"));
      allRead = false;
      continue;
    }
    const RecordReading reading = ReadRecordSummary(text, file);
    if (!reading.summary) {
      std::fprintf(stderr, "orvenda: %s: %s (%s)\n", file.c_str(),
                   Tr("記録ではありません。飛ばします", "not a run record; skipped"),
                   reading.errors.front().c_str());
      allRead = false;
      continue;
    }
    rows.push_back(*reading.summary);
  }
  SortWorstFirst(rows);
  if (command.csv) {
    PrintCsv(rows);
  } else {
    PrintTable(rows);
  }
  std::fflush(stdout);
  // One bad file among ten still prints nine rows but returns kExitBadArguments. A folder holding
  // no .json file is no failure: it adds no rows.
  return allRead ? kExitDone : kExitBadArguments;
}
