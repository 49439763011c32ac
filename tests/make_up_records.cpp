// Writes run records made up for a fleet (tests/made_up_records.h) into a
// folder, one .json file a PC, for the summary's command-line test.
//   make_up_records DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/made_up_records.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_up_records DIR\n");
    return 2;
  }
  const made_up::Machine fleet[] = {
      {"オルベンダ電機", "Desk Pro 7", "DP-7000", 0.01f, -0.02f, 0.4f, "20261224120001.txt"},
      {"Acme", "Book 13", "B13-2", 0.5f, 0.1f, 0.6f, "20261224120002.txt"},
      {"Acme", "Book 13", "B13-2", 1.2f, -1.4f, 15.0f, "20261224120003.txt"},
      {"富士山", "Tower, \"Pro\"", "T-1", 0.1f, 1.0f, 2.0f, "20261224120004.txt"},
  };
  for (const made_up::Machine& m : fleet) {
    std::string name = m.reportFile;
    name.replace(name.size() - 4, 4, ".json");
    std::ofstream(std::string(argv[1]) + "/" + name, std::ios::binary) << made_up::Record(m);
  }
  return 0;
}
