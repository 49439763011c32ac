#include "platform/kernel/message_queue.h"

#include <atomic>
#include <unordered_map>

#include "platform/kernel/mm_timer.h"
#include "platform/kernel/thread_state.h"

using platform_internal::Block;
using platform_internal::CurrentThreadState;
using platform_internal::MessageQueue;
using platform_internal::QueueSlot;
using platform_internal::ThreadState;
using platform_internal::Wake;

BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg || window || filterMin || filterMax) return -1;
  auto* self = CurrentThreadState();
  MessageQueue& queue = *self->queue;
  std::unique_lock lock(queue.mutex);
  while (queue.messages.empty()) {
    queue.waiter = self;
    Block(self);
    queue.ready.wait(lock);
  }
  queue.waiter = nullptr;
  Wake(self);  // a no-op unless the wake-up was spurious and found work
  *msg = queue.messages.pop_front();
  return msg->message == WM_QUIT ? 0 : 1;
}

// The hand-over from a device's thread to an engine thread: one lock, held
// only to append, and the receiver notified after it is released, so that a
// receiver of higher priority does not wake only to wait for the lock.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageQueue* queue = QueueSlot(threadId);
  if (!queue) return FALSE;
  MSG msg;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = timeGetTime();
  ThreadState* waiter;
  {
    std::lock_guard lock(queue->mutex);
    if (queue->owner != threadId) return FALSE;
    queue->messages.push_back(msg);
    waiter = queue->waiter;
    queue->waiter = nullptr;
    Wake(waiter);
  }
  // The slot outlives every thread, so notifying it is safe even when its
  // owner has ended meanwhile; a new owner would only see a spurious wake-up.
  if (waiter) queue->ready.notify_one();
  return TRUE;
}

namespace {

std::mutex g_windowsMutex;
std::unordered_map<HWND, MessageTarget*>& Windows() {
  static auto* windows = new std::unordered_map<HWND, MessageTarget*>();
  return *windows;
}
std::atomic<std::uintptr_t> g_nextWindow{0x10000};

}  // namespace

HWND RegisterWindow(MessageTarget* target) {
  if (!target) return nullptr;
  HWND window = reinterpret_cast<HWND>(g_nextWindow.fetch_add(0x10));
  std::lock_guard lock(g_windowsMutex);
  Windows()[window] = target;
  return window;
}

void UnregisterWindow(HWND window) {
  std::lock_guard lock(g_windowsMutex);
  Windows().erase(window);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(g_windowsMutex);
  auto it = Windows().find(window);
  if (it == Windows().end()) return FALSE;
  it->second->QueuePosted(message, wParam, lParam);
  return TRUE;
}
