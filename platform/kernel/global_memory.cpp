/*
 * Serves global memory from heap blocks that carry a head in front of their data. Alloc enters
 * each block in m_live, and the other calls look a handle up there under m_mutex before they touch
 * its head. The free functions at the end forward to the backend installed at that moment.
 */
#include "platform/kernel/global_memory.h"

#include <cstdint>
#include <cstring>
#include <new>

// The head in front of a block's data, padded so that the data is aligned
// for any type.
struct HeapGlobalMemory::Block {
  std::size_t bytes;
  std::size_t locks;
};

namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);
// Room for the head (two words), rounded up to the data's alignment.
constexpr std::size_t kHeadSize = (2 * sizeof(std::size_t) + kAlign - 1) / kAlign * kAlign;

// With 8-byte words and 16-byte alignment the head takes (16 + 15) / 16 * 16 = 16 bytes, so the
// data starts 16 bytes past the handle.
std::byte* DataOf(void* head) { return static_cast<std::byte*>(head) + kHeadSize; }

}  // namespace

HeapGlobalMemory::~HeapGlobalMemory() {
  for (Block* head : m_live) {
    head->~Block();
    ::operator delete (head, std::align_val_t{kAlign});
  }
}

HeapGlobalMemory::Block* HeapGlobalMemory::Find(HGLOBAL block) {
  auto* head = reinterpret_cast<Block*>(block);
  // Only the pointer's value is compared; an unknown handle is never dereferenced.
  return m_live.count(head) ? head : nullptr;
}

HGLOBAL HeapGlobalMemory::Alloc(UINT flags, std::size_t bytes) {
  static_assert(sizeof(Block) <= kHeadSize);
  // Keeps the sum below from wrapping: with a 16-byte head, SIZE_MAX bytes would request only 15.
  if (bytes > SIZE_MAX - kHeadSize) return nullptr;
  void* raw = ::operator new (kHeadSize + bytes, std::align_val_t{kAlign}, std::nothrow);
  if (!raw) return nullptr;
  auto* head = new (raw) Block{bytes, 0};
  if (flags & GMEM_ZEROINIT) std::memset(DataOf(raw), 0, bytes);
  try {
    std::lock_guard lock(m_mutex);
    m_live.insert(head);
  } catch (const std::bad_alloc&) {
    ::operator delete (raw, std::align_val_t{kAlign});
    return nullptr;
  }
  return reinterpret_cast<HGLOBAL>(head);
}

LPVOID HeapGlobalMemory::Lock(HGLOBAL block) {
  std::lock_guard lock(m_mutex);
  Block* head = Find(block);
  if (!head) return nullptr;
  ++head->locks;
  return DataOf(head);
}

BOOL HeapGlobalMemory::Unlock(HGLOBAL block) {
  std::lock_guard lock(m_mutex);
  Block* head = Find(block);
  if (!head || head->locks == 0) return FALSE;
  --head->locks;
  // Going from 2 locks to 1 gives TRUE, from 1 to 0 FALSE, the same answer as for an unknown
  // block.
  return head->locks != 0 ? TRUE : FALSE;
}

HGLOBAL HeapGlobalMemory::Handle(const void* lockedAddress) {
  const auto address = reinterpret_cast<std::uintptr_t>(lockedAddress);
  // For a smaller address, null included, the subtraction below would wrap.
  if (address < kHeadSize) return nullptr;
  std::lock_guard lock(m_mutex);
  return reinterpret_cast<HGLOBAL>(Find(reinterpret_cast<HGLOBAL>(address - kHeadSize)));
}

HGLOBAL HeapGlobalMemory::Free(HGLOBAL block) {
  if (!block) return nullptr;
  {
    std::lock_guard lock(m_mutex);
    Block* head = Find(block);
    if (!head) return block;
    // Leaves the registry before the memory is released, so no later lookup can find a freed
    // block.
    m_live.erase(head);
    head->~Block();
  }
  ::operator delete (block, std::align_val_t{kAlign});
  return nullptr;
}

std::size_t HeapGlobalMemory::LiveBlocks() {
  std::lock_guard lock(m_mutex);
  return m_live.size();
}

HeapGlobalMemory& ProcessGlobalMemory() {
  // Never destroyed: engine threads may still hold blocks when the process
  // ends.
  static HeapGlobalMemory* memory = new HeapGlobalMemory;
  return *memory;
}

template <>
GlobalMemoryBackend& InstalledDefault<GlobalMemoryBackend>() {
  return ProcessGlobalMemory();
}

// The backend is looked up on each call, so a block must be freed while the backend that allocated
// it is installed.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  return CurrentGlobalMemory().Alloc(flags, bytes);
}
LPVOID GlobalLock(HGLOBAL block) { return CurrentGlobalMemory().Lock(block); }
BOOL GlobalUnlock(HGLOBAL block) { return CurrentGlobalMemory().Unlock(block); }
HGLOBAL GlobalHandle(const void* lockedAddress) {
  return CurrentGlobalMemory().Handle(lockedAddress);
}
HGLOBAL GlobalFree(HGLOBAL block) { return CurrentGlobalMemory().Free(block); }
