// orvenda --summarize [--csv] FILE...: a fleet's run records at a glance.
// Each file (or each .json file of a folder) is read and checked against
// the record's schema; one that is no record is named on standard error
// and skipped. The others go to standard output, one line each, the worst
// first: a table whose columns line up on a terminal (Japanese text takes
// two columns a character), or CSV with --csv.
//
// THREAD SAFETY: the main thread; needs no application object.
#pragma once

#include "app/command_line.h"

// The exit status: 0 when every file was a record, else 1.
int RunSummarize(const CommandLine& command);
