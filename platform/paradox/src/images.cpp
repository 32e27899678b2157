// Byte images of headers, blocks, fields, .VAL files and .MB headers.
#include "images.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "qx/base/ctext.h"
#include "qx/paradox/error.h"

namespace qx::paradox::detail {
namespace {

constexpr size_t kHeaderUnit = 0x800;

std::string describe(const FieldDescriptor& f) { return "field \"" + f.name + "\""; }

[[noreturn]] void unsuitable(const std::string& file, const FieldDescriptor& f, const char* why) {
  throw ParadoxError(file, "value of " + describe(f) + " " + why);
}

void putFlipped32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v) ^ 0x80000000u;
  p[0] = static_cast<uint8_t>(u >> 24);
  p[1] = static_cast<uint8_t>(u >> 16);
  p[2] = static_cast<uint8_t>(u >> 8);
  p[3] = static_cast<uint8_t>(u);
}

void putFlippedDouble(uint8_t* p, double d) {
  uint64_t bits = std::bit_cast<uint64_t>(d);
  if (bits & 0x8000000000000000ull) bits = ~bits;
  else bits ^= 0x8000000000000000ull;
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * (7 - i)));
}

bool integral(double d, double lo, double hi) { return std::isfinite(d) && std::floor(d) == d && d >= lo && d <= hi; }

int32_t asInt(const std::string& file, const FieldDescriptor& f, const Value& v, double lo, double hi) {
  if (auto i = std::get_if<int32_t>(&v.data())) {
    if (*i < lo || *i > hi) unsuitable(file, f, "is out of range");
    return *i;
  }
  if (auto d = std::get_if<double>(&v.data())) {
    if (!integral(*d, lo, hi)) unsuitable(file, f, "is not a whole number in range");
    return static_cast<int32_t>(*d);
  }
  if (auto b = std::get_if<bool>(&v.data())) return *b ? 1 : 0;
  unsuitable(file, f, "is not a number");
}

void encodeBcd(const std::string& file, const FieldDescriptor& f, const std::string& text, uint8_t* out) {
  const int decimals = f.declaredSize;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string intPart, frac;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) intPart += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) frac += text[i++];
  }
  if (i != text.size() || (intPart.empty() && frac.empty())) unsuitable(file, f, "is not a decimal number");
  while (intPart.size() > 1 && intPart[0] == '0') intPart.erase(0, 1);
  if (static_cast<int>(intPart.size()) > 32 - decimals) unsuitable(file, f, "has too many digits");
  frac.resize(static_cast<size_t>(decimals), '0');
  std::string digits(static_cast<size_t>(32 - decimals) - intPart.size(), '0');
  digits += intPart + frac;
  if (digits.find_first_not_of('0') == std::string::npos) negative = false;
  out[0] = static_cast<uint8_t>(0x80 | decimals);
  for (int k = 0; k < 16; ++k) out[1 + k] = static_cast<uint8_t>(((digits[2 * k] - '0') << 4) | (digits[2 * k + 1] - '0'));
  if (negative)
    for (int k = 0; k < 17; ++k) out[k] = static_cast<uint8_t>(~out[k]);
}

}  // namespace

TextEncoder::TextEncoder(uint16_t codePage) : codePage_(codePage) {
  std::string to = "CP" + std::to_string(codePage ? codePage : 1252);
  iconv_t cd = iconv_open(to.c_str(), "UTF-8");
  if (cd != reinterpret_cast<iconv_t>(-1)) cd_ = cd;
}

TextEncoder::~TextEncoder() {
  if (cd_) iconv_close(static_cast<iconv_t>(cd_));
}

std::string TextEncoder::fromUtf8(std::string_view utf8) const {
  bool ascii = true;
  for (unsigned char c : utf8)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii || !cd_) {
    if (ascii) return std::string(utf8);
    std::string out;  // no converter: keep ASCII, '?' for the rest
    for (size_t i = 0; i < utf8.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(utf8[i]);
      if (c < 0x80) out += static_cast<char>(c);
      else if ((c & 0xC0) != 0x80) out += '?';
    }
    return out;
  }
  iconv_t cd = static_cast<iconv_t>(cd_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  std::string buf(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf.data(), buf.size() - oLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // A character the code page lacks (or broken UTF-8): one '?', then past it.
      out += '?';
      ++in;
      --inLeft;
      while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) ++in, --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

int storageSizeFor(FieldType type, int declaredSize) {
  if (type == FieldType::Alpha || type == FieldType::Bytes) return declaredSize;
  if (isBlobType(type)) return declaredSize + 10;
  if (type == FieldType::Bcd) return 17;
  return fixedStorageSize(type);
}

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void putFlippedShort(uint8_t* p, int v) {
  uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v)) ^ 0x8000u;
  p[0] = static_cast<uint8_t>(u >> 8);
  p[1] = static_cast<uint8_t>(u);
}

void putBlockNumber(uint8_t* p, unsigned no) {
  const uint16_t u = static_cast<uint16_t>(no ^ 0x8000u);
  p[0] = static_cast<uint8_t>(u >> 8);
  p[1] = static_cast<uint8_t>(u);
}

unsigned blockNumberAt(const uint8_t* p) { return ((static_cast<unsigned>(p[0]) << 8) | p[1]) ^ 0x8000u; }

void encodeField(const std::string& file, const FieldDescriptor& f, const Value& v, const TextEncoder& text, uint8_t* out) {
  const size_t n = static_cast<size_t>(f.storageSize);
  std::memset(out, 0, n);
  if (v.isNull()) return;
  const auto& d = v.data();
  switch (f.type) {
    case FieldType::Alpha: {
      auto s = std::get_if<std::string>(&d);
      if (!s) unsuitable(file, f, "is not text");
      std::string stored = text.fromUtf8(*s);
      std::memcpy(out, stored.data(), std::min(stored.size(), n));
      return;
    }
    case FieldType::Short:
      putFlippedShort(out, asInt(file, f, v, -32767, 32767));
      return;
    case FieldType::Long:
    case FieldType::AutoInc:
      putFlipped32(out, asInt(file, f, v, -2147483647.0, 2147483647.0));
      return;
    case FieldType::Date:
      if (auto x = std::get_if<Date>(&d)) return putFlipped32(out, x->days);
      if (auto x = std::get_if<Timestamp>(&d)) return putFlipped32(out, x->days);
      unsuitable(file, f, "is not a date");
    case FieldType::Time:
      if (auto x = std::get_if<Time>(&d)) return putFlipped32(out, x->ms);
      if (auto x = std::get_if<Timestamp>(&d)) return putFlipped32(out, x->ms);
      unsuitable(file, f, "is not a time");
    case FieldType::Timestamp: {
      Timestamp ts;
      if (auto x = std::get_if<Timestamp>(&d)) ts = *x;
      else if (auto y = std::get_if<Date>(&d)) ts = Timestamp{y->days, 0};
      else unsuitable(file, f, "is not a timestamp");
      putFlippedDouble(out, static_cast<double>(ts.days) * 86400000.0 + ts.ms);
      return;
    }
    case FieldType::Number:
    case FieldType::Money: {
      double x;
      if (auto a = std::get_if<double>(&d)) x = *a;
      else if (auto b = std::get_if<int32_t>(&d)) x = *b;
      else unsuitable(file, f, "is not a number");
      if (!std::isfinite(x)) unsuitable(file, f, "is not a finite number");
      putFlippedDouble(out, x);
      return;
    }
    case FieldType::Logical:
      if (auto b = std::get_if<bool>(&d)) {
        out[0] = *b ? 0x81 : 0x80;
        return;
      }
      unsuitable(file, f, "is not a logical value");
    case FieldType::Bcd:
      if (auto b = std::get_if<Bcd>(&d)) return encodeBcd(file, f, b->text, out);
      if (auto x = std::get_if<double>(&d)) {
        return encodeBcd(file, f, qx::base::FixedDecimal(*x, f.declaredSize), out);
      }
      unsuitable(file, f, "is not a decimal number");
    case FieldType::Bytes:
      if (auto b = std::get_if<std::vector<uint8_t>>(&d)) {
        std::memcpy(out, b->data(), std::min(b->size(), n));
        return;
      }
      unsuitable(file, f, "is not bytes");
    default:
      unsuitable(file, f, "cannot be written here (blob field)");
  }
}

std::vector<uint8_t> buildDataHeader(const DataHeader& h) {
  const int nf = static_cast<int>(h.fields.size());
  std::vector<uint8_t> b(0x78 + 2 * nf + 4 + 4 * nf + 79, 0);
  size_t pos = 0x78;
  int recordSize = 0;
  for (const auto& f : h.fields) {
    b[pos++] = static_cast<uint8_t>(f.type);
    b[pos++] = static_cast<uint8_t>(f.type == FieldType::Bcd ? f.declaredSize : f.storageSize);
    recordSize += f.storageSize;
  }
  pos += 4 + 4 * static_cast<size_t>(nf);
  std::memcpy(b.data() + pos, h.tableName.data(), std::min<size_t>(h.tableName.size(), 78));
  pos += 79;
  for (const auto& f : h.fields) {
    b.insert(b.end(), f.name.begin(), f.name.end());
    b.push_back(0);
  }
  for (int i = 0; i < nf; ++i) {
    uint8_t t[2];
    put16(t, static_cast<uint16_t>(h.fieldNumbers.at(static_cast<size_t>(i))));
    b.insert(b.end(), t, t + 2);
  }
  const char* sortOrder = "ascii";
  b.insert(b.end(), sortOrder, sortOrder + 6);
  if (h.type == FileType::CompositeInc || h.type == FileType::CompositeNonInc) {
    b.insert(b.end(), h.indexName.begin(), h.indexName.end());
    b.push_back(0);
  }
  const size_t realEnd = b.size();
  const size_t headerSize = (realEnd + kHeaderUnit - 1) / kHeaderUnit * kHeaderUnit;
  if (headerSize > 0xF800) throw ParadoxError(h.tableName, "table header too large");
  b.resize(headerSize, 0);
  uint8_t* p = b.data();
  put16(p + 0x00, static_cast<uint16_t>(recordSize));
  put16(p + 0x02, static_cast<uint16_t>(headerSize));
  p[0x04] = static_cast<uint8_t>(h.type);
  p[0x05] = static_cast<uint8_t>(h.blockSize / 1024);
  put32(p + 0x06, h.recordCount);
  put16(p + 0x0A, static_cast<uint16_t>(h.blocks));
  put16(p + 0x0C, static_cast<uint16_t>(h.blocks));
  put16(p + 0x0E, static_cast<uint16_t>(h.firstBlock));
  put16(p + 0x10, static_cast<uint16_t>(h.lastBlock));
  put16(p + 0x12, h.fileSerial);
  p[0x15] = static_cast<uint8_t>(h.indexFieldNumber);
  put16(p + 0x21, static_cast<uint16_t>(nf));
  put16(p + 0x23, static_cast<uint16_t>(h.keyFields));
  put32(p + 0x25, 0xFF00FF00u);  // 4.0 and later: the key lives in the extended header
  p[0x29] = 0;                    // sort order "ascii"
  p[0x2D] = 1;
  p[0x2E] = 1;
  p[0x39] = kFileVersion;
  put16(p + 0x3A, static_cast<uint16_t>(h.blocks));
  p[0x3E] = 0x1F;
  p[0x3F] = 0x0F;
  put32(p + 0x49, h.autoInc);
  put16(p + 0x51, static_cast<uint16_t>(realEnd));
  p[0x56] = 0x20;
  p[0x58] = kFileVersion;
  p[0x59] = 1;
  p[0x5A] = kFileVersion;
  p[0x5B] = 1;
  put32(p + 0x60, static_cast<uint32_t>(std::time(nullptr)));
  put16(p + 0x64, static_cast<uint16_t>(nf + 1));
  put16(p + 0x6A, h.codePage);
  p[0x6C] = 1;
  p[0x6D] = 1;
  put16(p + 0x70, 1);
  return b;
}

void putBlockHeader(uint8_t* p, int next, int prev, int count, int recordSize) {
  put16(p, static_cast<uint16_t>(next));
  put16(p + 2, static_cast<uint16_t>(prev));
  put16(p + 4, static_cast<uint16_t>((count - 1) * recordSize));
}

std::vector<uint8_t> treeFileHeader(const TreeHeader& h, int totalBlocks, int levels, uint32_t entries) {
  int keySize = 0;
  for (const auto& f : h.keyFields) keySize += f.storageSize;
  const int rs = keySize + 6;
  std::vector<uint8_t> b(kHeaderUnit, 0);
  size_t pos = 0x58;
  for (const auto& f : h.keyFields) {
    b[pos++] = static_cast<uint8_t>(f.type);
    b[pos++] = static_cast<uint8_t>(f.type == FieldType::Bcd ? f.declaredSize : f.storageSize);
  }
  pos += 4;
  std::memcpy(b.data() + pos, h.tableName.data(), std::min<size_t>(h.tableName.size(), 78));
  pos += 79;
  uint8_t* p = b.data();
  put16(p + 0x00, static_cast<uint16_t>(rs));
  put16(p + 0x02, static_cast<uint16_t>(kHeaderUnit));
  p[0x04] = static_cast<uint8_t>(h.type);
  p[0x05] = static_cast<uint8_t>(h.blockSize / 1024);
  put32(p + 0x06, entries);
  put16(p + 0x0A, static_cast<uint16_t>(totalBlocks));
  put16(p + 0x0C, static_cast<uint16_t>(totalBlocks));
  put16(p + 0x0E, static_cast<uint16_t>(totalBlocks ? 1 : 0));
  put16(p + 0x10, static_cast<uint16_t>(totalBlocks));
  put16(p + 0x12, h.fileSerial);
  put16(p + 0x1E, static_cast<uint16_t>(totalBlocks ? totalBlocks : 1));  // the root is written last
  p[0x20] = static_cast<uint8_t>(levels);
  put16(p + 0x21, static_cast<uint16_t>(h.keyFields.size()));
  p[0x39] = kFileVersion;
  put16(p + 0x3A, static_cast<uint16_t>(totalBlocks));
  put16(p + 0x51, static_cast<uint16_t>(pos));

  return b;
}

std::vector<uint8_t> buildTreeFile(const TreeHeader& h, const std::vector<TreeEntry>& leaves) {
  int keySize = 0;
  for (const auto& f : h.keyFields) keySize += f.storageSize;
  const int rs = keySize + 6;
  const int perBlock = (h.blockSize - 6) / rs;
  if (perBlock < 2) throw ParadoxError(h.tableName, "index key too long for its block size");

  // Levels from the leaves up; each block's entries.
  std::vector<std::vector<std::vector<TreeEntry>>> levels;
  std::vector<TreeEntry> current = leaves;
  int nextBlock = 1;
  std::vector<std::vector<int>> blockNumbers;
  while (!current.empty()) {
    std::vector<std::vector<TreeEntry>> blocks;
    for (size_t i = 0; i < current.size(); i += static_cast<size_t>(perBlock))
      blocks.emplace_back(current.begin() + static_cast<std::ptrdiff_t>(i),
                          current.begin() + static_cast<std::ptrdiff_t>(std::min(current.size(), i + static_cast<size_t>(perBlock))));
    std::vector<int> numbers;
    std::vector<TreeEntry> up;
    for (const auto& blk : blocks) {
      numbers.push_back(nextBlock);
      int total = 0;
      for (const auto& e : blk) total += e.count;
      up.push_back(TreeEntry{blk.front().key, nextBlock, total});
      ++nextBlock;
    }
    levels.push_back(std::move(blocks));
    blockNumbers.push_back(std::move(numbers));
    if (levels.back().size() == 1) break;
    current = std::move(up);
  }
  const int totalBlocks = nextBlock - 1;
  uint32_t entries = 0;
  for (const auto& lv : levels)
    for (const auto& blk : lv) entries += static_cast<uint32_t>(blk.size());
  std::vector<uint8_t> b = treeFileHeader(h, totalBlocks, static_cast<int>(levels.size()), entries);
  b.resize(kHeaderUnit + static_cast<size_t>(totalBlocks) * static_cast<size_t>(h.blockSize), 0);
  for (size_t l = 0; l < levels.size(); ++l)
    for (size_t k = 0; k < levels[l].size(); ++k) {
      const int no = blockNumbers[l][k];
      uint8_t* blk = b.data() + kHeaderUnit + static_cast<size_t>(no - 1) * static_cast<size_t>(h.blockSize);
      const auto& ents = levels[l][k];
      putBlockHeader(blk, no < totalBlocks ? no + 1 : 0, no - 1, static_cast<int>(ents.size()), rs);
      uint8_t* r = blk + 6;
      for (const auto& e : ents) {
        std::memcpy(r, e.key.data(), std::min<size_t>(e.key.size(), static_cast<size_t>(keySize)));
        putBlockNumber(r + keySize, static_cast<unsigned>(e.block));
        putFlippedShort(r + keySize + 2, std::min(e.count, 0x7FFF));
        putFlippedShort(r + keySize + 4, 0);
        r += rs;
      }
    }
  return b;
}

std::vector<uint8_t> buildValFile(const std::vector<FieldDescriptor>& fields, const std::string& tableName,
                                  const std::vector<ValCheck>& checks) {
  std::vector<uint8_t> b(0x35, 0);
  b[0] = 0x80;
  b[1] = kFileVersion;
  put16(b.data() + 7, static_cast<uint16_t>(fields.size() + 1));
  const uint32_t present = 0x00000001u;  // the engine keeps memory addresses here; non-zero means present
  for (const auto& c : checks) {
    const FieldDescriptor& f = fields.at(static_cast<size_t>(c.fieldIndex));
    uint8_t r[0x1C] = {};
    r[0] = static_cast<uint8_t>(c.fieldIndex);
    const size_t pictureLen = c.picture.empty() ? 0 : std::min<size_t>(c.picture.size() + 1, 255);
    r[1] = static_cast<uint8_t>(pictureLen);
    r[2] = c.required ? 1 : 0;
    if (c.minimum) put32(r + 0x0C, present);
    if (c.maximum) put32(r + 0x10, present);
    if (c.defaultValue) put32(r + 0x14, present);
    if (pictureLen) put32(r + 0x18, present);
    b.insert(b.end(), r, r + sizeof r);
    for (const auto* v : {&c.minimum, &c.maximum, &c.defaultValue})
      if (*v) {
        std::vector<uint8_t> area = **v;
        area.resize(static_cast<size_t>(f.storageSize), 0);
        b.insert(b.end(), area.begin(), area.end());
      }
    if (pictureLen) {
      b.insert(b.end(), c.picture.begin(), c.picture.begin() + static_cast<std::ptrdiff_t>(pictureLen - 1));
      b.push_back(0);
    }
  }
  const size_t info = b.size();
  put32(b.data() + 9, static_cast<uint32_t>(info));
  const size_t n = fields.size();
  b.resize(info + 6 + 4 * n + 79, 0);
  put16(b.data() + info, static_cast<uint16_t>(n));
  put16(b.data() + info + 4, static_cast<uint16_t>(info + 2));
  for (size_t i = 0; i < n; ++i) {
    put16(b.data() + info + 6 + 2 * i, static_cast<uint16_t>(i + 1));
    b[info + 6 + 2 * n + 2 * i] = static_cast<uint8_t>(fields[i].type);
    b[info + 6 + 2 * n + 2 * i + 1] =
        static_cast<uint8_t>(fields[i].type == FieldType::Bcd ? fields[i].declaredSize : fields[i].storageSize);
  }
  std::memcpy(b.data() + info + 6 + 4 * n, tableName.data(), std::min<size_t>(tableName.size(), 78));
  for (const auto& f : fields) {
    b.insert(b.end(), f.name.begin(), f.name.end());
    b.push_back(0);
  }
  return b;
}

std::vector<uint8_t> buildMbHeader() {
  std::vector<uint8_t> b(kMbChunk, 0);
  b[0] = 0;  // header block
  put16(b.data() + 1, 1);
  put16(b.data() + 3, 1);
  // Constants every blob file the engine writes carries in its header block.
  const uint8_t fixed[] = {0x82, 0x73, 0x02, 0x00, 0x29, 0x00, 0x00, 0x10, 0x00, 0x10,
                           0x00, 0x10, 0x40, 0x00, 0x00, 0x08};
  std::memcpy(b.data() + 5, fixed, sizeof fixed);
  b[0x29] = 0xA1;
  b[0x2A] = 0x02;
  b[0x38] = 0x02;
  b[0x39] = 0x10;
  return b;
}

}  // namespace qx::paradox::detail
