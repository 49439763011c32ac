// The program's entry: Qt's application object, the real backends, and the
// framework's run of theApp. The clock, the beep, the shell and the message
// boxes are the real ones unless a test installs its own; the sound devices
// are ALSA's default devices.
#include <QApplication>

#include "app/meter_app.h"
#include "platform/sound/wave_alsa.h"
#include "platform/sound/wave_backend.h"
#include "platform/window/cwinapp.h"
#include "platform/window/qt_application.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  PrepareQtApplication(app);
  AlsaWaveBackend devices;
  ScopedWaveBackend installed(devices);
  return AfxWinMain(theApp);
}
