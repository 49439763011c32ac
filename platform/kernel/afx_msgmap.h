// Message maps: the tables that tie a window's messages and commands to its
// handlers, and CCmdTarget, the base of every object that has one.
//
// A class declares its map with DECLARE_MESSAGE_MAP() and defines it with
// BEGIN_MESSAGE_MAP(Class, Base) ... END_MESSAGE_MAP(). Lookup walks the
// class's table first, then its base's, so a derived entry hides a base one.
//
// THREAD SAFETY: the tables are constant after their first use; lookup may
// run on any thread. Handlers run on the thread that dispatches (the
// user-interface thread for windows).
#pragma once

#include <type_traits>

#include "platform/kernel/win_types.h"

class CCmdTarget;

// A handler thunk: calls the member function the entry names.
using AFX_PMSG = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // the message; WM_COMMAND for command entries
  UINT nCode;     // command entries: the notification code
  UINT nID;       // command entries: the command or control identifier
  AFX_PMSG pfn;   // null ends the table
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();  // null at the root
  const AFX_MSGMAP_ENTRY* lpEntries;
};

inline constexpr UINT BN_CLICKED = 0;  // also the code of a menu or accelerator command

inline constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;

  // Runs the handler of command `nID` with notification `nCode` if this
  // object's map chain has one. TRUE when a handler ran.
  virtual BOOL OnCmdMsg(UINT nID, int nCode);

  // The entry for a message (command entries: with code and id), or null.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }   \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                   \
    using ThisClass = theClass;                                                       \
    using TheBaseClass = baseClass;                                                   \
    static_assert(std::is_base_of_v<TheBaseClass, ThisClass>, "base class mismatch"); \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                   \
  { 0, 0, 0, nullptr }                                                                      \
  }                                                                                         \
  ;                                                                                         \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, _messageEntries}; \
  return &messageMap;                                                                       \
  }

// A window message with the handler LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                               \
  {message, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { \
     return static_cast<ThisClass*>(t)->memberFxn(w, l);             \
   }},

// A command (a button click, a menu item) with the handler void fn().
#define ON_COMMAND(id, memberFxn)                                                                \
  {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
     static_cast<ThisClass*>(t)->memberFxn();                                                    \
     return 0;                                                                                   \
   }},

#define ON_BN_CLICKED(id, memberFxn) ON_COMMAND(id, memberFxn)

// void OnSysCommand(UINT nID, LPARAM lParam)
#define ON_WM_SYSCOMMAND()                                                 \
  {WM_SYSCOMMAND, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { \
     static_cast<ThisClass*>(t)->OnSysCommand(static_cast<UINT>(w), l);    \
     return 0;                                                             \
   }},

// void OnPaint()
#define ON_WM_PAINT()                                             \
  {WM_PAINT, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
     static_cast<ThisClass*>(t)->OnPaint();                       \
     return 0;                                                    \
   }},

// HCURSOR OnQueryDragIcon()
#define ON_WM_QUERYDRAGICON()                                                         \
  {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {             \
     return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(t)->OnQueryDragIcon()); \
   }},
