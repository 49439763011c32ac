// CMeasureDlg: the main window driving itself through a whole measurement,
// for the command line (orvenda --measure). It is the real CMeterDlg, run
// modally on a display nobody sees: it presses the record button, the play
// button when the recording is done, and the export button when the
// playback is done, then ends. Everything between (engines, statistics,
// rating, report) is the window's own code.
//
// While it lives the desktop is its own (MeasureDesktop). Progress goes to
// an observer. The measurement counts as failed when a device is missing,
// or when the window gives a measurement up as failed (UWM_DEVICE_FAILED:
// an engine says its device failed, or the window's own watch found no
// buffer for kDeviceQuietMs, a device that would not open or went quiet).
//
// THREAD SAFETY: user-interface thread, like the window.
#pragma once

#include <memory>

#include "ui/meter_dlg.h"

// The driver's own message: the run ends without a measurement (no device).
inline constexpr UINT UWM_MEASURE_NO_DEVICE = WM_USER + 1101;

// The desktop of a measurement without a window: the shell opens nothing
// (no viewer, no mail), the export's question is answered No, and any
// other box (a report that could not be written) goes to standard error.
// Installed for the object's lifetime.
class MeasureDesktop {
 public:
  MeasureDesktop();
  ~MeasureDesktop();
  MeasureDesktop(const MeasureDesktop&) = delete;
  MeasureDesktop& operator=(const MeasureDesktop&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

class MeasureObserver {
 public:
  enum class Phase { kRecording, kPlayback, kExport };
  virtual ~MeasureObserver() = default;
  // `count` buffers of the phase so far, 1 to 1001 (0 at the phase's start).
  virtual void Progress(Phase phase, long count) = 0;
};

class CMeasureDlg : public CMeterDlg {
 public:
  // DoModal's results.
  enum Outcome {
    kWhole = 1,          // both measurements made and the report written
    kNoDevice = 2,       // an input or output device is missing
    kDeviceStopped = 3,  // a measurement started but its device failed or went quiet
    kNotWritten = 4,     // measured, but the report or a side file could not be written
  };
  CMeasureDlg(MeterSetup setup, MeasureObserver* observer);
  ~CMeasureDlg() override;

  // The level line and sentences of the verdict, then the machine details,
  // as the report holds them (CR LF lines).
  const CString& Verdict() const { return m_strVerdict; }
  // The report the export wrote; empty when it wrote none.
  const CString& ReportPath() const { return m_lastReport.path; }
  // The export wrote its side files (.json, .png) beside the report too.
  bool SideFilesWritten() const { return m_bSideFilesWritten; }
  // The characters the report holds as '?' (its code page lacks them).
  const std::string& ReplacedInReport() const { return m_lastReport.replaced; }
  // The measurement that stopped had had no buffer at all from its device
  // (kDeviceStopped only).
  bool DeviceSentNothing() const { return m_bDeviceSentNothing; }
  // The run's record, as the export writes it beside the report.
  RunRecord Record() const { return MakeRunRecord(ReportPath()); }

 protected:
  BOOL OnInitDialog() override;
  LRESULT OnMeasureProgress(WPARAM wParam, LPARAM lParam);
  LRESULT OnMeasureRecordDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnMeasurePlayDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnMeasureNoDevice(WPARAM wParam, LPARAM lParam);
  LRESULT OnMeasureDeviceFailed(WPARAM wParam, LPARAM lParam);
  // The command line says a disturbance in its own output.
  void ShowDisturbances() override {}

  DECLARE_MESSAGE_MAP()

 private:
  void Finish(Outcome outcome);

  MeasureDesktop m_desktop;  // for the window's whole life
  MeasureObserver* m_pObserver;
  MeasureObserver::Phase m_phase = MeasureObserver::Phase::kRecording;
  bool m_bDeviceSentNothing = false;
  bool m_bRunning = false;
};
