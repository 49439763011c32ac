// CLatencyDlg: the dialog "往復遅延の測定" (template 140), opened from the
// main window's system menu while no measurement runs. It says what the
// user must do, starts a latency measurement (analysis/latency_engine.h)
// with its button, follows its progress and shows its figures and a
// one-line verdict; it may measure again. Closing it during a measurement
// cancels that.
//
// THREAD SAFETY: every handler runs on the user-interface thread; the
// engine reaches the dialog only by posting its progress and done
// messages, and its results are read after the done message.
#pragma once

#include <memory>
#include <optional>

#include "analysis/latency_run.h"
#include "platform/files/cstring.h"
#include "platform/window/cdialog.h"
#include "platform/window/controls.h"
#include "res/resource.h"
#include "ui/progress_bar.h"

class CLatencyEngine;

class CLatencyDlg : public CDialog {
 public:
  explicit CLatencyDlg(CWnd* pParent = nullptr);
  // Cancels a measurement still running.
  ~CLatencyDlg() override;

  enum { IDD = IDD_LATENCY };

  // The latest measurement that ran to its end (not cancelled), with
  // whatever it found; none before one has.
  const std::optional<LatencyRun>& LastRun() const { return m_last; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;  // Enter: the start button, while it is on
  void OnCancel() override;
  void OnStart();
  LRESULT OnLatencyProgress(WPARAM wParam, LPARAM lParam);
  LRESULT OnLatencyDone(WPARAM wParam, LPARAM lParam);
  void Show(const LatencyRun* run);

  CButton m_btnStart;
  CProgressBar m_progress;
  CString m_strPathMean, m_strPathMin, m_strPathMax, m_strPathSd;
  CString m_strTripMean, m_strTripMin, m_strTripMax, m_strTripSd;
  CString m_strProbes, m_strDrift, m_strVerdict;
  std::unique_ptr<CLatencyEngine> m_engine;
  std::optional<LatencyRun> m_last;

  DECLARE_MESSAGE_MAP()
};
