#include "platform/files/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace {

// Length of the UTF-8 sequence that begins with `lead`, or 1 for a byte
// that cannot begin one.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

class Converter {
 public:
  Converter() : m_cd(iconv_open("CP932", "UTF-8")) {
    if (m_cd == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("iconv has no converter from UTF-8 to CP932");
    }
  }
  ~Converter() { iconv_close(m_cd); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::string Convert(std::string_view utf8, std::string* replaced) {
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // initial state
    std::string out;
    out.reserve(utf8.size());
    char buffer[4096];
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    while (inLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t rc = iconv(m_cd, &in, &inLeft, &dst, &dstLeft);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (rc != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // EILSEQ: a character without a place in the code page, or bytes
      // that are not UTF-8. EINVAL: a sequence cut off at the end.
      out += '?';
      size_t skip = errno == EINVAL ? inLeft : SequenceLength(static_cast<unsigned char>(*in));
      if (skip > inLeft) skip = inLeft;
      // Never skip past a byte that begins the next character.
      for (size_t k = 1; k < skip; ++k) {
        if ((static_cast<unsigned char>(in[k]) & 0xC0) != 0x80) {
          skip = k;
          break;
        }
      }
      if (replaced) {
        std::string ch(in, skip);
        const bool valid =
            errno == EILSEQ && skip == SequenceLength(static_cast<unsigned char>(*in));
        if (!valid || skip == 1) ch = "\xEF\xBF\xBD";  // U+FFFD: not UTF-8
        if (replaced->find(ch) == std::string::npos) *replaced += ch;
      }
      in += skip;
      inLeft -= skip;
    }
    return out;
  }

 private:
  iconv_t m_cd;
};

}  // namespace

std::string Utf8ToCp932(std::string_view utf8, std::string* replaced) {
  // iconv descriptors carry state, so each thread keeps its own.
  thread_local Converter converter;
  return converter.Convert(utf8, replaced);
}
