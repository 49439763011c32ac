// CMeterDlg: the main measurement window (template 102). It owns the
// measurement store, shows the sound devices, starts the recording and the
// playback measurement, follows their progress and shows the results; it
// offers the report export, the help page and the about box.
//
// The window moves forward: Ready (or No input) -> Recording -> Recorded
// (or Recorded without output) -> Playing -> Finished. A measurement whose
// device stops working goes back: Recording to Ready, Playing to Recorded
// (with the record button on as well). The
// engines reach it only by posting UWM_PROGRESS and their done messages.
//
// THREAD SAFETY: every handler runs on the user-interface thread. Engines
// post to m_hWnd from their own threads and touch nothing else of it but
// the store, as the hand-over of the done messages allows.
#pragma once

#include <optional>
#include <vector>

#include "analysis/disturbances.h"
#include "analysis/latency_run.h"
#include "analysis/report_file.h"
#include "analysis/report_json.h"
#include "analysis/run_diagnosis.h"
#include "audio/engine_messages.h"
#include "audio/measurement_store.h"
#include "audio/measurement_timing.h"
#include "platform/files/cstring.h"
#include "platform/kernel/clock.h"
#include "platform/window/cdialog.h"
#include "platform/window/chart_window.h"
#include "platform/window/controls.h"
#include "res/resource.h"
#include "ui/meter_setup.h"
#include "ui/progress_bar.h"

class CWaveRecorder;
class CWavePlayer;

// The side files of an export, beside the report.
inline constexpr char kRecordExtension[] = ".json";
inline constexpr char kPictureExtension[] = ".png";

// The window's own check of a running measurement, posted to itself about
// once a second of the installed clock.
inline constexpr UINT UWM_WATCH_CHECK = WM_USER + 1100;
// A running measurement whose device has sent nothing for this long is
// given up as one whose device failed.
inline constexpr DWORD kDeviceQuietMs = 5000;

class CMeterDlg : public CDialog {
 public:
  // `setup`: the machine details, the report folder and the addresses, as
  // the application knows them.
  explicit CMeterDlg(MeterSetup setup = {}, CWnd* pParent = nullptr);
  // Stops a running engine before the store and the window go away.
  ~CMeterDlg() override;

  enum { IDD = IDD_METER_DIALOG };
  MeasurementStore m_store;  // zeroed by OnInitDialog
  CButton m_btnExport;
  CButton m_btnPlay;
  CButton m_btnRecord;
  long m_nRecCount;     // recording: number of intervals
  float m_fRecAverage;  // recording: average period, ms
  DWORD m_dwRecTotal;   // recording: total time, ms
  CString m_strReport;  // the measurement listing
  long m_nPlayCount;    // playback: number of intervals
  DWORD m_dwPlayTotal;  // playback: total time, ms
  CProgressBar m_progress;
  float m_fRecError;        // recording: clock error, %
  float m_fPlayError;       // playback: clock error, %
  float m_fPlayAverage;     // playback: average period, ms
  CString m_strVerdict;     // the rating text
  CString m_strRecDevice;   // input device line
  CString m_strPlayDevice;  // output device line
  float m_fRecJitter;       // recording: jitter, ms
  // Beside the store: the microsecond times and the devices' own figures,
  // zeroed with it.
  MeasurementTiming m_timing;
  // What the machine did during the run and what its settings say: watched
  // from the record button to the playback's end.
  RunDiagnosis m_diagnosis;

  // What disturbed the finished measurement (analysis/disturbances.h):
  // found when the playback is done, empty before and for a clean run.
  const std::vector<Disturbance>& Disturbances() const { return m_disturbances; }

 protected:
  const MeterSetup m_setup;
  HICON m_hIcon;
  CWaveRecorder* m_pRecorder;
  CWavePlayer* m_pPlayer;
  BOOL m_bPlayDevice;  // output device 0 found and its capabilities read
  BOOL m_bRecorded;    // the recording has finished: the timing details can be shown
  BOOL m_bMeasuring;   // a recording or a playback runs
  ChartWindow m_timingWindow;
  WrittenReport m_lastReport;        // what this window's last export wrote
  bool m_bSideFilesWritten = false;  // the last export wrote its side files too
  // The latest latency measurement of this run of the window that ran to
  // its end, for the record; none before one has.
  std::optional<LatencyRun> m_latency;
  std::vector<Disturbance> m_disturbances;
  // The watch: the direction watched (kFailedRecording, kFailedPlayback), or
  // none; when its device last sent a buffer; the check due.
  bool m_bWatching = false;
  WPARAM m_watched = kFailedRecording;
  DWORD m_dwLastBuffer = 0;
  bool m_bBufferSeen = false;  // the watched measurement has had a buffer
  bool m_bCheckDue = false;
  Clock::TimerId m_check = 0;

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;  // the recording start; never ends the dialog

  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  LRESULT OnRecordDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnPlayDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
  LRESULT OnTrace(WPARAM wParam, LPARAM lParam);
  // UWM_DEVICE_FAILED: the engine has ended its measurement because its
  // device stopped working. Says so, and goes back to where the user can
  // measure again: recording on; playback on only while a whole recording
  // is kept.
  LRESULT OnDeviceFailed(WPARAM wParam, LPARAM lParam);
  // UWM_WATCH_CHECK: gives a measurement up whose device went quiet.
  LRESULT OnWatchCheck(WPARAM wParam, LPARAM lParam);
  void OnPlayStart();
  void OnExport();
  void OnHelpPage();
  // The window "タイミングの詳細" (system menu and Ctrl+T), modeless.
  void OnTimingDetails();
  // What the window "タイミングの詳細" shows: the two measurements and,
  // once the run has ended, the machine's panel.
  ChartContent TimingContent() const;
  // The dialog "往復遅延の測定" (system menu), modal; only while no
  // measurement runs, as its menu item says (AllowLatency).
  void OnLatency();
  void AllowLatency(bool allowed);
  // The run's record as the export writes it beside the report at
  // `reportPath` (docs/report-json.md), from what the window holds.
  RunRecord MakeRunRecord(const CString& reportPath) const;
  // Beside the report the export has just written (m_lastReport):
  // <name>.json and <name>.png. Returns what could not be written, one
  // text for each (the file and why); empty when both were.
  std::vector<CString> WriteRunRecords();

  // Copies the store's stamps beside the microsecond times of `timing`.
  void KeepStamps(DirectionTiming& timing) const;

  // Tells the user, after the rating, that the measurement was disturbed:
  // what happened and that the rating shows it, not the card's clock. A box
  // in the window; the command line's driver says it in its own output.
  virtual void ShowDisturbances();

  // The verdict on the two clock errors and the recording jitter, shown in
  // the verdict field; the member also gets the machine details.
  void RateQuality(float fRecError, float fPlayError);

  // The watch over a running measurement: started with it, told of each
  // buffer (OnProgress), ended with its done or failure message.
  void StartWatch(WPARAM direction);
  void ScheduleWatchCheck();
  void EndWatch();

  // Stop an engine and destroy it; one that does not stop in time is given
  // up and kept for the rest of the process, never destroyed.
  void StopRecorder();
  void StopPlayer();

  DECLARE_MESSAGE_MAP()
};
