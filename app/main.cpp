// The program's entry: Qt's application object, the real backends, and the
// framework's run of theApp.
#include <QApplication>

#include "app/meter_app.h"
#include "platform/cwinapp.h"
#include "platform/qt_application.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  PrepareQtApplication(app);
  return AfxWinMain(theApp);
}
