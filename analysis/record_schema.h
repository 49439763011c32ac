// The run record's schema (docs/report-json.schema.json), built into the
// program, and the check of a record against it.
//
// THREAD SAFETY: any thread; the schema is read once, on first use.
#pragma once

#include <string>
#include <vector>

// What is wrong with `text` as a run record: that it is no JSON, or each
// place where it breaks the schema ("recording/reported/errorPercent:
// ..."). Empty for a record.
std::vector<std::string> RecordSchemaErrors(const std::string& text);
