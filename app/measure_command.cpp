/*
 * Runs one whole measurement through the real main window on Qt's offscreen platform and turns the
 * dialog's outcome into text and an exit status. The report folder is checked first, so a bad one
 * ends the run before any device is chosen. The sound backend and the machine details are then put
 * in place, because the window is built on top of them. Warnings and failures go to standard
 * error, which leaves standard output to the summary or the record.
 */
#include "app/measure_command.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <memory>
#include <string>

#include "app/chosen_devices.h"
#include "app/exit_status.h"
#include "app/measure_dlg.h"
#include "app/measure_output.h"
#include "app/meter_app.h"
#include "app/terminal_progress.h"
#include "app/user_language.h"
#include "platform/files/folders.h"
#include "platform/sound/wave_backend.h"
#include "platform/window/cwinapp.h"
#include "platform/window/qt_application.h"

int RunMeasure(const CommandLine& command, int& argc, char** argv) {
  std::string folder;
  if (!command.outputDir.empty()) {
    // Stays empty when no folder was named, and WindowSetup passes that on as the export's own
    // choice.
    folder = QDir(QString::fromStdString(command.outputDir)).absolutePath().toStdString();
    if (!MakeFolders(folder) || !CanCreateFileIn(folder)) {
      std::fprintf(stderr, "orvenda: %s: %s\n",
                   Tr("このフォルダには書き込めません", "cannot write into the folder"),
                   folder.c_str());
      return kExitBadArguments;
    }
  }

  // The real main window, on a display nobody sees.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt picks its platform plugin while the QApplication is constructed, so the variable must be
  // set before this line. The locals below are destroyed in reverse order: the window goes first,
  // then the installed backend, the devices and the application.
  const std::unique_ptr<QApplication> app = MakeQtApplication(argc, argv, kExitNoDisplay);
  const std::unique_ptr<WaveBackend> devices = ChosenBackend(command);
  ScopedWaveBackend installed(*devices);
  AfxEnableControlContainer();

  // No details dialog runs here. WindowSetup reads these three fields, so they must be filled
  // before the window is constructed.
  theApp.m_strMaker = command.maker;
  theApp.m_strModel = command.model;
  theApp.m_strModelNumber = command.modelNumber;

  // Declared before the window, which keeps a plain pointer to it.
  TerminalProgress progress;
  CMeasureDlg dlg(theApp.WindowSetup(folder), &progress);
  theApp.m_pMainWnd = &dlg;
  // The result is the Outcome that CMeasureDlg handed to EndDialog. The main window pointer is
  // cleared afterwards because theApp outlives this local dialog.
  const INT_PTR outcome = dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  progress.EndLine();

  // Only a notice: the exit status does not change.
  if (!dlg.ReportPath().IsEmpty() && !dlg.ReplacedInReport().empty()) {
    std::fprintf(
        stderr, "orvenda: %s: %s\n",
        Tr("次の文字はレポートの文字コード (Shift_JIS) にないため、「?」として書き出しました",
           "the report's code page (Shift_JIS) lacks these characters, written as '?'"),
        dlg.ReplacedInReport().c_str());
  }
  switch (outcome) {
    case CMeasureDlg::kWhole:
    case CMeasureDlg::kNotWritten:
      // The figures are printed whether or not the report could be written.
      if (command.json) {
        PrintRecord(dlg);
      } else {
        PrintSummary(dlg);
      }
      // Tested before the disturbances, so a run that was both unwritten and disturbed returns
      // kExitNotWritten. An empty path means the report itself is missing; otherwise a side file
      // is.
      if (outcome == CMeasureDlg::kNotWritten) {
        std::fprintf(stderr, "orvenda: %s\n",
                     dlg.ReportPath().IsEmpty()
                         ? Tr("測定はできましたが、レポートを書き出せませんでした。",
                              "measured, but the report could not be written.")
                         : Tr("測定はできましたが、レポートの付属ファイルを書き出せませんでした。",
                              "measured, but a file beside the report could not be written."));
        return kExitNotWritten;
      }
      if (!dlg.Disturbances().empty()) {
        std::fprintf(stderr, "orvenda: %s\n",
                     Tr("測定中に乱れがあったため、評価はサウンドカードのクロックを正しく表して"
                        "いません。もう一度測定してください。",
                        "the measurement was disturbed: its rating does not show the sound "
                        "card's clock. Measure again."));
        return kExitDisturbed;
      }
      return kExitDone;
    case CMeasureDlg::kNoDevice:
      std::fprintf(stderr, "orvenda: %s\n  %s\n  %s\n", Tr("測定できません。", "cannot measure."),
                   dlg.m_strRecDevice.c_str(), dlg.m_strPlayDevice.c_str());
      return kExitDeviceFailed;
    // Takes kDeviceStopped and any other result of DoModal. DeviceSentNothing tells a device that
    // was silent from the start from one that stopped midway.
    default:
      std::fprintf(stderr, "orvenda: %s\n",
                   dlg.DeviceSentNothing() ? Tr("サウンドデバイスからデータが届きませんでした。",
                                                "the sound device delivered no buffers.")
                                           : Tr("サウンドデバイスからデータが届かなくなりました。",
                                                "the sound device stopped delivering buffers."));
      return kExitDeviceFailed;
  }
}
