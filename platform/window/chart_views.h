// The parts of a chart panel (platform/window/chart_content.h) as Qt
// widgets: the line chart with its legend, the histogram, the table with
// the notes. Each chart keeps its ticks round and its labels apart at
// whatever size it is drawn: whenever its plot area changes it asks
// platform/window/chart_layout.h again with the widths of its own texts.
//
// THREAD SAFETY: user-interface thread only.
#pragma once

#include <QFont>
#include <QWidget>

#include "platform/window/chart_content.h"

namespace platform_internal {

// The dialogs' Gothic font at `points`.
QFont ChartFont(int points);

QWidget* LineChartView(const ChartPanel& panel);
QWidget* HistogramView(const ChartPanel& panel);
QWidget* FiguresView(const ChartPanel& panel);

}  // namespace platform_internal
