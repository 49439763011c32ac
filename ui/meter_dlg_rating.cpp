// CMeterDlg::RateQuality: the verdict after the playback measurement.
#include "analysis/quality_rating.h"
#include "ui/meter_dlg.h"

void CMeterDlg::RateQuality(float fRecError, float fPlayError) {
  m_strVerdict = VerdictText(fRecError, fPlayError, m_fRecJitter);
  // The field shows the verdict; the machine details go only into the
  // report.
  UpdateData(FALSE);
  m_strVerdict += "\r\n";
  m_strVerdict += MachineDetailsBlock(
      {m_setup.maker, m_setup.model, m_setup.modelNumber, m_strRecDevice, m_strPlayDevice});
}
