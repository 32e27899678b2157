#include "qx/report/page.h"

#include <cstring>

#include "hash.h"

namespace qx::report {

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

Page& PageList::addPage(double width, double height) {
  Page& page = pages_.emplace_back();
  page.width = width;
  page.height = height;
  return page;
}

void PageList::clear() { *this = PageList(); }

std::vector<ImageFailure> PageList::imageFailures() const {
  std::vector<ImageFailure> out;
  std::vector<bool> failed(images_.size()), told(images_.size());
  bool any = false;
  for (std::size_t i = 0; i < images_.size(); ++i)
    if (images_[i].source && !images_[i].source->failure().empty()) failed[i] = any = true;
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    for (const std::string& reason : pages_[p].pictureFailures) out.push_back({p, reason});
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
    look(pages_[p].ops, look, 0);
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
  return pens_ == other.pens_ && brushes_ == other.brushes_ && fonts_ == other.fonts_ &&
         images_ == other.images_ && pictures_ == other.pictures_ && pages_ == other.pages_;
}

}  // namespace qx::report
