#include "platform/sound/device_name.h"

#include <cstring>

void CopyDeviceName(char* dst, std::size_t capacity, std::string_view name) {
  if (capacity == 0) return;
  std::size_t n = name.size() < capacity - 1 ? name.size() : capacity - 1;
  if (n < name.size()) {
    // Back off to the start of the character that would be cut: a byte of
    // the form 10xxxxxx continues a sequence.
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(dst, name.data(), n);
  dst[n] = '\0';
}
