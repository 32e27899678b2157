#pragma once
// Diagram rows written by older versions keep a Windows metafile in DiagramBlob.
// Before such a row is edited or printed it is converted once into sketch text by
// the converter library mfsketch and stamped with the current-form markers.
#include <cstdint>
#include <filesystem>
#include <string>

namespace qx::paradox {
class Dataset;
}

namespace qx::db {
class ClaimSession;
}

namespace qx::sketch {

class TKVDraw;

// The converter library beside the executable (never looked up anywhere else).
std::filesystem::path ConverterLibraryPath();
// Tests point the lookup at another folder; an empty path restores the executable's.
void SetConverterLibraryFolder(const std::filesystem::path& folder);

// Converts the metafile file into a sketch text file; true only when the library's
// export returned 1.  A missing library or export gives false without a message.
// The library's own message boxes are shown through the UI service.
bool ConvertMetafileToSketch(const std::string& metafilePath, const std::string& sketchPath, std::int32_t scaleCode);

// Scale, PicX, PicY and Zoom read as integers are -6969, 1, 1 and 1.
bool IsCurrentDiagramRow(qx::paradox::Dataset& row);

// The user's canvas defaults, each stored through the component.  The diagram form
// includes the grid setting, the diagram print does not.
void ApplyCanvasDefaults(const qx::db::ClaimSession& session, TKVDraw& draw, bool includeGrid);

enum class LegacyRoad {
  Current,    // nothing to do
  Converted,  // the metafile became sketch text; stamped, defaults applied
  Stamped,    // no drawing to convert; stamped, defaults applied
  Failed,     // conversion failed or could not run: row untouched, storing suspended
};

struct LegacyMessages {
  std::uint16_t edit;
  std::uint16_t post;
};

// Brings the current row of `row` (bound to `draw`) to the current form: edit,
// convert, stamp, post, edit, canvas defaults, post.  A conversion that fails leaves
// the stored metafile and its markers as they are and suspends storing the drawing,
// so the row keeps its metafile for a later conversion.  A guarded operation that
// fails aborts silently (its box has been shown).
LegacyRoad BringDiagramRowToCurrentForm(const qx::db::ClaimSession& session, qx::paradox::Dataset& row, TKVDraw& draw,
                                        LegacyMessages messages, bool gridDefault);

}  // namespace qx::sketch
