#include "qx/report/page.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "hash.h"
#include "page_internal.h"

namespace qx::report {

namespace {
struct DecodeBuffer {
  int scopes = 0;
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};
thread_local DecodeBuffer t_decodeBuffer;
}  // namespace

DecodeBufferScope::DecodeBufferScope() { ++t_decodeBuffer.scopes; }

DecodeBufferScope::~DecodeBufferScope() {
  if (--t_decodeBuffer.scopes > 0) return;
  t_decodeBuffer.bytes.reset();
  t_decodeBuffer.size = 0;
}

std::uint8_t* lendDecodeBuffer(std::size_t bytes) {
  DecodeBuffer& b = t_decodeBuffer;
  if (b.scopes == 0) return nullptr;
  if (b.size < bytes) {
    b.bytes.reset();
    b.size = 0;
    b.bytes.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (!b.bytes) return nullptr;
    b.size = bytes;
  }
  return b.bytes.get();
}

namespace {

std::uint64_t hashPen(const Pen& p) {
  Hasher h;
  h.add(p.color).add(static_cast<int>(p.style)).add(static_cast<int>(p.mode)).add(p.width);
  return h.value();
}
std::uint64_t hashBrush(const Brush& b) {
  Hasher h;
  h.add(b.color).add(static_cast<int>(b.style));
  return h.value();
}
std::uint64_t hashFont(const Font& f) {
  Hasher h;
  h.addBytes(f.name.data(), f.name.size()).add(f.size).add(f.color);
  h.add((f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0) | (f.strikeout ? 8 : 0));
  h.add(f.rotation);
  return h.value();
}
// A source is known by its own key (a hash of its encoded bytes): its pixels are never
// made to find a twin.
std::uint64_t hashImage(const Image& img) {
  Hasher h;
  h.add(img.width).add(img.height);
  if (img.source) return h.add(img.source->key()).value();
  h.addBytes(img.pixels.data(), img.pixels.size() * sizeof(std::uint32_t));
  return h.value();
}

bool sameImage(const Image& a, const Image& b) {
  if (a.source || b.source)
    return a.source && b.source && a.width == b.width && a.height == b.height &&
           (a.source == b.source || a.source->equals(*b.source));
  return a == b;
}

template <class T, class HashFn>
std::uint32_t intern(std::vector<T>& table, std::unordered_map<std::uint64_t, std::vector<std::uint32_t>>& index,
                     const T& value, HashFn hashFn) {
  const std::uint64_t key = hashFn(value);
  auto& bucket = index[key];
  for (std::uint32_t i : bucket)
    if (table[i] == value) return i;
  const auto id = static_cast<std::uint32_t>(table.size());
  table.push_back(value);
  bucket.push_back(id);
  return id;
}

}  // namespace

std::uint32_t PageList::internPen(const Pen& pen) { return intern(pens_, penIndex_, pen, hashPen); }
std::uint32_t PageList::internBrush(const Brush& brush) { return intern(brushes_, brushIndex_, brush, hashBrush); }
std::uint32_t PageList::internFont(const Font& font) { return intern(fonts_, fontIndex_, font, hashFont); }

std::uint32_t PageList::addImage(Image image) {
  const std::uint64_t key = hashImage(image);
  auto& bucket = imageIndex_[key];
  for (std::uint32_t i : bucket)
    if (sameImage(images_[i], image)) return i;
  const auto id = static_cast<std::uint32_t>(images_.size());
  images_.push_back(std::move(image));
  imagePacked_.emplace_back();
  bucket.push_back(id);
  return id;
}

std::uint32_t PageList::addImage(std::shared_ptr<const ImageSource> source) {
  Image image;
  if (source) {
    image.width = source->width();
    image.height = source->height();
    image.source = std::move(source);
  }
  return addImage(std::move(image));
}

std::uint32_t PageList::addPicture(Picture picture) {
  pictures_.push_back(std::move(picture));
  return static_cast<std::uint32_t>(pictures_.size() - 1);
}

Page PageList::page(std::size_t index) const {
  if (index == sealed_.size() && open_) return *open_;
  const Sealed& s = sealedAt(index);
  Page page;
  page.width = s.width;
  page.height = s.height;
  page.status = s.status;
  page.pictureFailures = s.pictureFailures;
  if (!s.spilled) {
    decodeOps(s.bytes, s.opCount, page.ops);
  } else {
    std::string bytes;
    spill_->read(s.offset, static_cast<std::size_t>(s.size), bytes);
    decodeOps(bytes, s.opCount, page.ops);
  }
  return page;
}

const PageList::Sealed& PageList::sealedAt(std::size_t index) const {
  if (index >= sealed_.size()) throw std::out_of_range("No such page in the page list");
  return sealed_[index];
}

double PageList::pageWidth(std::size_t index) const {
  return index == sealed_.size() && open_ ? open_->width : sealedAt(index).width;
}

double PageList::pageHeight(std::size_t index) const {
  return index == sealed_.size() && open_ ? open_->height : sealedAt(index).height;
}

const std::string& PageList::pageStatus(std::size_t index) const {
  return index == sealed_.size() && open_ ? open_->status : sealedAt(index).status;
}

std::size_t PageList::opCount(std::size_t index) const {
  return index == sealed_.size() && open_ ? open_->ops.size() : sealedAt(index).opCount;
}

Page& PageList::addPage(double width, double height) {
  // The open page's operations are kept encoded; its vector is the next page's, so a
  // job's pages do not each grow one again.
  std::vector<Op> spare;
  if (open_) {
    seal();
    spare = std::move(open_->ops);
    spare.clear();
  }
  open_.emplace();
  open_->width = width;
  open_->height = height;
  open_->ops = std::move(spare);
  return *open_;
}

Page& PageList::openPage() {
  if (!open_) throw std::logic_error("No open page in the page list");
  return *open_;
}

void PageList::finishPages() {
  if (!open_) return;
  seal();
  open_.reset();
}

void PageList::seal() {
  Sealed s;
  s.width = open_->width;
  s.height = open_->height;
  s.status = open_->status;
  s.pictureFailures = std::move(open_->pictureFailures);
  if (open_->ops.size() > 0xFFFFFFFFu) throw PageStoreError("A page of the print job holds too many drawings.");
  s.opCount = static_cast<std::uint32_t>(open_->ops.size());
  std::string bytes;
  encodeOps(open_->ops, bytes);
  if (heldBytes_ + bytes.size() <= spillBudget_) {
    heldBytes_ += bytes.size();
    bytes.shrink_to_fit();
    s.bytes = std::move(bytes);
  } else {
    if (!spill_) spill_ = std::make_shared<PageSpill>(spillDir_);
    s.offset = spill_->append(bytes);
    s.size = bytes.size();
    s.spilled = true;
  }
  sealed_.push_back(std::move(s));
}

void PageList::erasePages(std::size_t first, std::size_t last) {
  last = std::min(last, pageCount());
  if (first >= last) return;
  if (open_ && last == pageCount()) {
    open_.reset();
    --last;
  }
  if (first >= last) return;
  for (std::size_t i = first; i < last; ++i) heldBytes_ -= sealed_[i].bytes.size();
  sealed_.erase(sealed_.begin() + static_cast<std::ptrdiff_t>(first), sealed_.begin() + static_cast<std::ptrdiff_t>(last));
}

std::uint64_t PageList::spilledBytes() const { return spill_ ? spill_->size() : 0; }

void PageList::clear() { *this = PageList(); }

std::vector<ImageFailure> PageList::imageFailures() const {
  std::vector<ImageFailure> out;
  std::vector<bool> failed(images_.size()), told(images_.size());
  bool any = false;
  for (std::size_t i = 0; i < images_.size(); ++i)
    if (images_[i].source && !images_[i].source->failure().empty()) failed[i] = any = true;
  for (std::size_t p = 0; p < pageCount(); ++p) {
    const std::vector<std::string>& noted = p == sealed_.size() && open_ ? open_->pictureFailures : sealed_[p].pictureFailures;
    for (const std::string& reason : noted) out.push_back({p, reason});
    if (!any) continue;
    auto look = [&](const std::vector<Op>& ops, auto& self, int depth) -> void {
      for (const Op& op : ops) {
        if (op.kind == OpKind::Image && op.ref < images_.size() && failed[op.ref] && !told[op.ref]) {
          told[op.ref] = true;
          out.push_back({p, images_[op.ref].source->failure()});
        } else if (op.kind == OpKind::Picture && depth == 0 && op.ref < pictures_.size()) {
          self(pictures_[op.ref].ops, self, 1);
        }
      }
    };
    look(page(p).ops, look, 0);
  }
  return out;
}

void PageList::rebuildIndexes() {
  penIndex_.clear();
  brushIndex_.clear();
  fontIndex_.clear();
  imageIndex_.clear();
  for (std::uint32_t i = 0; i < pens_.size(); ++i) penIndex_[hashPen(pens_[i])].push_back(i);
  for (std::uint32_t i = 0; i < brushes_.size(); ++i) brushIndex_[hashBrush(brushes_[i])].push_back(i);
  for (std::uint32_t i = 0; i < fonts_.size(); ++i) fontIndex_[hashFont(fonts_[i])].push_back(i);
  for (std::uint32_t i = 0; i < images_.size(); ++i) imageIndex_[hashImage(images_[i])].push_back(i);
  imagePacked_.resize(images_.size());
}

bool PageList::operator==(const PageList& other) const {
  if (!(pens_ == other.pens_ && brushes_ == other.brushes_ && fonts_ == other.fonts_ &&
        images_ == other.images_ && pictures_ == other.pictures_ && pageCount() == other.pageCount()))
    return false;
  for (std::size_t i = 0; i < pageCount(); ++i)
    if (page(i) != other.page(i)) return false;
  return true;
}

}  // namespace qx::report
