// Shows the window "タイミングの詳細" for a made-up run, to look at it (a
// screenshot at each scale, QT_SCALE_FACTOR=2), or draws it into a PNG.
//   timing_preview clean|stall|both [PICTURE.png]
// (stall: the recording stalls for 0.6 s; both: the playback too, 0.3 s)
#include <QApplication>
#include <cstdio>
#include <string>

#include "platform/window/chart_window.h"
#include "platform/window/qt_application.h"
#include "tests/made_up_runs.h"
#include "ui/timing_details.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  PrepareQtApplication(app);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "clean" && mode != "stall" && mode != "both") {
    std::fprintf(stderr, "usage: timing_preview clean|stall|both [PICTURE.png]\n");
    return 2;
  }
  const auto run = mode == "clean"   ? made_up::CleanRun()
                   : mode == "stall" ? made_up::StalledRun(600)
                                     : made_up::StalledRun(600, 300);
  const ChartContent content = TimingDetailsContent(*run);
  if (argc > 2) return ChartWindow::SavePng(content, argv[2]) ? 0 : 1;
  ChartWindow window;
  window.Show(nullptr, content);
  while (window.IsOpen()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return 0;
}
