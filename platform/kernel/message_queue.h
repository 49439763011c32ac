// Message queues: one per thread, for thread messages, and the delivery of
// window messages to the user-interface thread.
//
// THREAD SAFETY: PostThreadMessage and PostMessage may be called from any
// thread; GetMessage only takes from the calling thread's own queue.
// Messages posted to one queue (or one window) are taken in posting order.
#pragma once

#include "platform/kernel/win_types.h"

// Takes the next message from the calling thread's queue, waiting as long as
// it takes. Returns 0 for WM_QUIT, -1 on error (a window or range filter is
// not supported), else nonzero.
BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax);

// Posts to the queue of the thread with that identifier. FALSE when no such
// thread (or it has ended).
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

// Posts to a window; the window handles it on the thread that owns it,
// through its message map. FALSE when the window does not exist (any more).
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The receiving side of a window. The window layer (Qt) and the test sinks
// implement it.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  // Called on the posting thread, with the registry locked: must only queue
  // the message for the owning thread, never handle it here.
  virtual void QueuePosted(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Gives a target a window handle; PostMessage reaches it until it is
// unregistered. Unregister returns once no post to it is in progress.
HWND RegisterWindow(MessageTarget* target);
void UnregisterWindow(HWND window);
