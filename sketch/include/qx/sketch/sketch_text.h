#pragma once
// Sketch text: the ini-style text a drawing is stored as, one "Canvas" section for
// the surface settings and one numbered section per object.
#include <filesystem>
#include <string>
#include <string_view>

#include "qx/base/ini.h"
#include "qx/sketch/draw_object.h"

namespace qx::sketch {

// The surface settings kept with a drawing; the defaults are those a file without
// the key reads as.
struct SketchCanvasSettings {
  std::int32_t VirtualSize = 960;
  double UnitsPerDOT = 24;
  bool ShowGrid = true;
  bool JoinObjects = false;
  double CanvasZoom = 100;
  BrushStyle CurrentBrushStyle = BrushStyle::Clear;
  Color CurrentBrushColor = 0;
  PenStyle CurrentPenStyle = PenStyle::Solid;
  Color CurrentPenColor = 0;
  SketchFont CurrentFont{"Arial", 0, 26, false, false, false, false};
  std::int32_t CurrentTextLocation = 0;
  std::string CurrentText;
  std::int32_t CurrentAngle = 0;
  bool CurrentThick = false;
  bool ScaleMode = false;
  bool operator==(const SketchCanvasSettings&) const = default;
};

// A whole drawing: settings and objects in drawing order (first drawn first).
struct Sketch {
  SketchCanvasSettings canvas;
  DrawObjectList objects;
};

// Writes the drawing into doc: the Canvas keys, one section per object and the end
// marker.  Keys already in doc are replaced in place, others appended.
void WriteSketch(qx::base::IniDocument& doc, const SketchCanvasSettings& canvas, const DrawObjectList& objects);
// Reads a drawing from doc; anything missing or unreadable takes the key's default.
Sketch ReadSketch(const qx::base::IniDocument& doc);

// The sketch text of a drawing as stored bytes (code page 1252, CR LF).
std::string SketchToText(const SketchCanvasSettings& canvas, const DrawObjectList& objects);
// Reads stored bytes of any content; what is not sketch text reads as defaults.
Sketch SketchFromText(std::string_view bytes);

// Writes the drawing into a file, keeping what the file already holds beyond the
// keys written; the file is replaced atomically.
void SaveSketchFile(const std::filesystem::path& path, const SketchCanvasSettings& canvas,
                    const DrawObjectList& objects);
// Reads a drawing from a file; a missing file gives the defaults and no objects.  A
// file that exists but cannot be read raises qx::base::PathError.
Sketch LoadSketchFile(const std::filesystem::path& path);

}  // namespace qx::sketch
