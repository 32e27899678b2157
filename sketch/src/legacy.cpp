/*
 * Brings a diagram row whose drawing is still an old metafile into sketch text, using a converter
 * library loaded at run time. BringDiagramRowToCurrentForm tells current rows by stamped field
 * values, passes the blob of others to the converter through temporary files, and on success
 * reloads the drawing, stamps the row and applies the user's canvas settings. The converter writes
 * its messages to standard error, so that stream is captured during the call and shown as message
 * boxes afterwards. The library folder is one setting shared by the whole process.
 */
#include "qx/sketch/legacy.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "qx/base/paths.h"
#include "qx/base/tempfile.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/settings.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/sketch/kvdraw.h"

namespace qx::sketch {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLibraryName = "libmfsketch.so";
// Marks a row as current; it lies outside the converter's scale codes 0 to 4, so a stamped row
// does not reach the converter again.
constexpr std::int32_t kCurrentScale = -6969;
// The converter's output for a real diagram is small; more is not sketch text.
constexpr std::uintmax_t kMaxSketchBytes = 64u * 1024u * 1024u;

fs::path& libraryFolderOverride() {
  static fs::path folder;
  return folder;
}

fs::path executableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

using ConvertFn = std::int32_t (*)(const char*, const char*, std::int32_t);

// The library writes its message boxes to standard error (it has no window
// system); they are caught there for the time of the call and shown through the UI
// service, one box per line "caption: text".
class StderrCapture {
 public:
  StderrCapture() {
    // Text buffered earlier has to reach the real standard error before the switch, or it would
    // show up as a converter message.
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (!file_) return;
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) {
      close();
      return;
    }
    active_ = true;
  }
  // Puts standard error back if the call throws; after an explicit finish it has nothing left to
  // do.
  ~StderrCapture() { finish(); }

  std::string finish() {
    if (!active_) {
      close();
      return {};
    }
    // Flushed while the descriptor still points at the file, so that buffered messages land in it.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    active_ = false;
    std::string text;
    std::rewind(file_);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0 && text.size() < 65536) text.append(buf, n);
    close();
    return text;
  }

 private:
  void close() {
    if (saved_ >= 0) ::close(saved_);
    saved_ = -1;
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }
  std::FILE* file_ = nullptr;
  int saved_ = -1;
  bool active_ = false;
};

void showConverterBoxes(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // The caption may be a path holding ": "; the texts never do.
    const std::size_t sep = line.rfind(": ");
    // The last ": " splits the line: "/a: b: Done" gives the caption "/a: b" and the text "Done".
    if (sep == std::string::npos)
      qx::base::ui().messageBox(qx::base::MsgKind::Plain, line, qx::base::MsgButtons::OK);
    else
      qx::base::ui().messageBox(qx::base::MsgKind::Plain, line.substr(sep + 2), qx::base::MsgButtons::OK,
                                line.substr(0, sep));
  }
}

using qx::paradox::abortSilentlyIf;

}  // namespace

fs::path ConverterLibraryPath() {
  const fs::path folder = libraryFolderOverride().empty() ? executableFolder() : libraryFolderOverride();
  return folder.empty() ? fs::path() : folder / kLibraryName;
}

void SetConverterLibraryFolder(const fs::path& folder) { libraryFolderOverride() = folder; }

bool ConvertMetafileToSketch(const std::string& metafilePath, const std::string& sketchPath, std::int32_t scaleCode) {
  const fs::path library = ConverterLibraryPath();
  // Only an absolute path: never the library search path or the current folder.
  if (library.empty() || !library.is_absolute()) return false;
  std::error_code ec;
  if (!fs::is_regular_file(library, ec)) return false;
  // RTLD_NOW resolves the library's symbols here, so a missing one fails the load instead of the
  // call.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  auto convert = reinterpret_cast<ConvertFn>(dlsym(handle, "CONVERT_META_TO_INI"));
  if (!convert) {
    dlclose(handle);
    return false;
  }
  std::int32_t result = 0;
  std::string boxes;
  {
    StderrCapture capture;
    result = convert(metafilePath.c_str(), sketchPath.c_str(), scaleCode);
    boxes = capture.finish();
  }
  dlclose(handle);
  // Shown only now, with standard error restored and the library closed, so a box cannot write
  // into the capture.
  showConverterBoxes(boxes);
  return result == 1;
}

bool IsCurrentDiagramRow(qx::paradox::Dataset& row) {
  // An empty or unreadable field gives nullopt, which equals no number, so such a row counts as
  // old.
  auto asInt = [&](const char* name) -> std::optional<std::int32_t> {
    qx::paradox::Field f = row.fieldByName(name);
    if (f.isNull()) return std::nullopt;
    try {
      return f.asInteger();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  return asInt("Scale") == kCurrentScale && asInt("PicX") == 1 && asInt("PicY") == 1 && asInt("Zoom") == 1;
}

void ApplyCanvasDefaults(const qx::db::ClaimSession& session, TKVDraw& draw, bool includeGrid) {
  // The setting is the reverse of scale mode: Freehand true turns scale mode off.
  draw.SetScaleMode(!qx::db::ReadUserBool(session, "Freehand", false));
  draw.SetDrawSurfaceVirtualSize(qx::db::ReadUserInt(session, "CanSize", 1200));
  draw.SetDrawSurfaceUnitsPerDot(qx::db::ReadUserInt(session, "UnitsPerDot", 12));
  SketchFont font = draw.DrawSurfaceFont();
  font.name = qx::db::ReadUserString(session, "Font", "Arial");
  draw.SetDrawSurfaceFont(font);
  font.size = qx::db::ReadUserInt(session, "Size", 14);
  draw.SetDrawSurfaceFont(font);
  const qx::db::Color c = qx::db::IndexToColor(qx::db::ReadUserInt(session, "Color", 0));
  font.color = colorFromRgb(c.red, c.green, c.blue);
  draw.SetDrawSurfaceFont(font);
  draw.SetDrawSurfaceZoom(qx::db::ReadUserInt(session, "ZoomAmount", 40));
  if (includeGrid) draw.SetDrawSurfaceShowGrid(qx::db::ReadUserBool(session, "ShowGrid", false));
}

LegacyRoad BringDiagramRowToCurrentForm(const qx::db::ClaimSession& session, qx::paradox::Dataset& row, TKVDraw& draw,
                                        LegacyMessages messages, bool gridDefault) {
  if (IsCurrentDiagramRow(row)) return LegacyRoad::Current;
  // Until the metafile is converted nothing may store the component's drawing over it.
  draw.SetStoringSuspended(true);
  abortSilentlyIf(qx::db::GuardedEdit(&row, messages.edit));
  qx::paradox::Field blob = row.fieldByName("DiagramBlob");
  // A row without a blob has nothing to convert and is only stamped; one with a blob counts as
  // failed until the new text is in the field.
  LegacyRoad road = LegacyRoad::Stamped;
  if (!blob.isNull()) {
    road = LegacyRoad::Failed;
    // Stays -1 when the field cannot be read, which the range check below turns away.
    std::int32_t scale = -1;
    try {
      scale = row.fieldByName("Scale").asInteger();
    } catch (const std::exception&) {
    }
    // Only the converter's own scale codes reach it.
    if (scale >= 0 && scale <= 4) {
      qx::base::TempFile metafile;
      qx::base::TempFile sketch;
      const std::vector<std::uint8_t> bytes = blob.asBytes();
      qx::base::writeFileAtomic(metafile.path(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      if (ConvertMetafileToSketch(metafile.path().string(), sketch.path().string(), scale)) {
        std::string text;
        try {
          text = qx::base::readFile(sketch.path(), kMaxSketchBytes);
        } catch (const std::exception&) {
          text.clear();
        }
        // An empty output never replaces the drawing.
        if (!text.empty()) {
          blob.setAsBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
          road = LegacyRoad::Converted;
        }
      }
    }
  }
  // A failed row keeps its metafile and gets no stamp, so a later call tries again. Storing stays
  // suspended and the edit begun above is not posted here.
  if (road == LegacyRoad::Failed) return road;
  draw.SetStoringSuspended(false);
  // Loads the new text before any setter runs: the setters store whatever the component holds, and
  // its former drawing would overwrite the converted one.
  draw.DataChange();
  row.fieldByName("Scale").setAsInteger(kCurrentScale);
  row.fieldByName("PicX").setAsInteger(1);
  row.fieldByName("PicY").setAsInteger(1);
  row.fieldByName("Zoom").setAsInteger(1);
  row.fieldByName("FontSize").setAsString("3");
  row.fieldByName("FontColor").setAsString("2");
  abortSilentlyIf(qx::db::GuardedPost(&row, messages.post));
  // The post ended the edit, and the setters in ApplyCanvasDefaults store through Changed, so the
  // row is edited and posted a second time.
  abortSilentlyIf(qx::db::GuardedEdit(&row, messages.edit));
  ApplyCanvasDefaults(session, draw, gridDefault);
  abortSilentlyIf(qx::db::GuardedPost(&row, messages.post));
  return road;
}

}  // namespace qx::sketch
