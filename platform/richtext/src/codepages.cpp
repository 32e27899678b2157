#include "codepages.h"

#include <cerrno>
#include <iconv.h>

#include "qx/base/codepage.h"

namespace qx::richtext::detail {

int codePageOfCharset(int charset) {
  switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
  }
}

bool isDoubleByteCodePage(int codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

bool isLeadByte(int codePage, unsigned char b) {
  if (codePage == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  if (isDoubleByteCodePage(codePage)) return b >= 0x81 && b <= 0xFE;
  return false;
}


namespace {

const char* iconvName(int codePage) {
  switch (codePage) {
    case 437: return "CP437";
    case 850: return "CP850";
    case 852: return "CP852";
    case 866: return "CP866";
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 10000: return "MACINTOSH";
    default: return nullptr;
  }
}

const auto kNoConverter = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));

}  // namespace

Decoder::~Decoder() {
  for (auto& [cp, cd] : converters_)
    if (cd != kNoConverter) iconv_close(static_cast<iconv_t>(cd));
}

void* Decoder::converterFor(int codePage) {
  auto it = converters_.find(codePage);
  if (it != converters_.end()) return it->second;
  void* cd = kNoConverter;
  if (const char* name = iconvName(codePage)) {
    iconv_t h = iconv_open("UTF-8", name);
    if (h != reinterpret_cast<iconv_t>(-1)) cd = h;
  }
  converters_.emplace(codePage, cd);
  return cd;
}

std::string Decoder::toUtf8(int codePage, std::string_view bytes) {
  if (bytes.empty()) return {};
  bool ascii = true;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii && !isDoubleByteCodePage(codePage)) return std::string(bytes);
  if (codePage == 65001) return qx::base::storedTextToUtf8(bytes);
  void* cd = converterFor(codePage);
  if (cd == kNoConverter) return qx::base::cp1252ToUtf8(bytes);

  auto h = static_cast<iconv_t>(cd);
  iconv(h, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.reserve(bytes.size() * 2);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buf[256];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t r = iconv(h, &in, &inLeft, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // An invalid or cut-off sequence: one replacement character per byte skipped.
      qx::base::appendUtf8(out, 0xFFFD);
      ++in;
      --inLeft;
      iconv(h, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace qx::richtext::detail
