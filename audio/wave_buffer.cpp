#include "audio/wave_buffer.h"

#include <cstddef>
#include <new>

#include "platform/kernel/global_memory.h"

namespace {

constexpr UINT kBlockFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE;

// Allocates a block and locks it; null (and nothing left allocated) when
// either step fails.
void* AllocLocked(std::size_t bytes) {
  HGLOBAL block = GlobalAlloc(kBlockFlags, bytes);
  if (!block) return nullptr;
  void* address = GlobalLock(block);
  if (!address) GlobalFree(block);
  return address;
}

// Unlocks and frees the block at a locked address; true when it is gone.
bool FreeLocked(const void* address) {
  HGLOBAL block = GlobalHandle(address);
  GlobalUnlock(block);
  return GlobalFree(block) == nullptr;
}

LPWAVEHDR AllocWithData(DWORD length, std::size_t dataBytes) {
  if (length == 0) return nullptr;
  void* headerBlock = AllocLocked(sizeof(WAVEHDR));
  if (!headerBlock) return nullptr;
  auto* header = new (headerBlock) WAVEHDR{};
  header->lpData = static_cast<LPSTR>(AllocLocked(dataBytes));
  if (!header->lpData) {
    FreeLocked(header);
    return nullptr;
  }
  header->dwBufferLength = length;
  return header;
}

}  // namespace

LPWAVEHDR AllocBuffer(DWORD length) { return AllocWithData(length, length); }

LPWAVEHDR AllocPlayBuffer(DWORD length) { return AllocWithData(length, std::size_t{2} * length); }

int FreeBuffer(LPWAVEHDR buffer) {
  if (!buffer) return TRUE;
  if (!FreeLocked(buffer->lpData)) return FALSE;
  buffer->lpData = nullptr;
  buffer->dwBufferLength = 0;
  return FreeLocked(buffer) ? TRUE : FALSE;
}
