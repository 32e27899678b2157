#include "page_internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qx::report {

namespace {

// Positions repeat within a page (the columns of a table, the baseline of a row): a
// number is written as its slot in a small table of numbers seen on the page when it is
// there, else in full.  Encoder and decoder fill the table alike, so a page decodes on
// its own.
constexpr int kSlots = 255;
constexpr std::uint8_t kFull = 0xFF;

int slotOf(std::uint64_t bits) { return static_cast<int>(((bits * 0x9E3779B97F4A7C15ull) >> 32) % kSlots); }

// What an operation holds besides its kind and positions, each bit set when the field
// differs from the operation before (text and points: when not empty).
namespace field {
constexpr std::uint8_t Flags = 1, Pen = 2, Brush = 4, Font = 8, Ref = 16, BkColor = 32, Text = 64, Points = 128;
}

class Encoder {
 public:
  explicit Encoder(std::string& out) : out_(out) {}

  void op(const Op& op) {
    std::uint8_t mask = 0;
    if (op.flags != last_.flags) mask |= field::Flags;
    if (op.pen != last_.pen) mask |= field::Pen;
    if (op.brush != last_.brush) mask |= field::Brush;
    if (op.font != last_.font) mask |= field::Font;
    if (op.ref != last_.ref) mask |= field::Ref;
    if (op.bkColor != last_.bkColor) mask |= field::BkColor;
    if (!op.text.empty()) mask |= field::Text;
    if (!op.points.empty()) mask |= field::Points;
    out_.push_back(static_cast<char>(op.kind));
    out_.push_back(static_cast<char>(mask));
    if (mask & field::Flags) out_.push_back(static_cast<char>(op.flags));
    if (mask & field::Pen) varint(op.pen);
    if (mask & field::Brush) varint(op.brush);
    if (mask & field::Font) varint(op.font);
    if (mask & field::Ref) varint(op.ref);
    if (mask & field::BkColor) varint(op.bkColor);
    number(op.x1);
    number(op.y1);
    number(op.x2);
    number(op.y2);
    if (mask & field::Text) {
      varint(op.text.size());
      out_.append(op.text);
    }
    if (mask & field::Points) {
      varint(op.points.size());
      for (const PointF& p : op.points) {
        number(p.x);
        number(p.y);
      }
    }
    last_.flags = op.flags;
    last_.pen = op.pen;
    last_.brush = op.brush;
    last_.font = op.font;
    last_.ref = op.ref;
    last_.bkColor = op.bkColor;
  }

 private:
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<char>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<char>(v));
  }
  void number(double d) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    const int slot = slotOf(bits);
    if (known_[slot] && slots_[slot] == bits) {
      out_.push_back(static_cast<char>(slot));
      return;
    }
    out_.push_back(static_cast<char>(kFull));
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>(bits >> (8 * i)));
    slots_[slot] = bits;
    known_[slot] = true;
  }

  std::string& out_;
  Op last_;
  std::uint64_t slots_[kSlots] = {};
  bool known_[kSlots] = {};
};

class Decoder {
 public:
  explicit Decoder(std::string_view in) : in_(in) {}

  std::size_t left() const { return in_.size() - pos_; }

  void op(Op& op) {
    const std::uint8_t kind = byte();
    if (kind >= kOpKindCount) bad();
    const std::uint8_t mask = byte();
    op.kind = static_cast<OpKind>(kind);
    op.flags = (mask & field::Flags) ? byte() : last_.flags;
    op.pen = (mask & field::Pen) ? u32() : last_.pen;
    op.brush = (mask & field::Brush) ? u32() : last_.brush;
    op.font = (mask & field::Font) ? u32() : last_.font;
    op.ref = (mask & field::Ref) ? u32() : last_.ref;
    op.bkColor = (mask & field::BkColor) ? u32() : last_.bkColor;
    op.x1 = number();
    op.y1 = number();
    op.x2 = number();
    op.y2 = number();
    if (mask & field::Text) {
      const std::uint64_t n = varint();
      if (n == 0 || n > left()) bad();
      op.text.assign(in_.substr(pos_, n));
      pos_ += n;
    }
    if (mask & field::Points) {
      const std::uint64_t n = varint();
      // Each point takes at least two bytes.
      if (n == 0 || n > left() / 2) bad();
      op.points.resize(n);
      for (PointF& p : op.points) {
        p.x = number();
        p.y = number();
      }
    }
    last_.flags = op.flags;
    last_.pen = op.pen;
    last_.brush = op.brush;
    last_.font = op.font;
    last_.ref = op.ref;
    last_.bkColor = op.bkColor;
  }

  [[noreturn]] static void bad() { throw PageStoreError("A kept page of the print job is damaged."); }

 private:
  std::uint8_t byte() {
    if (pos_ >= in_.size()) bad();
    return static_cast<std::uint8_t>(in_[pos_++]);
  }
  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const std::uint8_t b = byte();
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    bad();
  }
  std::uint32_t u32() {
    const std::uint64_t v = varint();
    if (v > 0xFFFFFFFFu) bad();
    return static_cast<std::uint32_t>(v);
  }
  double number() {
    const std::uint8_t b = byte();
    if (b != kFull) {
      if (!known_[b]) bad();
      return std::bit_cast<double>(slots_[b]);
    }
    if (left() < 8) bad();
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(in_[pos_ + i])) << (8 * i);
    pos_ += 8;
    const int slot = slotOf(bits);
    slots_[slot] = bits;
    known_[slot] = true;
    return std::bit_cast<double>(bits);
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  Op last_;
  std::uint64_t slots_[kSlots] = {};
  bool known_[kSlots] = {};
};

constexpr std::size_t kSmallestOp = 2 + 4;  // kind, fields and four numbers by slot

std::string keepFailure(const std::string& where, int error) {
  return "The pages of the print job could not be kept in a temporary file in \"" + where +
         "\": " + std::strerror(error) + ".";
}

}  // namespace

void encodeOps(const std::vector<Op>& ops, std::string& out) {
  Encoder encoder(out);
  for (const Op& op : ops) encoder.op(op);
}

void decodeOps(std::string_view bytes, std::uint32_t count, std::vector<Op>& out) {
  if (count > bytes.size() / kSmallestOp) Decoder::bad();
  Decoder decoder(bytes);
  out.clear();
  out.resize(count);
  for (Op& op : out) decoder.op(op);
  if (decoder.left() != 0) Decoder::bad();
}

PageSpill::PageSpill(const std::filesystem::path& dir) {
  if (!dir.empty()) {
    where_ = dir.string();
  } else {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    const char* env = std::getenv("TMPDIR");
    where_ = !ec ? temp.string() : (env && *env ? env : "/tmp");
  }
#ifdef O_TMPFILE
  fd_ = ::open(where_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  const bool unsupported = fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR);
#else
  const bool unsupported = true;
#endif
  if (fd_ < 0 && unsupported) {
    // A file system without nameless files: the name goes as soon as the file is open.
    std::string name = (std::filesystem::path(where_) / "QXNXXXXXX").string();
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) ::unlink(name.c_str());
  }
  if (fd_ < 0) throw PageStoreError(keepFailure(where_, errno));
}

PageSpill::~PageSpill() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint64_t PageSpill::append(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  const std::uint64_t at = end_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PageStoreError(keepFailure(where_, errno));
    if (n == 0) throw PageStoreError(keepFailure(where_, ENOSPC));
    done += static_cast<std::size_t>(n);
  }
  end_ += bytes.size();
  return at;
}

void PageSpill::read(std::uint64_t offset, std::size_t size, std::string& out) const {
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw PageStoreError(std::string("The pages of the print job could not be read back from their temporary file: ") +
                           (n < 0 ? std::strerror(errno) : "it is shorter than written") + ".");
    done += static_cast<std::size_t>(n);
  }
}

std::uint64_t PageSpill::size() const {
  std::lock_guard lock(mutex_);
  return end_;
}

}  // namespace qx::report
