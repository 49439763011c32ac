// The main window: its first state from the sound devices, the progress and
// trace messages, the buttons through a whole run, the help page and the
// ways out.
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>

#include "audio/engine_messages.h"
#include "platform/kernel/mm_timer.h"
#include "platform/window/cmenu.h"
#include "platform/window/icon_qt.h"
#include "platform/window/icons.h"
#include "platform/window/window_link.h"
#include "tests/ui/main_window_fixture.h"

namespace {

using ui_test::MainWindowTest;
using ui_test::ProcessEvents;
using ui_test::ProgressValue;
using ui_test::TestMeterDlg;

// The nine figures of both phases. They read "0" when the window opens and still do after a
// recording that stored nothing; two tests loop over this list to check it.
constexpr int kResultFields[] = {IDC_REC_TOTAL,  IDC_REC_COUNT,  IDC_REC_AVERAGE,
                                 IDC_PLAY_TOTAL, IDC_PLAY_COUNT, IDC_PLAY_AVERAGE,
                                 IDC_REC_ERROR,  IDC_PLAY_ERROR, IDC_REC_JITTER};
// Stands in a device line when that direction has no device at all. A device that is present but
// fails its caps call leaves the line empty instead.
constexpr char kNoDevice[] = "サウンドデバイスが見つからないため、測定できません";

using ui_test::Click;

TEST_F(MainWindowTest, BeforeAnyMeasurementEveryResultReadsZeroAndOnlyRecordingCanStart) {
  TestMeterDlg dlg;
  // The fill comes after the constructor and before the window opens, so the zeros checked below
  // can only have been written while the window starts up.
  std::memset(&dlg.m_store, 0xAB, sizeof dlg.m_store);  // whatever the memory held
  ui_test::RunModal(dlg, [&] {
    EXPECT_EQ(ui_test::TextOf(&dlg), "Orvenda (サウンドカード品質測定)");
    EXPECT_EQ(platform_internal::WindowLink::Of(&dlg)->Children().size(), 28u);
    for (int id : kResultFields) EXPECT_EQ(MainWindowTest::Field(dlg, id), "0") << id;
    EXPECT_EQ(MainWindowTest::Field(dlg, IDC_REPORT), "");
    EXPECT_EQ(MainWindowTest::Field(dlg, IDC_VERDICT), "");
    EXPECT_EQ(MainWindowTest::Field(dlg, IDC_REC_DEVICE), "DEVICE NAME : Simulated input (1.0)");
    EXPECT_EQ(MainWindowTest::Field(dlg, IDC_PLAY_DEVICE), "DEVICE NAME : Simulated output (1.0)");

    EXPECT_TRUE(MainWindowTest::Enabled(dlg, IDOK));
    EXPECT_FALSE(MainWindowTest::Enabled(dlg, IDC_PLAY_START));
    EXPECT_FALSE(MainWindowTest::Enabled(dlg, IDC_EXPORT));
    EXPECT_TRUE(MainWindowTest::Enabled(dlg, IDC_HELP_PAGE));
    EXPECT_TRUE(MainWindowTest::Enabled(dlg, IDCANCEL));
    EXPECT_EQ(CWnd::GetFocus(), &dlg.m_btnRecord);  // the first tab stop

    // Property 2 is the bar's minimum and property 1 its maximum, which equals the 1001 buffers of
    // a full recording.
    EXPECT_EQ(ui_test::ProgressProperty(dlg.m_progress, 2), 0.0f);
    EXPECT_EQ(ui_test::ProgressProperty(dlg.m_progress, 1), 1001.0f);
    EXPECT_EQ(ProgressValue(dlg.m_progress), 0.0f);

    EXPECT_EQ(dlg.m_store.count, 0);
    // Index 1000 belongs to the last of the 1001 buffers, so these two checks show that the
    // clearing reaches the far end of the store and not just its head.
    EXPECT_EQ(dlg.m_store.stamps[1000], 0u);
    EXPECT_EQ(dlg.m_store.audio[1000][319], 0);

    EXPECT_EQ(dlg.GetIcon(TRUE), LoadIconResource(IDR_MAINFRAME));
    EXPECT_EQ(dlg.GetIcon(FALSE), LoadIconResource(IDR_MAINFRAME));
    EXPECT_EQ(platform_internal::ClassIcon(), LoadIconResource(IDI_CLASSICON));
    EXPECT_NE(IconResourceId(dlg.m_hIcon), IconResourceId(platform_internal::ClassIcon()));

    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    const int n = menu->GetMenuItemCount();
    // The added entries are found by counting back from the end, whatever entries come before
    // them. With fewer than four items, n - 4 would be negative and turn into a huge position in
    // the cast to UINT.
    ASSERT_GE(n, 4);
    EXPECT_TRUE(menu->GetMenuState(static_cast<UINT>(n - 4), MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(menu->GetMenuItemID(n - 3), IDM_ABOUTBOX);
    // Under it the timing details, greyed until a recording has finished,
    // and beside them the latency measurement, on while nothing runs.
    EXPECT_EQ(menu->GetMenuItemID(n - 2), IDM_TIMINGDETAILS);
    EXPECT_TRUE(menu->GetMenuState(IDM_TIMINGDETAILS, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(menu->GetMenuItemID(n - 1), IDM_LATENCY);
    EXPECT_FALSE(menu->GetMenuState(IDM_LATENCY, MF_BYCOMMAND) & MF_GRAYED);
    CString about;
    menu->GetMenuString(IDM_ABOUTBOX, about, MF_BYCOMMAND);
    EXPECT_EQ(about, "Orvenda のﾊﾞｰｼﾞｮﾝ情報(&A)...");
  });
}

// One set of devices with what the window must make of it. An empty recLine or playLine means that
// the line itself is empty, not that it goes unchecked.
struct DeviceCase {
  const char* name;
  std::vector<SimDeviceInfo> in, out;
  bool failInCaps, failOutCaps;
  std::string recLine, playLine;
  bool recordOn, playOnAfterRecording;
};

// The two directions treat a failing caps call differently: an input that cannot be described can
// still be recorded from, while such an output keeps the play button off even after a recording.
// With no device, the button of that direction stays off in both cases.
TEST_F(MainWindowTest, TheDeviceLinesAndFirstStatesFollowTheDevices) {
  // The high byte of the version is the major number and the low byte the minor, both printed in
  // decimal without padding: 0x050A reads 5.10 and 0x0505 reads 5.5.
  const SimDeviceInfo mic{"内蔵マイク", 0x050A}, spk{"Speakers", 0x0505};
  const DeviceCase cases[] = {
      {"both",
       {mic},
       {spk},
       false,
       false,
       "DEVICE NAME : 内蔵マイク (5.10)",
       "DEVICE NAME : Speakers (5.5)",
       true,
       true},
      {"none", {}, {}, false, false, kNoDevice, kNoDevice, false, false},
      {"no output",
       {mic},
       {},
       false,
       false,
       "DEVICE NAME : 内蔵マイク (5.10)",
       kNoDevice,
       true,
       false},
      {"no input", {}, {spk}, false, false, kNoDevice, "DEVICE NAME : Speakers (5.5)", false, true},
      {"input caps fail",
       {mic},
       {spk},
       true,
       false,
       "",
       "DEVICE NAME : Speakers (5.5)",
       true,
       true},
      {"output caps fail",
       {mic},
       {spk},
       false,
       true,
       "DEVICE NAME : 内蔵マイク (5.10)",
       "",
       true,
       false},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    card.SetDevices(SimDirection::kIn, c.in);
    card.SetDevices(SimDirection::kOut, c.out);
    // The card is shared by all the cases, so a caps failure set for one would otherwise still be
    // in force for the next.
    card.ClearFaults();
    if (c.failInCaps) card.FailCall(WaveCall::kInGetDevCaps, MMSYSERR_NODRIVER, 0, 0);
    if (c.failOutCaps) card.FailCall(WaveCall::kOutGetDevCaps, MMSYSERR_NODRIVER, 0, 0);
    Run([&](TestMeterDlg& dlg) {
      EXPECT_EQ(Field(dlg, IDC_REC_DEVICE), c.recLine);
      EXPECT_EQ(Field(dlg, IDC_PLAY_DEVICE), c.playLine);
      EXPECT_EQ(Enabled(dlg, IDOK), c.recordOn);
      EXPECT_FALSE(Enabled(dlg, IDC_PLAY_START));
      // The done message is posted by hand, with no recording made, so that the play button's
      // state depends on the output device alone.
      dlg.PostMessage(UWM_RECORD_DONE, 0, 0);
      ProcessEvents();
      EXPECT_EQ(Enabled(dlg, IDC_PLAY_START), c.playOnAfterRecording);
      EXPECT_FALSE(Enabled(dlg, IDOK));
      EXPECT_FALSE(Enabled(dlg, IDC_EXPORT));
    });
  }
}

// The whole width of the value has to be tested. Cut to 32 bits, 0x100000001 would become 1 and
// pass as valid; read as signed, max would be -1 and max - 1000 would be -1001.
TEST_F(MainWindowTest, ProgressMovesOnlyForOneToOneThousandAndOne) {
  const WPARAM max = std::numeric_limits<WPARAM>::max();
  const struct {
    WPARAM value;
    float shown;
  } cases[] = {{1, 1.0f},      {1001, 1001.0f},       {0, 500.0f},
               {1002, 500.0f}, {0xFFFFFFFFu, 500.0f}, {0x100000001u, 500.0f},
               {max, 500.0f},  {max - 1000, 500.0f}};
  Run([&](TestMeterDlg& dlg) {
    for (const auto& c : cases) {
      // Puts the bar at a known 500 before each case: a value that is turned down leaves it there,
      // and one that is taken replaces it, as 1 and 1001 do.
      dlg.PostMessage(UWM_PROGRESS, 500, 0);
      dlg.PostMessage(UWM_PROGRESS, c.value, 7);
      ProcessEvents();
      EXPECT_EQ(ProgressValue(dlg.m_progress), c.shown) << c.value;
    }
  });
}

TEST_F(MainWindowTest, MessagesPostedFromAnotherThreadArriveInPostingOrder) {
  Run([&](TestMeterDlg& dlg) {
    // The thread gets only a copy of the handle and never touches the dialog object, which belongs
    // to the user-interface thread.
    const HWND window = dlg.m_hWnd;
    std::thread poster([window] {
      for (WPARAM i = 1; i <= 1001; ++i) PostMessage(window, UWM_PROGRESS, i, 0);
      PostMessage(window, UWM_PROGRESS, 250, 0);
      PostMessage(window, UWM_TRACE, 30000, 1);
      PostMessage(window, UWM_TRACE, 30000, 2);
    });
    // Joining first means that every message is already queued when the events are processed. The
    // bar must then end at 250, the last value posted, although 1001 came before it; any other
    // order would leave a different value.
    poster.join();
    ProcessEvents();
    EXPECT_EQ(ProgressValue(dlg.m_progress), 250.0f);
    EXPECT_EQ(dlg.m_strReport,
              "COUNT                                           01\r\n"
              "COUNT                                           02\r\n");
  });
}

// The code picks the kind by its ten-thousands: 1 gives WRITE, 2 DONE and 3 COUNT, and the cases
// at 9999 and 40000 fall outside. WRITE and DONE pad the value to ten characters, sign included,
// so -1 becomes -000000001; the others pad to two digits and let longer values run on, so 5
// becomes 05 and 1234 stays whole.
TEST_F(MainWindowTest, TraceMessagesAppendTheLineOfTheirKind) {
  const struct {
    WPARAM code;
    LPARAM value;
    const char* line;
  } cases[] = {
      {10005, 42, "WRITE   10005 0000000042\r\n"},
      {19999, -1, "WRITE   19999 -000000001\r\n"},
      {20000, 7, "DONE    20000                 0000000007\r\n"},
      {29999, 123, "DONE    29999                 0000000123\r\n"},
      {30000, 5, "COUNT                                           05\r\n"},
      {39999, 1234, "COUNT                                           1234\r\n"},
      {9999, 3, "-----                                           03\r\n"},
      {0, 0, "-----                                           00\r\n"},
      {40000, 123, "-----                                           123\r\n"},
  };
  Run([&](TestMeterDlg& dlg) {
    std::string expected;
    for (const auto& c : cases) {
      dlg.PostMessage(UWM_TRACE, c.code, c.value);
      ProcessEvents();
      expected += c.line;
      // Compares the whole text so far, so a message that replaced or reordered earlier lines
      // would fail here too.
      EXPECT_EQ(dlg.m_strReport.str(), expected) << c.code;
    }
    EXPECT_EQ(Field(dlg, IDC_REPORT), expected);  // shown as it stands, CR LF and all
  });
}

TEST_F(MainWindowTest, ARunMovesTheButtonsTheBarAndTheToneForward) {
  Run([&](TestMeterDlg& dlg) {
    // Enter in a result field presses the default button: the recording starts.
    dlg.GetDlgItem(IDC_REC_AVERAGE)->SetFocus();
    ui_test::PressKey(Qt::Key_Return);
    EXPECT_TRUE(dlg.IsWindowVisible());  // never closes the window
    EXPECT_EQ(ProgressValue(dlg.m_progress), 0.0f);
    EXPECT_FALSE(Enabled(dlg, IDOK));
    EXPECT_FALSE(Enabled(dlg, IDC_PLAY_START));
    dlg.PostMessage(UWM_PROGRESS, 10, 0);
    ProcessEvents();
    EXPECT_EQ(ProgressValue(dlg.m_progress), 10.0f);

    // A done message with nothing stored changes no result, yet moves on.
    const DWORD before = timeGetTime();
    dlg.PostMessage(UWM_RECORD_DONE, 0, 0);
    ProcessEvents();
    for (int id : kResultFields) EXPECT_EQ(Field(dlg, id), "0") << id;
    EXPECT_EQ(Field(dlg, IDC_REPORT), "");
    // The bar stood at 10, so the done message itself fills it, without waiting for the remaining
    // progress messages.
    EXPECT_EQ(ProgressValue(dlg.m_progress), 1001.0f);
    ASSERT_EQ(beep.calls().size(), 1u);
    EXPECT_EQ(beep.calls()[0].frequencyHz, 2000u);
    EXPECT_EQ(beep.calls()[0].durationMs, 1000u);
    // The clock is virtual, so the difference can be compared exactly: it is the length of the
    // tone and nothing else.
    EXPECT_EQ(timeGetTime() - before, 1000u);  // the tone held the window
    // The buttons open one step at a time: after a recording only playback can start, and after a
    // playback only the export is on.
    EXPECT_FALSE(Enabled(dlg, IDOK));
    EXPECT_TRUE(Enabled(dlg, IDC_PLAY_START));
    EXPECT_FALSE(Enabled(dlg, IDC_EXPORT));

    // The play button zeroes the stamps and keeps the count and the sound.
    dlg.m_store.count = 3;
    dlg.m_store.stamps[0] = 11;
    dlg.m_store.stamps[1000] = 12;
    // Buffer 2 is the last of the three counted above, so this byte is part of the sound that
    // playback still needs.
    dlg.m_store.audio[2][5] = 0x5A;
    Click(dlg, IDC_PLAY_START);
    EXPECT_EQ(dlg.m_store.stamps[0], 0u);
    EXPECT_EQ(dlg.m_store.stamps[1000], 0u);
    EXPECT_EQ(dlg.m_store.count, 3);
    EXPECT_EQ(dlg.m_store.audio[2][5], 0x5A);
    EXPECT_EQ(ProgressValue(dlg.m_progress), 0.0f);
    EXPECT_FALSE(Enabled(dlg, IDOK));
    EXPECT_FALSE(Enabled(dlg, IDC_PLAY_START));

    // The count of 3 served only the checks above; the done message below again meets an empty
    // store.
    dlg.m_store.count = 0;
    dlg.PostMessage(UWM_PLAY_DONE, 0, 0);
    ProcessEvents();
    EXPECT_EQ(ProgressValue(dlg.m_progress), 1001.0f);
    ASSERT_EQ(beep.calls().size(), 2u);
    EXPECT_EQ(beep.calls()[1].frequencyHz, 2000u);
    EXPECT_EQ(beep.calls()[1].durationMs, 1000u);
    EXPECT_FALSE(Enabled(dlg, IDOK));
    EXPECT_FALSE(Enabled(dlg, IDC_PLAY_START));
    EXPECT_TRUE(Enabled(dlg, IDC_EXPORT));
    EXPECT_TRUE(Enabled(dlg, IDC_HELP_PAGE));
    EXPECT_TRUE(Enabled(dlg, IDCANCEL));

    // Enter with the record button off does nothing, and never closes.
    dlg.GetDlgItem(IDC_REC_TOTAL)->SetFocus();
    ui_test::PressKey(Qt::Key_Enter);
    EXPECT_TRUE(dlg.IsWindowVisible());
    // Starting a recording sets the bar back to 0, so a full bar proves that none began.
    EXPECT_EQ(ProgressValue(dlg.m_progress), 1001.0f);
  });
}

TEST_F(MainWindowTest, EnterInTheListingStaysThereAndEnterOnAButtonPressesIt) {
  Run([&](TestMeterDlg& dlg) {
    dlg.GetDlgItem(IDC_REPORT)->SetFocus();
    ui_test::PressKey(Qt::Key_Return);
    // Starting a recording turns this button off, so its being on is the sign that Enter went to
    // the listing and not to the default button.
    EXPECT_TRUE(Enabled(dlg, IDOK));  // the recording did not start
    dlg.GetDlgItem(IDC_HELP_PAGE)->SetFocus();
    ui_test::PressKey(Qt::Key_Return);
    EXPECT_EQ(shell.calls().size(), 1u);
    EXPECT_TRUE(Enabled(dlg, IDOK));
  });
}

TEST_F(MainWindowTest, TheHelpButtonOpensTheHelpPageAndAFailureShowsNothing) {
  // ShellExecute reports success with a value above 32, so 2 counts as a failure.
  shell.SetResult(2);  // the opener could not be started
  Run([&](TestMeterDlg& dlg) {
    Click(dlg, IDC_HELP_PAGE);
    ASSERT_EQ(shell.calls().size(), 1u);
    const auto& call = shell.calls()[0];
    EXPECT_EQ(call.owner, dlg.m_hWnd);
    EXPECT_EQ(call.verb, "open");
    EXPECT_EQ(call.file, "https://help.orvenda.test/page");
    EXPECT_EQ(call.parameters, "");
    EXPECT_EQ(call.directory, "");
    EXPECT_EQ(call.show, SW_SHOW);
  });
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(MainWindowTest, EveryWayOutEndsTheWindowWithCancel) {
  const struct {
    const char* name;
    std::function<void(TestMeterDlg&)> leave;
  } ways[] = {
      {"終了", [](TestMeterDlg& d) { Click(d, IDCANCEL); }},
      {"Escape", [](TestMeterDlg&) { ui_test::PressKey(Qt::Key_Escape); }},
      {"close box", [](TestMeterDlg& d) { ui_test::WidgetOf(&d)->close(); }},
      {"system menu close", [](TestMeterDlg& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // Starts as true so that the check below fails if the body never gets to run.
    bool stillUp = true;
    // Run() cancels the window itself once the body returns, so a result of IDCANCEL alone would
    // not show that the way out worked. That is why the visibility is read inside the body,
    // straight after leaving.
    const INT_PTR result = Run([&](TestMeterDlg& dlg) {
      // Even in the middle of a recording.
      Click(dlg, IDOK);
      way.leave(dlg);
      stillUp = dlg.IsWindowVisible();
    });
    EXPECT_FALSE(stillUp);
    EXPECT_EQ(result, IDCANCEL);
  }
}

TEST_F(MainWindowTest, AfterTheWindowIsGonePostsToItFail) {
  HWND window = nullptr;
  Run([&](TestMeterDlg& dlg) { window = dlg.m_hWnd; });
  ASSERT_NE(window, nullptr);
  // The handle outlives its window here, as it can for a thread that still holds one; the post
  // must be refused with FALSE and not queued.
  EXPECT_EQ(PostMessage(window, UWM_PROGRESS, 5, 0), FALSE);
  ProcessEvents();
}

}  // namespace
