// Stored text to UTF-8 through the C library's converters, one per code page.
#include <iconv.h>

#include <cerrno>
#include <string>

#include "qx/base/codepage.h"
#include "qx/paradox/table.h"

namespace qx::paradox {

TextDecoder::TextDecoder(uint16_t codePage) : codePage_(codePage) {
  if (codePage == 1252 || codePage == 0) return;
  std::string from = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  if (cd != reinterpret_cast<iconv_t>(-1)) cd_ = cd;
}

TextDecoder::~TextDecoder() {
  if (cd_) iconv_close(static_cast<iconv_t>(cd_));
}

std::string TextDecoder::toUtf8(std::string_view bytes) const {
  bool ascii = true;
  for (unsigned char c : bytes)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return std::string(bytes);
  if (!cd_) return qx::base::cp1252ToUtf8(bytes);
  iconv_t cd = static_cast<iconv_t>(cd_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  std::string buf(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf.data(), buf.size() - oLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // A byte the code page does not define (or a cut multi-byte sequence): the
      // replacement character, then go on after it.
      qx::base::appendUtf8(out, 0xFFFD);
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace qx::paradox
