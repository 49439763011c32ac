#include "app/measure_dlg.h"

#include <cstdio>
#include <string>
#include <utility>

#include "audio/engine_messages.h"
#include "platform/files/shell.h"
#include "platform/kernel/message_box.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/mm_timer.h"

BEGIN_MESSAGE_MAP(CMeasureDlg, CMeterDlg)
ON_MESSAGE(UWM_PROGRESS, OnMeasureProgress)
ON_MESSAGE(UWM_RECORD_DONE, OnMeasureRecordDone)
ON_MESSAGE(UWM_PLAY_DONE, OnMeasurePlayDone)
ON_MESSAGE(UWM_MEASURE_NO_DEVICE, OnMeasureNoDevice)
ON_MESSAGE(UWM_DEVICE_FAILED, OnMeasureDeviceFailed)
END_MESSAGE_MAP()

CMeasureDlg::CMeasureDlg(MeterSetup setup, MeasureObserver* observer)
    : CMeterDlg(std::move(setup)), m_pObserver(observer) {}

CMeasureDlg::~CMeasureDlg() = default;

BOOL CMeasureDlg::OnInitDialog() {
  const BOOL result = CMeterDlg::OnInitDialog();
  // What a user would see: a device line saying there is no device, or a
  // record button that is off.
  if (!m_btnRecord.IsWindowEnabled() || !m_bPlayDevice) {
    PostMessage(UWM_MEASURE_NO_DEVICE);  // ends the run once the window is up
    return result;
  }
  if (m_pObserver) m_pObserver->Progress(m_phase, 0);
  m_bRunning = true;
  PostMessage(WM_COMMAND, IDOK);  // the record button
  return result;
}

LRESULT CMeasureDlg::OnMeasureNoDevice(WPARAM, LPARAM) {
  Finish(kNoDevice);
  return 0;
}

LRESULT CMeasureDlg::OnMeasureProgress(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CMeterDlg::OnProgress(wParam, lParam);
  if (m_pObserver && wParam >= 1 && wParam <= static_cast<WPARAM>(kStoreEntries)) {
    m_pObserver->Progress(m_phase, static_cast<long>(wParam));
  }
  return result;
}

LRESULT CMeasureDlg::OnMeasureRecordDone(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CMeterDlg::OnRecordDone(wParam, lParam);
  if (!m_bRunning) return result;
  if (!m_btnPlay.IsWindowEnabled()) {
    Finish(kNoDevice);
    return result;
  }
  m_phase = MeasureObserver::Phase::kPlayback;
  if (m_pObserver) m_pObserver->Progress(m_phase, 0);
  SendMessage(WM_COMMAND, IDC_PLAY_START);  // the play button
  return result;
}

LRESULT CMeasureDlg::OnMeasurePlayDone(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CMeterDlg::OnPlayDone(wParam, lParam);
  if (!m_bRunning) return result;
  m_bRunning = false;
  m_phase = MeasureObserver::Phase::kExport;
  if (m_pObserver) m_pObserver->Progress(m_phase, 0);
  // The export button, through the command dispatch: a report that cannot
  // be written is reported by the framework's error box, as in the window.
  m_lastReport = WrittenReport{};
  SendMessage(WM_COMMAND, IDC_EXPORT);
  Finish(m_lastReport.path.IsEmpty() || !m_bSideFilesWritten ? kNotWritten : kWhole);
  return result;
}

LRESULT CMeasureDlg::OnMeasureDeviceFailed(WPARAM wParam, LPARAM lParam) {
  // The window says so in its box (to standard error here) and stops the
  // engine; the run ends: no second try without a user.
  const LRESULT result = CMeterDlg::OnDeviceFailed(wParam, lParam);
  m_bDeviceSentNothing = lParam == kFailedSilent;
  if (m_bRunning) Finish(kDeviceStopped);
  return result;
}

void CMeasureDlg::Finish(Outcome outcome) {
  m_bRunning = false;
  EndDialog(outcome);
}

namespace {

class NoShell final : public ShellBackend {
 public:
  std::intptr_t Open(HWND, const std::string&, const std::string&, const std::string&,
                     const std::string&, int) override {
    return 31;  // no program for it: nothing is opened, nothing waited for
  }
};

class ErrorsToStderr final : public MessageBoxBackend {
 public:
  int Show(HWND, const std::string& text, const std::string& caption, UINT type) override {
    if ((type & MB_TYPEMASK) == MB_YESNO) return IDNO;
    std::fprintf(stderr, "orvenda: %s: %s\n", caption.c_str(), text.c_str());
    return IDOK;
  }
};

}  // namespace

struct MeasureDesktop::Impl {
  NoShell shell;
  ErrorsToStderr boxes;
  Installed<ShellBackend>::Scope shellScope{shell};
  Installed<MessageBoxBackend>::Scope boxScope{boxes};
};

MeasureDesktop::MeasureDesktop() : m_impl(std::make_unique<Impl>()) {}
MeasureDesktop::~MeasureDesktop() = default;
