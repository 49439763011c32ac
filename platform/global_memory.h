// Global memory blocks: zero-filled allocations whose address stays fixed
// from allocation to free. Moveable and shared blocks are accepted; a block
// never moves, and sharing has nothing to honour here.
//
// THREAD SAFETY: any thread.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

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
