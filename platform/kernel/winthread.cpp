/*
 * Runs each worker on a detached std::thread, tied to a kernel object that both the CWinThread and
 * the thread hold a reference to. AfxBeginThread completes the handle, state and identifier before
 * the thread exists; RunThread then waits out the suspend count, calls the procedure and tears
 * down in a fixed order.
 */
#include "platform/kernel/winthread.h"

#include <thread>

#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_object.h"

using platform_internal::AdoptThreadState;
using platform_internal::NewManagedThreadState;
using platform_internal::RetireThreadState;

CWinThread::~CWinThread() { CloseHandle(m_hThread); }

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

namespace {

void RunThread(CWinThread* object, HANDLE handle, AFX_THREADPROC proc, LPVOID param) {
  {
    std::unique_lock lock(handle->mutex);
    AdoptThreadState(handle->thread);
    handle->changed.wait(lock, [&] { return handle->suspendCount == 0; });
  }
  proc(param);
  // The object may be deleted by its creator as soon as the handle is
  // signalled, so read the flag first.
  const bool autoDelete = object->m_bAutoDelete != FALSE;
  // Closed before the signal, so whoever waits on the handle finds posts already failing.
  platform_internal::CloseThreadQueue();
  {
    std::lock_guard lock(handle->mutex);
    handle->Signal();
  }
  if (autoDelete) delete object;
  CloseHandle(handle);
  RetireThreadState();
}

}  // namespace

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int, UINT, DWORD createFlags, void*) {
  if (!proc) return nullptr;
  auto* object = new CWinThread();
  auto* handle = new KernelObject(KernelObject::Kind::Thread);
  handle->thread = NewManagedThreadState();
  handle->suspendCount = (createFlags & CREATE_SUSPENDED) ? 1 : 0;
  object->m_hThread = handle;
  object->m_nThreadID = handle->thread->id;
  // Counted runnable before the std::thread exists, so the virtual clock cannot move on while it
  // is starting; the catch below undoes this with Block.
  if (handle->suspendCount == 0) platform_internal::Wake(handle->thread.get());
  platform_internal::Retain(handle);  // the thread's own reference
  try {
    std::thread(RunThread, object, handle, proc, param).detach();
  } catch (const std::system_error&) {
    platform_internal::Block(handle->thread.get());
    handle->references.fetch_sub(1);
    delete object;
    return nullptr;
  }
  return object;
}
