// A main window on the simulated sound card and the virtual clock, with
// the beep, the shell and the message boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/kernel/clock.h"
#include "platform/kernel/ole_dispatch.h"
#include "platform/testing/beep_recording.h"
#include "platform/testing/message_box_scripted.h"
#include "platform/testing/shell_recording.h"
#include "platform/testing/wave_sim.h"
#include "tests/ui/ui_test_support.h"
#include "ui/meter_dlg.h"

namespace ui_test {

// The test's view of the window's protected parts.
class TestMeterDlg : public CMeterDlg {
 public:
  using CMeterDlg::CMeterDlg;
  using CMeterDlg::m_bPlayDevice;
  using CMeterDlg::m_hIcon;
  using CMeterDlg::TimingContent;
};

inline float ProgressProperty(CProgressBar& bar, DISPID id) {
  float value = -1.0f;
  bar.InvokeHelper(id, DISPATCH_PROPERTYGET, VT_R4, &value, nullptr);
  return value;
}
inline float ProgressValue(CProgressBar& bar) { return ProgressProperty(bar, 5); }

class MainWindowTest : public ::testing::Test {
 protected:
  // Runs the window modally; `body` runs once it is up, then the window is
  // cancelled unless the body ended it. Returns DoModal's result.
  INT_PTR Run(const std::function<void(TestMeterDlg&)>& body) {
    TestMeterDlg dlg(setup);
    return RunModal(dlg, [&] { body(dlg); });
  }

  // Moves virtual time on by steps, letting the window handle what the
  // engines posted, until `done` or `limitMs`.
  bool RunWindowUntil(const std::function<bool()>& done, DWORD limitMs) {
    for (DWORD t = 0; t < limitMs; t += 20) {
      ProcessEvents();
      if (done()) return true;
      clock.Advance(20);
    }
    ProcessEvents();
    return done();
  }

  static std::string Field(CWnd& dlg, int id) { return TextOf(dlg.GetDlgItem(id)); }
  static bool Enabled(CWnd& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled(); }

  // What the application hands the window; a test changes it before Run.
  MeterSetup setup{
      "オルベンダ電機",      "Desk Pro 7", "DP-7000", "", "https://help.orvenda.test/page",
      "support@orvenda.test"};

  VirtualClock clock{100000};
  ScopedClock scopedClock{clock};
  SimulatedSoundCard card;
  ScopedWaveBackend wave{card};
  ScriptedMessageBox boxes;
  RecordingShell shell;
  RecordingBeep beep;  // the tone holds the window on the virtual clock
};

}  // namespace ui_test
