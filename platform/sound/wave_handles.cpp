/*
 * Keeps the open streams of each backend in two slots, one per direction, and finds them by
 * handle. Open reserves a handle, opens the stream, publishes it and then posts the notice; Close
 * runs the stream's Close first and removes the entry only on success. Both hold the slot's
 * sequence mutex throughout and take the table's mutex only for short steps inside it, so the lock
 * order is sequence, then table. Find hands out shared ownership, which lets a stream outlive its
 * entry.
 */
#include "platform/sound/wave_handles.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/kernel/message_queue.h"

namespace {

UINT OpenNotice(WaveDirection direction) {
  return direction == WaveDirection::kIn ? MM_WIM_OPEN : MM_WOM_OPEN;
}
UINT CloseNotice(WaveDirection direction) {
  return direction == WaveDirection::kIn ? MM_WIM_CLOSE : MM_WOM_CLOSE;
}

// One direction of one backend.
struct Slot {
  std::mutex sequence;  // held through an open and a close
  // Guarded by the table's mutex:
  std::uintptr_t handle = 0;  // 0: nothing open
  DWORD threadId = 0;
  std::shared_ptr<WaveStream> stream;
};

struct Streams {
  Slot slots[2];  // [0] input, [1] output
};

}  // namespace

struct WaveHandles::Impl {
  std::mutex mutex;
  // Streams sits behind a pointer, so a Slot reference stays valid when the map grows; only Forget
  // ends it.
  std::unordered_map<const WaveBackend*, std::unique_ptr<Streams>> backends;
  std::uintptr_t next = 0xA100;

  // The backend's table, made at its first open; null if it has none.
  Streams* Existing(const WaveBackend& backend) {
    std::lock_guard lock(mutex);
    const auto it = backends.find(&backend);
    return it == backends.end() ? nullptr : it->second.get();
  }
  Streams& Of(const WaveBackend& backend) {
    std::lock_guard lock(mutex);
    std::unique_ptr<Streams>& streams = backends[&backend];
    if (!streams) streams = std::make_unique<Streams>();
    return *streams;
  }
};

WaveHandles::WaveHandles() : m_impl(std::make_unique<Impl>()) {}

WaveHandles& WaveHandles::Table() {
  static WaveHandles* const table = new WaveHandles;  // never destroyed: see the header
  return *table;
}

MMRESULT WaveHandles::Open(WaveBackend& backend, WaveDirection direction, UINT deviceId,
                           const WAVEFORMATEX& format, DWORD threadId, std::uintptr_t* handleOut) {
  // This reference is used after the table's mutex is released, so the backend must not be
  // forgotten while an Open or Close on it runs.
  Slot& slot = m_impl->Of(backend).slots[DirectionIndex(direction)];
  std::lock_guard sequence(slot.sequence);
  std::uintptr_t handle;
  {
    std::lock_guard lock(m_impl->mutex);
    if (slot.stream) return MMSYSERR_ALLOCATED;
    handle = m_impl->next;
    // Taken before the backend's Open because the message target needs it. A failed open uses its
    // number up: after 0xA100 fails, the next try gets 0xA110.
    m_impl->next += 0x10;
  }
  std::unique_ptr<WaveStream> opened;
  const MMRESULT r = backend.Open(direction, deviceId, format,
                                  WaveMessageTarget(direction, threadId, handle), &opened);
  if (r != MMSYSERR_NOERROR) return r;
  if (!opened) return MMSYSERR_NODRIVER;
  std::shared_ptr<WaveStream> stream(std::move(opened));
  // In the table before the notice: its receiver may use the handle at once.
  {
    std::lock_guard lock(m_impl->mutex);
    slot.handle = handle;
    slot.threadId = threadId;
    slot.stream = stream;
  }
  if (!PostThreadMessage(threadId, OpenNotice(direction), static_cast<WPARAM>(handle), 0)) {
    {
      // Taken out of the table before the stream is closed, so Find stops returning it first.
      std::lock_guard lock(m_impl->mutex);
      slot.handle = 0;
      slot.stream.reset();
    }
    stream->Close();  // nothing is queued yet
    return MMSYSERR_INVALPARAM;
  }
  *handleOut = handle;
  return MMSYSERR_NOERROR;
}

std::shared_ptr<WaveStream> WaveHandles::Find(const WaveBackend& backend, WaveDirection direction,
                                              std::uintptr_t handle) {
  if (handle == 0) return nullptr;
  std::lock_guard lock(m_impl->mutex);
  const auto it = m_impl->backends.find(&backend);
  if (it == m_impl->backends.end()) return nullptr;
  const Slot& slot = it->second->slots[DirectionIndex(direction)];
  return slot.handle == handle ? slot.stream : nullptr;
}

MMRESULT WaveHandles::Close(const WaveBackend& backend, WaveDirection direction,
                            std::uintptr_t handle) {
  // Zero is refused here because it would equal the handle of an empty slot, whose stream is null.
  Streams* streams = handle != 0 ? m_impl->Existing(backend) : nullptr;
  if (!streams) return MMSYSERR_INVALHANDLE;
  Slot& slot = streams->slots[DirectionIndex(direction)];
  std::lock_guard sequence(slot.sequence);
  std::shared_ptr<WaveStream> stream;
  DWORD threadId;
  {
    std::lock_guard lock(m_impl->mutex);
    if (slot.handle != handle) return MMSYSERR_INVALHANDLE;
    stream = slot.stream;
    threadId = slot.threadId;
  }
  // On failure the slot is untouched: the handle stays valid and Close can be called again.
  if (const MMRESULT r = stream->Close(); r != MMSYSERR_NOERROR) return r;
  {
    std::lock_guard lock(m_impl->mutex);
    slot.handle = 0;
    slot.stream.reset();
  }
  PostThreadMessage(threadId, CloseNotice(direction), static_cast<WPARAM>(handle), 0);
  return MMSYSERR_NOERROR;  // the stream goes with the last caller that holds it
}

void WaveHandles::Forget(const WaveBackend& backend) {
  std::unique_ptr<Streams> streams;
  {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->backends.find(&backend);
    if (it == m_impl->backends.end()) return;
    // Moved out under the lock so that the streams' destructors run without it. A stream that a
    // caller of Find still holds lives until that caller lets go.
    streams = std::move(it->second);
    m_impl->backends.erase(it);
  }
  // Destroyed here, outside the lock: each resets and closes itself.
  for (Slot& slot : streams->slots) slot.stream.reset();
}
