#include "platform/sound/device_name.h"

#include <cstring>

#include "platform/sound/wave_api.h"

namespace {

// A byte of the form 10xxxxxx continues a UTF-8 sequence; any other begins
// a character.
bool Continues(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

void CopyDeviceName(char* dst, std::size_t capacity, std::string_view name) {
  if (capacity == 0) return;
  constexpr std::size_t kMaxCharacters = MAXPNAMELEN - 1;
  std::size_t n = 0;  // bytes kept
  std::size_t characters = 0;
  while (n < name.size()) {
    std::size_t end = n + 1;
    while (end < name.size() && Continues(name[end])) ++end;
    if (characters == kMaxCharacters || end > capacity - 1) break;
    n = end;
    ++characters;
  }
  std::memcpy(dst, name.data(), n);
  dst[n] = '\0';
}
