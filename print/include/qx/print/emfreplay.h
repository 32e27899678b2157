#pragma once
// Draws an enhanced metafile (or a Windows metafile, read as one) onto the current
// page of a report canvas, record by record, so that its lines, shapes, texts and
// bitmaps become part of the page.
//
// Failures never reach the caller: a metafile the reader refuses, a damaged record
// or a drawing error ends the replay with an information box ("<message> EMFtoRP
// EnumEnhMetaFile Error"), and the canvas state is put back all the same.
//
// The replay keeps a little state between calls (the last move-to point, the current
// position, the selected object indexes), so replays must not overlap; they run on
// the user-interface thread.
#include <array>
#include <cstdint>
#include <span>

#include "qx/metafile/reader.h"
#include "qx/report/canvas.h"

namespace qx::print {

// Four integers whose meaning depends on the entry (see there).
using Placement = std::array<int, 4>;

// Replay of a picture painted at 600 dots per inch (rich-text pages): coordinates
// are divided by the divisors (callers pass 600), no offset.  The placement's first
// two members (the picture's size in 1/600 inch) and the resolutions do not change
// the replay: the metafile carries its own position on the page.
void DrawMetafileOnReport(report::Canvas& report, const metafile::Metafile& metafile, const Placement& placement,
                          double xDivisor, double yDivisor, int xResolution, int yResolution);
// The same for metafile bytes; a file the reader refuses draws nothing and shows the box.
void DrawMetafileOnReport(report::Canvas& report, std::span<const std::uint8_t> metafile, const Placement& placement,
                          double xDivisor, double yDivisor, int xResolution, int yResolution);

// Replay at an offset: placement[2] / 10000 and placement[3] / 10000 inches are
// added to every converted coordinate; the divisors are logical units per inch
// (callers pass the report's device pixels per inch).  placement[0..1] and the
// resolutions do not change the replay.
void DrawMetafileOnReportScaled(report::Canvas& report, const metafile::Metafile& metafile,
                                const Placement& placement, double xDivisor, double yDivisor, int xResolution,
                                int yResolution);
void DrawMetafileOnReportScaled(report::Canvas& report, std::span<const std::uint8_t> metafile,
                                const Placement& placement, double xDivisor, double yDivisor, int xResolution,
                                int yResolution);

// Logical metafile coordinates to report inches with the divisors and offsets of
// the last replay: x / divisor + offset.
double MetaToReportX(double x);
double MetaToReportY(double y);

}  // namespace qx::print
