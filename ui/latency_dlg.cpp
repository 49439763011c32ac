/*
 * Runs one latency measurement at a time on an engine that is given this window's handle for its
 * progress and done messages. OnStart makes the engine and turns the button off; OnLatencyDone
 * reads the finished run, fills the fields through Show and turns the button on again. Show only
 * sets strings, so a field reaches the screen only if DoDataExchange lists it.
 */
#include "ui/latency_dlg.h"

#include "analysis/latency_engine.h"
#include "platform/window/ddx.h"
#include "ui/latency_view.h"

BEGIN_MESSAGE_MAP(CLatencyDlg, CDialog)
ON_BN_CLICKED(IDC_LATENCY_START, OnStart)
ON_MESSAGE(UWM_LATENCY_PROGRESS, OnLatencyProgress)
ON_MESSAGE(UWM_LATENCY_DONE, OnLatencyDone)
END_MESSAGE_MAP()

CLatencyDlg::CLatencyDlg(CWnd* pParent) : CDialog(CLatencyDlg::IDD, pParent) {}

// Defined here, where CLatencyEngine is complete, because unique_ptr needs the full type to delete
// it.
CLatencyDlg::~CLatencyDlg() = default;

void CLatencyDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LATENCY_START, m_btnStart);
  DDX_Control(pDX, IDC_LATENCY_PROGRESS, m_progress);
  DDX_Text(pDX, IDC_LATENCY_PATH_MEAN, m_strPathMean);
  DDX_Text(pDX, IDC_LATENCY_PATH_MIN, m_strPathMin);
  DDX_Text(pDX, IDC_LATENCY_PATH_MAX, m_strPathMax);
  DDX_Text(pDX, IDC_LATENCY_PATH_SD, m_strPathSd);
  DDX_Text(pDX, IDC_LATENCY_TRIP_MEAN, m_strTripMean);
  DDX_Text(pDX, IDC_LATENCY_TRIP_MIN, m_strTripMin);
  DDX_Text(pDX, IDC_LATENCY_TRIP_MAX, m_strTripMax);
  DDX_Text(pDX, IDC_LATENCY_TRIP_SD, m_strTripSd);
  DDX_Text(pDX, IDC_LATENCY_PROBES, m_strProbes);
  DDX_Text(pDX, IDC_LATENCY_DRIFT, m_strDrift);
  DDX_Text(pDX, IDC_LATENCY_VERDICT, m_strVerdict);
}

BOOL CLatencyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_progress.SetMin(0);
  m_progress.SetMax(100);
  m_progress.SetValue(0);
  UpdateData(FALSE);
  return TRUE;
}

// The base handler is not called, so Enter never closes the dialog; while the button is off it
// does nothing.
void CLatencyDlg::OnOK() {
  if (m_btnStart.IsWindowEnabled()) OnStart();
}

void CLatencyDlg::OnCancel() {
  m_engine.reset();  // a running measurement is cancelled, its devices closed
  CDialog::OnCancel();
}

void CLatencyDlg::OnStart() {
  // A finished engine may be replaced; one still running is left alone.
  if (m_engine && !m_engine->Finished()) return;
  m_engine = std::make_unique<CLatencyEngine>();
  if (!m_engine->Start(ProbeTrain{}, m_hWnd)) {
    m_engine.reset();
    return;
  }
  m_btnStart.EnableWindow(FALSE);
  m_progress.SetValue(0);
  Show(nullptr);
}

LRESULT CLatencyDlg::OnLatencyProgress(WPARAM wParam, LPARAM) {
  if (wParam <= 100) m_progress.SetValue(static_cast<float>(wParam));
  return 0;
}

LRESULT CLatencyDlg::OnLatencyDone(WPARAM, LPARAM) {
  // A done message that finds no engine, or one not finished, changes nothing.
  if (!m_engine || !m_engine->Finished()) return 0;
  const LatencyRun& run = m_engine->Run();  // the analysis, here
  // A cancelled run leaves the earlier result in place; any other outcome replaces it, measured or
  // not.
  if (run.outcome != LatencyOutcome::kCancelled) m_last = run;
  if (run.outcome != LatencyOutcome::kMeasured) m_progress.SetValue(0);
  Show(&run);
  m_btnStart.EnableWindow(TRUE);
  return 0;
}

// The figures of `run`, or the running text without one.
void CLatencyDlg::Show(const LatencyRun* run) {
  // Without a run the empty view blanks the old figures.
  const LatencyView v = run ? LatencyViewOf(*run) : LatencyView{};
  m_strPathMean = v.soundPath.mean;
  m_strPathMin = v.soundPath.min;
  m_strPathMax = v.soundPath.max;
  m_strPathSd = v.soundPath.sd;
  m_strTripMean = v.roundTrip.mean;
  m_strTripMin = v.roundTrip.min;
  m_strTripMax = v.roundTrip.max;
  m_strTripSd = v.roundTrip.sd;
  m_strProbes = v.probes;
  m_strDrift = v.drift;
  m_strVerdict = run ? v.verdict : LatencyRunningText();
  UpdateData(FALSE);
}
