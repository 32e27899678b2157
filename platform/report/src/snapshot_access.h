#pragma once
// The snapshot reader fills a page list's tables as stored, without merging entries.
#include "qx/report/page.h"

namespace qx::report {

class SnapshotAccess {
 public:
  struct Tables {
    std::vector<Pen>& pens;
    std::vector<Brush>& brushes;
    std::vector<Font>& fonts;
    std::vector<Image>& images;
    std::vector<std::string>& imagePacked;
    std::vector<Picture>& pictures;
  };
  static Tables tables(PageList& l) {
    return {l.pens_, l.brushes_, l.fonts_, l.images_, l.imagePacked_, l.pictures_};
  }
  static const std::string& packed(const PageList& l, std::size_t index) {
    static const std::string none;
    return index < l.imagePacked_.size() ? l.imagePacked_[index] : none;
  }
  static void rebuildIndexes(PageList& l) { l.rebuildIndexes(); }
};

}  // namespace qx::report
