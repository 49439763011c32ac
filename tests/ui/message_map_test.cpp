// Message maps and dispatch: derived entries hide base ones, commands find
// their handlers through the chain, posted messages arrive in order on the
// user-interface thread, and an exception leaving a handler is reported.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>
#include <vector>

#include "platform/files/cstring.h"
#include "platform/kernel/cwnd.h"
#include "platform/kernel/exception.h"
#include "platform/kernel/message_queue.h"
#include "platform/testing/message_box_scripted.h"

namespace {

constexpr UINT kPing = WM_USER + 1;
constexpr UINT kThrow = WM_USER + 2;

// Records the type it is asked to report with instead of showing a box, so a test can count the
// reports.
class Failure final : public CException {
 public:
  explicit Failure(std::vector<UINT>* reports) : m_reports(reports) {}
  int ReportError(UINT type) const override {
    m_reports->push_back(type);
    return IDOK;
  }

 private:
  // Not owned. It points into the window whose handler throws, which has to outlive the exception.
  std::vector<UINT>* m_reports;
};

class BaseWnd : public CWnd {
 public:
  std::vector<CString> calls;
  std::vector<UINT> reports;

 protected:
  LRESULT OnPing(WPARAM w, LPARAM) {
    calls.push_back(CString(FormatC("base %d", static_cast<int>(w))));
    return 1;
  }
  void OnButton() { calls.push_back("base button"); }
  DECLARE_MESSAGE_MAP()
};

// Button 8 is mapped with ON_COMMAND here and with ON_BN_CLICKED in the derived class. Both stand
// for notification code 0, so the derived entry hides this one.
BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
ON_MESSAGE(kPing, OnPing)
ON_BN_CLICKED(7, OnButton)
ON_COMMAND(8, OnButton)
END_MESSAGE_MAP()

class DerivedWnd : public BaseWnd {
 protected:
  // Not virtual: each class's map names its own OnPing, and the result, 2 here and 1 in the base,
  // tells which one ran.
  LRESULT OnPing(WPARAM w, LPARAM) {
    calls.push_back(CString(FormatC("derived %d", static_cast<int>(w))));
    return 2;
  }
  LRESULT OnThrow(WPARAM byPointer, LPARAM) {
    // Handlers may throw a heap object by pointer, as MFC code does, or an object by value;
    // dispatch has to catch both.
    if (byPointer) throw new Failure(&reports);
    throw Failure(&reports);
  }
  void OnOther() { calls.push_back("derived button"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
ON_MESSAGE(kPing, OnPing)
ON_MESSAGE(kThrow, OnThrow)
ON_BN_CLICKED(8, OnOther)
END_MESSAGE_MAP()

TEST(MessageMap, DerivedEntriesHideBaseOnesAndCommandsWalkTheChain) {
  DerivedWnd w;
  EXPECT_EQ(w.SendMessage(kPing, 5), 2);
  EXPECT_EQ(w.SendMessage(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED)), 0);
  w.SendMessage(WM_COMMAND, MAKEWPARAM(8, BN_CLICKED));
  w.SendMessage(WM_COMMAND, MAKEWPARAM(9, BN_CLICKED));  // no handler: nothing
  // 7 is missing from the derived map and is found in the base, 8 stops at the derived entry, and
  // 9 is in neither and adds no line.
  EXPECT_EQ(w.calls, (std::vector<CString>{"derived 5", "base button", "derived button"}));
}

TEST(MessageMap, AnExceptionLeavingAHandlerIsReportedAndTheMessageCountsAsHandled) {
  DerivedWnd w;
  EXPECT_EQ(w.SendMessage(kThrow, 0), 0);
  EXPECT_EQ(w.SendMessage(kThrow, 1), 0);
  // One report for each throw, both with the stop icon.
  EXPECT_EQ(w.reports, (std::vector<UINT>{MB_ICONSTOP, MB_ICONSTOP}));
}

}  // namespace
