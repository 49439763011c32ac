// What a measurement without a window prints on standard output: a summary
// for the reader, or the run's record (--json, docs/report-json.md).
//
// THREAD SAFETY: the main thread, after the driver's window has ended.
#pragma once

#include "app/measure_dlg.h"

// The two result rows, the verdict with the machine details, the report.
void PrintSummary(const CMeasureDlg& dlg);
// The run's record, as the export wrote it beside the report.
void PrintRecord(const CMeasureDlg& dlg);
