#pragma once
// Decoding the bytes of an RTF text in a Windows code page to UTF-8.
#include <map>
#include <string>
#include <string_view>

namespace qx::richtext::detail {

// The code page a font's \fcharset implies; 0 when it implies none.
int codePageOfCharset(int charset);

// True for the code pages whose characters may take two bytes.
bool isDoubleByteCodePage(int codePage);

// True when the byte opens a two-byte character in that code page.
bool isLeadByte(int codePage, unsigned char byte);

class Decoder {
 public:
  Decoder() = default;
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Bytes the code page cannot read become U+FFFD; an unknown code page reads as 1252.
  std::string toUtf8(int codePage, std::string_view bytes);

 private:
  void* converterFor(int codePage);
  std::map<int, void*> converters_;
};

}  // namespace qx::richtext::detail
