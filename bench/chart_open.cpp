// How long the window "タイミングの詳細" takes to open after a measurement:
// from the command to the window shown and painted whole, content made
// from the run included. The run is a recording and a playback on the
// simulated card (+500 ppm, 2 ms jitter, one 3 s stall) on the virtual
// clock, through the engines as the window runs them.
//   chart_open [OPENS]   (default 20; needs a display, or
//   QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/engine_messages.h"
#include "audio/measurement_timing.h"
#include "audio/wave_player.h"
#include "audio/wave_recorder.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/message_queue.h"
#include "platform/testing/wave_sim.h"
#include "platform/window/chart_window.h"
#include "platform/window/qt_application.h"
#include "ui/timing_details.h"

namespace {

using Steady = std::chrono::steady_clock;

// A window that only notes that a done message came.
class DoneFlag final : public MessageTarget {
 public:
  DoneFlag() { wnd.m_hWnd = RegisterWindow(this); }
  ~DoneFlag() override {
    UnregisterWindow(wnd.m_hWnd);
    wnd.m_hWnd = nullptr;
  }
  void QueuePosted(UINT message, WPARAM, LPARAM) override {
    if (message == UWM_RECORD_DONE || message == UWM_PLAY_DONE) done = true;
  }
  std::atomic<bool> done{false};
  CWnd wnd;
};

void Measure(MeasurementTiming& timing) {
  VirtualClock clock(1000);
  ScopedClock useClock(clock);
  SimulatedSoundCard card;
  ScopedWaveBackend useCard(card);
  card.SetTiming(SimDirection::kIn, {500, 2, 7, {{SimClockEvent::Kind::kStall, 5000, 3000}}});
  card.SetTiming(SimDirection::kOut, {500, 2, 9, {}});
  auto store = std::make_unique<MeasurementStore>();
  *store = MeasurementStore{};
  {
    DoneFlag flag;
    CWaveRecorder recorder;
    recorder.SetTiming(&timing.recording);
    recorder.Start(store.get(), &flag.wnd);
    clock.RunUntil([&] { return flag.done.load(); }, 60000);
    recorder.StopCapture();
  }
  timing.recording.count = store->count;
  {
    DoneFlag flag;
    CWavePlayer player;
    player.SetTiming(&timing.playback);
    player.Start(store.get(), &flag.wnd);
    clock.RunUntil([&] { return flag.done.load(); }, 60000);
    player.Stop();
  }
  timing.playback.count = store->count;
}

double OpenOnce(const MeasurementTiming& timing) {
  const auto start = Steady::now();
  ChartWindow window;
  window.Show(nullptr, TimingDetailsContent(timing));
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) w->repaint();  // every chart drawn, now
  }
  QApplication::processEvents();
  const double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
  window.Close();
  QApplication::processEvents();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  PrepareQtApplication(app);
  const int opens = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  auto timing = std::make_unique<MeasurementTiming>();
  *timing = MeasurementTiming{};
  Measure(*timing);

  const double first = OpenOnce(*timing);
  std::vector<double> later;
  for (int i = 0; i < opens; ++i) later.push_back(OpenOnce(*timing));
  std::sort(later.begin(), later.end());
  std::printf("platform %s: first open %.1f ms; then %d opens: median %.1f ms, max %.1f ms\n",
              QApplication::platformName().toUtf8().constData(), first, opens,
              later[later.size() / 2], later.back());
  return first <= 300 && later.back() <= 300 ? 0 : 1;
}
