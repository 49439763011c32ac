// The dialog tests run the real windows on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/window/cwinapp.h"
#include "platform/window/qt_application.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  PrepareQtApplication(app);
  AfxEnableControlContainer();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
