// Global memory blocks: zero-filled allocations whose address stays fixed
// from allocation to free. Moveable and shared blocks are accepted; a block
// never moves, and sharing has nothing to honour here.
//
// THREAD SAFETY: any thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_set>

#include "platform/kernel/installed.h"
#include "platform/kernel/win_types.h"

struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_SHARE = 0x2000;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);  // null on failure
LPVOID GlobalLock(HGLOBAL block);                    // null on failure
BOOL GlobalUnlock(HGLOBAL block);                    // FALSE once no longer locked
HGLOBAL GlobalHandle(const void* lockedAddress);     // null when not a block's address
HGLOBAL GlobalFree(HGLOBAL block);                   // null on success, else the block

// The allocator behind the five calls above. HeapGlobalMemory, the real one,
// is installed from the start; a test installs FaultyGlobalMemory
// (platform/testing/global_memory_faults.h) with ScopedGlobalMemory to make an
// allocation, a lock or a free fail.
class GlobalMemoryBackend {
 public:
  virtual ~GlobalMemoryBackend() = default;
  virtual HGLOBAL Alloc(UINT flags, std::size_t bytes) = 0;
  virtual LPVOID Lock(HGLOBAL block) = 0;
  virtual BOOL Unlock(HGLOBAL block) = 0;
  virtual HGLOBAL Handle(const void* lockedAddress) = 0;
  virtual HGLOBAL Free(HGLOBAL block) = 0;
};

// A block is a small header followed by its data, from the free store; the
// handle is the header's address and the locked address its data's. Live
// blocks are kept in a registry, so a stray handle or address is refused
// rather than followed. GlobalFree frees a block whether or not it is still
// locked. Destroying the backend frees the blocks it still holds (the
// process's own is never destroyed).
class HeapGlobalMemory final : public GlobalMemoryBackend {
 public:
  HeapGlobalMemory() = default;
  ~HeapGlobalMemory() override;
  HeapGlobalMemory(const HeapGlobalMemory&) = delete;
  HeapGlobalMemory& operator=(const HeapGlobalMemory&) = delete;

  HGLOBAL Alloc(UINT flags, std::size_t bytes) override;
  LPVOID Lock(HGLOBAL block) override;
  BOOL Unlock(HGLOBAL block) override;
  HGLOBAL Handle(const void* lockedAddress) override;
  HGLOBAL Free(HGLOBAL block) override;
  // Blocks allocated and not yet freed.
  std::size_t LiveBlocks();

 private:
  struct Block;
  Block* Find(HGLOBAL block);  // null unless live; m_mutex held

  std::mutex m_mutex;
  std::unordered_set<Block*> m_live;
};

// The installed backend (platform/kernel/installed.h); until one is
// installed, the process's HeapGlobalMemory (ProcessGlobalMemory()).
HeapGlobalMemory& ProcessGlobalMemory();
template <>
GlobalMemoryBackend& InstalledDefault<GlobalMemoryBackend>();
inline GlobalMemoryBackend& CurrentGlobalMemory() {
  return Installed<GlobalMemoryBackend>::Current();
}
using ScopedGlobalMemory = Installed<GlobalMemoryBackend>::Scope;
