// What the real-time window tests share: the one Qt application of the test
// program, and an event loop that runs for a bounded stretch of real time.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "platform/window/cwinapp.h"
#include "platform/window/qt_application.h"

namespace pulse_test {

// The one application object of this test program, made on first use.
inline void EnsureApplication() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "orvenda_pulse_tests";
    static char* argv[] = {name, nullptr};
    auto* made = new QApplication(argc, argv);
    PrepareQtApplication(*made);
    AfxEnableControlContainer();
    // The windows ask the application object for their icons, as the
    // program's do; this test program does not link the program's own.
    if (!AfxGetApp()) new CWinApp;
    return made;
  }();
  (void)app;
}

// Runs the event loop until `done` holds or `limitMs` of real time pass.
inline bool RunEventsUntil(const std::function<bool()>& done, int limitMs) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  poll.start(10);
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

}  // namespace pulse_test
