#include "ui/meter_dlg.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "analysis/timing_statistics.h"
#include "audio/engine_messages.h"
#include "audio/wave_player.h"
#include "audio/wave_recorder.h"
#include "platform/files/shell.h"
#include "platform/kernel/message_box.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/mm_timer.h"
#include "platform/sound/beep.h"
#include "platform/sound/wave_api.h"
#include "platform/window/cdc.h"
#include "platform/window/cmenu.h"
#include "platform/window/cwinapp.h"
#include "platform/window/ddx.h"
#include "platform/window/window_shortcut.h"
#include "ui/about_dlg.h"
#include "ui/latency_dlg.h"
#include "ui/system_details.h"
#include "ui/timing_details.h"

namespace {

constexpr float kProgressEnd = 1001.0f;
constexpr char kNoDevice[] = "サウンドデバイスが見つからないため、測定できません";
constexpr char kDeviceFailed[] = "サウンドデバイスが応答しなくなったため、測定を中止しました。";
constexpr char kDeviceQuiet[] =
    "サウンドデバイスからデータが届かなくなったため、測定を中止しました。\n"
    "サウンドサーバやデバイスが止まっていないか確かめてから、もう一度測定してください。";
constexpr char kDeviceSilent[] =
    "サウンドデバイスからデータが届かないため、測定を中止しました。\n"
    "サウンドサーバやデバイスが止まっていないか確かめてから、もう一度測定してください。";

// Engines that did not stop in time: their threads still run in them, so
// they live on, unreachable from the window, until the process ends.
std::vector<CWnd*>& GivenUpEngines() {
  static std::vector<CWnd*> engines;
  return engines;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMeterDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_MESSAGE(UWM_RECORD_DONE, OnRecordDone)
ON_MESSAGE(UWM_PLAY_DONE, OnPlayDone)
ON_MESSAGE(UWM_PROGRESS, OnProgress)
ON_MESSAGE(UWM_TRACE, OnTrace)
ON_MESSAGE(UWM_DEVICE_FAILED, OnDeviceFailed)
ON_MESSAGE(UWM_WATCH_CHECK, OnWatchCheck)
ON_BN_CLICKED(IDC_PLAY_START, OnPlayStart)
ON_BN_CLICKED(IDC_EXPORT, OnExport)
ON_BN_CLICKED(IDC_HELP_PAGE, OnHelpPage)
END_MESSAGE_MAP()

CMeterDlg::CMeterDlg(MeterSetup setup, CWnd* pParent)
    : CDialog(CMeterDlg::IDD, pParent), m_setup(std::move(setup)) {
  m_nRecCount = 0;
  m_fRecAverage = 0.0f;
  m_dwRecTotal = 0;
  m_strReport = "";
  m_nPlayCount = 0;
  m_dwPlayTotal = 0;
  m_fRecError = 0.0f;
  m_fPlayError = 0.0f;
  m_fPlayAverage = 0.0f;
  m_strVerdict = "";
  m_strRecDevice = "";
  m_strPlayDevice = "";
  m_fRecJitter = 0.0f;
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
  m_pRecorder = nullptr;
  m_pPlayer = nullptr;
  m_bPlayDevice = FALSE;
  m_bRecorded = FALSE;
  m_bMeasuring = FALSE;
}

CMeterDlg::~CMeterDlg() {
  EndWatch();
  StopRecorder();
  StopPlayer();
}

void CMeterDlg::StartWatch(WPARAM direction) {
  EndWatch();
  m_bWatching = true;
  m_watched = direction;
  m_dwLastBuffer = timeGetTime();
  m_bBufferSeen = false;
  ScheduleWatchCheck();
}

void CMeterDlg::ScheduleWatchCheck() {
  const HWND window = m_hWnd;
  m_check = CurrentClock().Schedule(timeGetTime() + 1000,
                                    [window] { ::PostMessage(window, UWM_WATCH_CHECK, 0, 0); });
  m_bCheckDue = true;
}

void CMeterDlg::EndWatch() {
  m_bWatching = false;
  if (m_bCheckDue) CurrentClock().Cancel(m_check);
  m_bCheckDue = false;
}

LRESULT CMeterDlg::OnWatchCheck(WPARAM, LPARAM) {
  m_bCheckDue = false;
  if (!m_bWatching) return 0;
  if (timeGetTime() - m_dwLastBuffer >= kDeviceQuietMs) {
    // As a device that failed: the engine is stopped and the user told.
    m_bWatching = false;
    PostMessage(UWM_DEVICE_FAILED, m_watched, m_bBufferSeen ? kFailedQuiet : kFailedSilent);
    return 0;
  }
  ScheduleWatchCheck();
  return 0;
}

void CMeterDlg::StopRecorder() {
  // The capture thread closes its device, then ends: after that nothing
  // writes into m_store or posts to this window. Given up, it has let go of
  // both.
  if (!m_pRecorder) return;
  if (m_pRecorder->StopCapture()) {
    delete m_pRecorder;
  } else {
    GivenUpEngines().push_back(m_pRecorder);
  }
  m_pRecorder = nullptr;
}

void CMeterDlg::StopPlayer() {
  // The pacing thread ends, the player thread closes its device and ends:
  // after that nothing writes into m_store or posts to this window. Given
  // up, the player has let go of both.
  if (!m_pPlayer) return;
  if (m_pPlayer->Stop()) {
    delete m_pPlayer;
  } else {
    GivenUpEngines().push_back(m_pPlayer);
  }
  m_pPlayer = nullptr;
}

void CMeterDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_EXPORT, m_btnExport);
  DDX_Control(pDX, IDC_PLAY_START, m_btnPlay);
  DDX_Control(pDX, IDOK, m_btnRecord);
  DDX_Text(pDX, IDC_REC_COUNT, m_nRecCount);
  DDX_Text(pDX, IDC_REC_AVERAGE, m_fRecAverage);
  DDX_Text(pDX, IDC_REC_TOTAL, m_dwRecTotal);
  DDX_Text(pDX, IDC_REPORT, m_strReport);
  DDX_Text(pDX, IDC_PLAY_COUNT, m_nPlayCount);
  DDX_Text(pDX, IDC_PLAY_TOTAL, m_dwPlayTotal);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
  DDX_Text(pDX, IDC_REC_ERROR, m_fRecError);
  DDX_Text(pDX, IDC_PLAY_ERROR, m_fPlayError);
  DDX_Text(pDX, IDC_PLAY_AVERAGE, m_fPlayAverage);
  DDX_Text(pDX, IDC_VERDICT, m_strVerdict);
  DDX_Text(pDX, IDC_REC_DEVICE, m_strRecDevice);
  DDX_Text(pDX, IDC_PLAY_DEVICE, m_strPlayDevice);
  DDX_Text(pDX, IDC_REC_JITTER, m_fRecJitter);
}

BOOL CMeterDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  HICON hClassIcon = AfxGetApp()->LoadIcon(IDI_CLASSICON);
  SetClassLong(m_hWnd, GCL_HICON, reinterpret_cast<LONG_PTR>(hClassIcon));
  Invalidate(TRUE);
  UpdateWindow();

  CMenu* pSysMenu = GetSystemMenu(FALSE);
  if (pSysMenu != nullptr) {
    CString strAboutMenu;
    strAboutMenu.LoadString(IDS_ABOUTBOX);
    if (!strAboutMenu.IsEmpty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
    }
    // Under it, the timing details: on once a recording has finished.
    CString strTimingMenu;
    strTimingMenu.LoadString(IDS_TIMINGDETAILS);
    pSysMenu->AppendMenu(MF_STRING | MF_GRAYED, IDM_TIMINGDETAILS, strTimingMenu);
    // Beside it, the latency measurement: on while no measurement runs.
    CString strLatencyMenu;
    strLatencyMenu.LoadString(IDS_LATENCY);
    pSysMenu->AppendMenu(MF_STRING, IDM_LATENCY, strLatencyMenu);
  }
  AddWindowShortcut(m_hWnd, "Ctrl+T", WM_SYSCOMMAND, IDM_TIMINGDETAILS);

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  std::memset(&m_store, 0, sizeof m_store);
  m_timing = MeasurementTiming{};
  m_bPlayDevice = FALSE;

  m_btnRecord.EnableWindow(TRUE);
  m_btnPlay.EnableWindow(FALSE);
  m_btnExport.EnableWindow(FALSE);

  m_progress.SetMin(0);
  m_progress.SetMax(kProgressEnd);

  const UINT nInDevs = waveInGetNumDevs();
  const UINT nOutDevs = waveOutGetNumDevs();

  if (nInDevs == 0) {
    m_btnRecord.EnableWindow(FALSE);
    m_strRecDevice = kNoDevice;
  } else {
    WAVEINCAPS caps{};
    if (waveInGetDevCaps(0, &caps, sizeof caps) == MMSYSERR_NOERROR) {
      caps.szPname[sizeof caps.szPname - 1] = '\0';  // whatever the driver left there
      std::snprintf(m_timing.inputName, sizeof m_timing.inputName, "%s", caps.szPname);
      m_strRecDevice.Format("DEVICE NAME : %s (%d.%d)", caps.szPname, HIBYTE(caps.vDriverVersion),
                            LOBYTE(caps.vDriverVersion));
    }
  }

  if (nOutDevs == 0) {
    m_strPlayDevice = kNoDevice;
  } else {
    WAVEOUTCAPS caps{};
    if (waveOutGetDevCaps(0, &caps, sizeof caps) == MMSYSERR_NOERROR) {
      caps.szPname[sizeof caps.szPname - 1] = '\0';
      std::snprintf(m_timing.outputName, sizeof m_timing.outputName, "%s", caps.szPname);
      m_strPlayDevice.Format("DEVICE NAME : %s (%d.%d)", caps.szPname, HIBYTE(caps.vDriverVersion),
                             LOBYTE(caps.vDriverVersion));
      m_bPlayDevice = TRUE;
    }
  }

  UpdateData(FALSE);
  return TRUE;
}

void CMeterDlg::OnOK() {
  // Only after a failed measurement can the recording start again: the new
  // one replaces the results of a whole recording before it.
  StopRecorder();
  if (m_nRecCount != 0) {
    m_nRecCount = 0;
    m_fRecAverage = 0.0f;
    m_dwRecTotal = 0;
    m_fRecError = 0.0f;
    m_fRecJitter = 0.0f;
    m_strReport = "";
    UpdateData(FALSE);
  }
  m_progress.SetValue(0);

  m_diagnosis.Begin();
  // The timing details are a finished recording's: the one before is gone,
  // and the new one is the capture thread's until its done message.
  m_bRecorded = FALSE;
  if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
    pSysMenu->EnableMenuItem(IDM_TIMINGDETAILS, MF_BYCOMMAND | MF_GRAYED);
  }
  m_timingWindow.Close();
  m_timing.recording = DirectionTiming{};
  m_disturbances.clear();
  m_pRecorder = new CWaveRecorder;
  m_pRecorder->SetTiming(&m_timing.recording);
  AllowLatency(false);
  m_pRecorder->Start(&m_store, this);
  m_timing.recording.startMs = timeGetTime();
  m_timing.recording.started = true;
  StartWatch(kFailedRecording);

  m_btnRecord.EnableWindow(FALSE);
  m_btnPlay.EnableWindow(FALSE);
}

void CMeterDlg::OnPlayStart() {
  std::memset(m_store.stamps, 0, sizeof m_store.stamps);
  m_timing.playback = DirectionTiming{};
  m_disturbances.clear();
  m_progress.SetValue(0);

  StopPlayer();  // only after a failed playback is there one
  // A playback again after a failed one is watched from its own start.
  if (!m_diagnosis.Running()) m_diagnosis.Begin();
  m_pPlayer = new CWavePlayer;
  m_pPlayer->SetTiming(&m_timing.playback);
  AllowLatency(false);
  m_pPlayer->Start(&m_store, this);
  m_timing.playback.startMs = timeGetTime();
  m_timing.playback.started = true;
  StartWatch(kFailedPlayback);

  m_btnRecord.EnableWindow(FALSE);
  m_btnPlay.EnableWindow(FALSE);
}

LRESULT CMeterDlg::OnProgress(WPARAM wParam, LPARAM) {
  if (wParam >= 1 && wParam <= static_cast<WPARAM>(kStoreEntries)) {
    m_progress.SetValue(static_cast<float>(wParam));
    m_dwLastBuffer = timeGetTime();
    m_bBufferSeen = true;
  }
  return 0;
}

LRESULT CMeterDlg::OnRecordDone(WPARAM, LPARAM) {
  EndWatch();
  if (m_store.count != 0) {
    const IntervalStatistics s = ComputeIntervalStatistics(m_store);
    m_nRecCount = s.count;
    m_dwRecTotal = s.total;
    m_fRecAverage = s.average;
    m_fRecError = s.error;
    m_fRecJitter = ComputeJitter(m_store, m_nRecCount, m_fRecAverage);
    AppendRecordingLines(m_strReport, m_store, m_nRecCount);
    PrependRecordingHeader(m_strReport);
    AppendJitterLine(m_strReport, m_fRecJitter);
    UpdateData(FALSE);
  }
  KeepStamps(m_timing.recording);
  m_diagnosis.Moment();
  m_bRecorded = TRUE;
  AllowLatency(true);
  if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
    pSysMenu->EnableMenuItem(IDM_TIMINGDETAILS, MF_BYCOMMAND | MF_ENABLED);
  }

  m_progress.SetValue(kProgressEnd);
  Beep(2000, 1000);
  m_btnRecord.EnableWindow(FALSE);
  if (m_bPlayDevice) m_btnPlay.EnableWindow(TRUE);
  return 0;
}

LRESULT CMeterDlg::OnPlayDone(WPARAM, LPARAM) {
  EndWatch();
  if (m_store.count != 0) {
    AppendPlaybackHeader(m_strReport);
    const IntervalStatistics s = ComputeIntervalStatistics(m_store);
    m_nPlayCount = s.count;
    m_dwPlayTotal = s.total;
    m_fPlayAverage = s.average;
    m_fPlayError = s.error;
    AppendPlaybackLines(m_strReport, m_store, m_nPlayCount);
    UpdateData(FALSE);
  }
  KeepStamps(m_timing.playback);
  m_diagnosis.End(m_timing);
  AllowLatency(true);

  m_progress.SetValue(kProgressEnd);
  Beep(2000, 1000);
  m_btnRecord.EnableWindow(FALSE);
  m_btnPlay.EnableWindow(FALSE);
  m_btnExport.EnableWindow(TRUE);

  RateQuality(m_fRecError, m_fPlayError);

  // A disturbed run is said under the verdict, in the field only (the
  // report keeps the verdict as the rating wrote it), and at once in a box.
  // So is a setting or state of the machine that explains a poor figure.
  m_disturbances = FindDisturbances(m_timing.recording, m_timing.playback);
  for (const CString& note :
       {DisturbanceNote(m_disturbances), SystemVerdictNote(ViewOf(m_diagnosis))}) {
    if (note.IsEmpty()) continue;
    if (CWnd* pField = GetDlgItem(IDC_VERDICT)) {
      CString shown;
      pField->GetWindowText(shown);
      pField->SetWindowText(shown + note + "\r\n");
    }
  }
  if (m_timingWindow.IsOpen()) m_timingWindow.Show(m_hWnd, TimingContent());
  if (!m_disturbances.empty()) ShowDisturbances();
  return 0;
}

void CMeterDlg::ShowDisturbances() {
  ::MessageBox(m_hWnd, DisturbanceReport(m_disturbances, "・"), "Orvenda",
               MB_OK | MB_ICONEXCLAMATION);
}

void CMeterDlg::KeepStamps(DirectionTiming& timing) const {
  timing.count = m_store.count;
  std::memcpy(timing.ms, m_store.stamps, sizeof timing.ms);
}

LRESULT CMeterDlg::OnDeviceFailed(WPARAM wParam, LPARAM lParam) {
  // The engine has closed its device (or, gone quiet, is stopped here); its
  // figures of the half-done measurement are not shown.
  EndWatch();
  const bool playback = wParam == kFailedPlayback;
  m_diagnosis.Abandon();
  if (playback) {
    StopPlayer();
  } else {
    StopRecorder();
  }
  m_progress.SetValue(0);
  AllowLatency(true);
  m_btnRecord.EnableWindow(TRUE);
  // The recording's sound is whole only when the playback failed: a failed
  // recording has overwritten part of it.
  m_btnPlay.EnableWindow(playback && m_bPlayDevice);
  m_btnExport.EnableWindow(FALSE);
  ::MessageBox(m_hWnd,
               lParam == kFailedQuiet    ? kDeviceQuiet
               : lParam == kFailedSilent ? kDeviceSilent
                                         : kDeviceFailed,
               "Orvenda", MB_OK | MB_ICONEXCLAMATION);
  return 0;
}

LRESULT CMeterDlg::OnTrace(WPARAM wParam, LPARAM lParam) {
  const int code = static_cast<int>(wParam);
  const int value = static_cast<int>(lParam);
  CString line;
  switch (wParam / 10000) {
    case 1:
      line.Format("WRITE   %d %010d\r\n", code, value);
      break;
    case 2:
      line.Format("DONE    %d                 %010d\r\n", code, value);
      break;
    case 3:
      line.Format("COUNT                                           %02d\r\n", value);
      break;
    default:
      line.Format("-----                                           %02d\r\n", value);
      break;
  }
  m_strReport += line;
  UpdateData(FALSE);
  return 0;
}

void CMeterDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  // The four low bits are the system's own; every other bit counts.
  if ((nID & ~0xFu) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else if ((nID & ~0xFu) == IDM_TIMINGDETAILS) {
    OnTimingDetails();
  } else if ((nID & ~0xFu) == IDM_LATENCY) {
    OnLatency();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

void CMeterDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    const int x = (rect.Width() - cxIcon + 1) / 2;
    const int y = (rect.Height() - cyIcon + 1) / 2;

    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialog::OnPaint();
  }
}

HCURSOR CMeterDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CMeterDlg::OnTimingDetails() {
  if (!m_bRecorded) return;
  m_timingWindow.Show(m_hWnd, TimingContent());
}

ChartContent CMeterDlg::TimingContent() const {
  ChartContent content = TimingDetailsContent(m_timing);
  if (m_diagnosis.Ended()) content.panels.push_back(SystemDetailsPanel(ViewOf(m_diagnosis)));
  return content;
}

void CMeterDlg::OnLatency() {
  if (m_bMeasuring) return;
  CLatencyDlg dlg(this);
  dlg.DoModal();
  if (dlg.LastRun()) m_latency = dlg.LastRun();
}

void CMeterDlg::AllowLatency(bool allowed) {
  m_bMeasuring = allowed ? FALSE : TRUE;
  if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
    pSysMenu->EnableMenuItem(IDM_LATENCY, MF_BYCOMMAND | (allowed ? MF_ENABLED : MF_GRAYED));
  }
}

void CMeterDlg::OnHelpPage() {
  ShellExecute(m_hWnd, "open", m_setup.helpPageUrl, nullptr, nullptr, SW_SHOW);
}
