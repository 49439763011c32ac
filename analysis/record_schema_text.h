// The text of docs/report-json.schema.json, as the build found it
// (analysis/record_schema_text.cpp.in).
#pragma once

extern const char kRecordSchemaText[];
