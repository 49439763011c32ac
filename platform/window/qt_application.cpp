#include "platform/window/qt_application.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string g_programName = "orvenda";
int g_noDisplayStatus = 1;
QtMessageHandler g_qtHandler = nullptr;  // Qt's own, for what is passed on

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Prints the one line about the display and ends the process, whatever
// other threads (a connection that does not answer) are doing.
[[noreturn]] void FailStart(const std::string& japanese, const std::string& english) {
  const std::string line =
      g_programName + ": " + japanese + " / " + g_programName + ": " + english + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  _exit(g_noDisplayStatus);
}

// Whether Qt is going to show its windows on the X display.
bool UsesX11() {
  const std::string platform = Env("QT_QPA_PLATFORM");
  if (!platform.empty()) return platform.compare(0, 3, "xcb") == 0;
  // In a Wayland session Qt may take Wayland; that is Qt's to start.
  return Env("WAYLAND_DISPLAY").empty() && Env("XDG_SESSION_TYPE") != "wayland";
}

// Connects to the X display and disconnects again; ends the start if that
// fails or takes longer than kDisplayAnswerMs.
void RequireX11Display() {
  const std::string display = Env("DISPLAY");
  if (display.empty()) {
    FailStart("ウィンドウを表示するディスプレイがありません (DISPLAY が設定されていません)。",
              "no display to show the window on (DISPLAY is not set).");
  }
  struct Probe {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int error = 0;
  };
  auto probe = std::make_shared<Probe>();
  // A frozen server accepts the connection and never answers: the attempt
  // runs on a thread of its own, which the process does not wait for.
  std::thread attempt([probe, display] {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    std::lock_guard<std::mutex> hold(probe->mutex);
    probe->done = true;
    probe->error = error;
    probe->answered.notify_all();
  });
  std::unique_lock<std::mutex> hold(probe->mutex);
  if (!probe->answered.wait_for(hold, std::chrono::milliseconds(kDisplayAnswerMs),
                                [&] { return probe->done; })) {
    FailStart("ディスプレイ " + display + " が応答しません。",
              "the display " + display + " does not answer.");
  }
  const int error = probe->error;
  hold.unlock();
  attempt.join();
  if (error != 0) {
    FailStart("ディスプレイ " + display + " に接続できません。",
              "cannot connect to the display " + display + ".");
  }
}

// Qt's messages while the QApplication is being made.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
std::mutex g_heldMutex;
std::vector<HeldMessage> g_held;

void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // Qt found no platform it could start: no abort, no hints.
    const std::string platform = Env("QT_QPA_PLATFORM");
    const std::string which = platform.empty() ? std::string() : " (" + platform + ")";
    FailStart("ウィンドウシステム" + (which.empty() ? "" : which + " ") + "に接続できません。",
              "cannot connect to the window system" + which + ".");
  }
  std::lock_guard<std::mutex> hold(g_heldMutex);
  g_held.push_back({type, context.category ? context.category : "default", text});
}

// Once Qt runs: only what is critical reaches standard error.
void PassCriticalMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) g_qtHandler(type, context, text);
}

}  // namespace

#include "platform/window/message_box_qt.h"

void PrepareQtApplication(QApplication& app) {
  std::setlocale(LC_NUMERIC, "C");
  app.setQuitOnLastWindowClosed(false);
  InstallQtMessageBox();
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app.installTranslator(translator);
  }
}

std::unique_ptr<QApplication> MakeQtApplication(int& argc, char** argv, int noDisplayStatus) {
  g_noDisplayStatus = noDisplayStatus;
  if (argc > 0 && argv[0] != nullptr) {
    const std::string path = argv[0];
    g_programName = path.substr(path.rfind('/') + 1);
  }
  if (UsesX11()) RequireX11Display();

  const bool qtLogging = !Env("QT_LOGGING_RULES").empty();
  g_qtHandler = qInstallMessageHandler(HoldStartMessage);
  auto app = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(qtLogging ? g_qtHandler : PassCriticalMessage);
  std::vector<HeldMessage> held;
  {
    std::lock_guard<std::mutex> hold(g_heldMutex);
    held.swap(g_held);
  }
  for (const HeldMessage& m : held) {
    if (qtLogging || m.type == QtCriticalMsg) {
      g_qtHandler(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.c_str()), m.text);
    }
  }
  PrepareQtApplication(*app);
  return app;
}
