// CMeterDlg::RateQuality: the verdict after the playback measurement.
#include "analysis/quality_rating.h"
#include "app/meter_app.h"
#include "platform/window/cwinapp.h"
#include "ui/meter_dlg.h"

void CMeterDlg::RateQuality(float fRecError, float fPlayError) {
  m_strVerdict = VerdictText(fRecError, fPlayError, m_fRecJitter);
  // The field shows the verdict; the machine details go only into the
  // report.
  UpdateData(FALSE);
  m_strVerdict += "\r\n";
  const CMeterApp* app = static_cast<CMeterApp*>(AfxGetApp());
  m_strVerdict += MachineDetailsBlock(
      {app->m_strMaker, app->m_strModel, app->m_strModelNumber, m_strRecDevice, m_strPlayDevice});
}
