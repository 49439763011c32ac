// The program's entry: Qt's application object (or one line on stderr and
// status 1 when there is no usable display), the real backends, and the
// framework's run of theApp. The clock, the beep, the shell and the message
// boxes are the real ones unless a test installs its own; the sound devices
// are ALSA's default devices.
#include <QApplication>
#include <memory>

#include "app/meter_app.h"
#include "platform/sound/wave_alsa.h"
#include "platform/sound/wave_backend.h"
#include "platform/window/cwinapp.h"
#include "platform/window/qt_application.h"

int main(int argc, char** argv) {
  const std::unique_ptr<QApplication> app = MakeQtApplication(argc, argv);
  AlsaWaveBackend devices;
  ScopedWaveBackend installed(devices);
  return AfxWinMain(theApp);
}
