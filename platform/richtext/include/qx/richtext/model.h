#pragma once
// The rich-text document model: what an RTF text holds that our reports print.
// Every length is in twips (1/1440 inch); texts are UTF-8.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qx::richtext {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Character style bits. MergeText marks the text a merge field shows (the reader sets
// it on every run of a merge field's result; the writer leaves it to the field).
enum CharStyle : unsigned {
  Bold = 0x01,
  Italic = 0x02,
  Underline = 0x04,
  StrikeOut = 0x08,
  Superscript = 0x10,
  Subscript = 0x20,
  Hidden = 0x40,
  MergeText = 0x80,
};

// What a font table says of a font besides its name (\froman, \fswiss, ... and \fprq).
enum class FontFamily : std::uint8_t { Unknown, Roman, Swiss, Modern, Script, Decorative, Technical };
enum class FontPitch : std::uint8_t { Default, Fixed, Variable };

struct CharFormat {
  std::string font;                // font name; empty: the reader's default font
  int halfPoints = 24;             // size in half points
  std::optional<Rgb> color;        // none: automatic (black)
  unsigned styles = 0;             // CharStyle bits
  FontFamily fontFamily = FontFamily::Unknown;
  FontPitch fontPitch = FontPitch::Default;
  bool operator==(const CharFormat&) const = default;
};

// A stretch of text in one format. '\t' is a tab, '\n' a line break in the paragraph.
struct Run {
  CharFormat format;
  std::string text;
  bool operator==(const Run&) const = default;
};

enum class PictureFormat { Jpeg, Png, Bitmap, Wmf, Emf };

// A picture as the text carries it: its bytes (Bitmap: a device-independent bitmap
// without file header; Wmf: metafile records without placeable header) and its size.
struct Picture {
  PictureFormat format = PictureFormat::Png;
  std::vector<std::uint8_t> data;
  int widthPx = 0, heightPx = 0;        // source size (metafiles: in their own units)
  int goalWidth = 0, goalHeight = 0;    // wanted size in twips; 0: not given
  int scaleX = 100, scaleY = 100;       // per cent
  int metafileMapMode = 8;              // Wmf only
  bool operator==(const Picture&) const = default;
};

// A field: its instruction and the result it shows. A merge field ("MERGEFIELD name")
// carries the name, which the merge callback gets; every other field keeps its text.
struct Field {
  std::string instruction;   // e.g. " MERGEFIELD TAG152 " or "PAGE"
  std::string mergeName;     // empty: not a merge field
  std::vector<Run> result;
  bool isMerge() const { return !mergeName.empty(); }
  bool operator==(const Field&) const = default;
};

struct Paragraph;

// A footnote (or an endnote) where its reference stands: its text, which begins with its
// own mark.  The reference mark in the running text is a run of its own before it.
struct Footnote {
  std::vector<Paragraph> paragraphs;
  bool endnote = false;  // printed after the body instead of at the foot of its page
  bool operator==(const Footnote&) const;
};

using Inline = std::variant<Run, Picture, Field, Footnote>;

enum class Alignment { Left, Center, Right, Justify };
enum class TabAlignment { Left, Center, Right, Decimal };
enum class TabLeader { None, Dots, Hyphens, Underline, ThickLine, Equals };

struct TabStop {
  int position = 0;
  TabAlignment alignment = TabAlignment::Left;
  TabLeader leader = TabLeader::None;
  bool operator==(const TabStop&) const = default;
};

enum class BorderStyle { None, Single, Thick, Double, Dotted, Dashed, Hairline };

struct Border {
  BorderStyle style = BorderStyle::None;
  int width = 0;     // line width
  int space = 0;     // distance to the text
  std::optional<Rgb> color;
  bool operator==(const Border&) const = default;
};

// Borders in the order top, left, bottom, right.
enum BorderSide { Top = 0, Left = 1, Bottom = 2, Right = 3 };
using Borders = std::array<Border, 4>;

struct ParagraphFormat {
  Alignment alignment = Alignment::Left;
  int leftIndent = 0, rightIndent = 0, firstIndent = 0;
  int spaceBefore = 0, spaceAfter = 0;
  // 0: single; > 0: at least; < 0: exactly its magnitude. With lineMultiple the value
  // is a multiple of single spacing in 240ths.
  int lineSpacing = 0;
  bool lineMultiple = false;
  std::vector<TabStop> tabs;   // ascending positions
  Borders borders;
  bool pageBreakBefore = false;
  bool operator==(const ParagraphFormat&) const = default;
};

struct Paragraph {
  ParagraphFormat format;
  std::vector<Inline> content;
  bool operator==(const Paragraph&) const = default;
};


enum class CellMerge { None, First, Continue };
enum class CellVAlign { Top, Center, Bottom };

// One cell record of a table row. rightEdge is measured from the left margin.
struct TableCell {
  int rightEdge = 0;
  Borders borders;
  std::optional<Rgb> background;
  CellMerge verticalMerge = CellMerge::None;
  CellMerge horizontalMerge = CellMerge::None;
  CellVAlign verticalAlign = CellVAlign::Top;
  std::vector<Paragraph> paragraphs;   // at least one
  bool operator==(const TableCell&) const = default;
};

struct TableRow {
  int left = 0;        // position of the row's left edge
  int gap = 0;         // half the space between cells
  int height = 0;      // 0: automatic; > 0: at least; < 0: exactly
  Alignment alignment = Alignment::Left;
  std::vector<TableCell> cells;
  bool operator==(const TableRow&) const = default;
};

struct Table {
  std::vector<TableRow> rows;
  bool operator==(const Table&) const = default;
};

using Block = std::variant<Paragraph, Table>;

// One flow of text: the body, the header or the footer.
struct Text {
  std::vector<Block> blocks;
  bool empty() const { return blocks.empty(); }
  bool operator==(const Text&) const = default;
};

struct PageSetup {
  int width = 12240, height = 15840;   // Letter
  int marginLeft = 1800, marginRight = 1800, marginTop = 1440, marginBottom = 1440;
  int headerDistance = 720, footerDistance = 720;
  bool operator==(const PageSetup&) const = default;
};

struct Document {
  PageSetup page;
  // header and footer are every page's, or with facingPages the right (odd) pages'.
  Text body, header, footer;
  // With titlePage the first page has its own header and footer (empty ones too).
  bool titlePage = false;
  Text firstHeader, firstFooter;
  // With facingPages the left (even) pages have their own header and footer.
  bool facingPages = false;
  Text leftHeader, leftFooter;
  bool operator==(const Document&) const = default;
};

// The header or footer that page (from 1) of the document shows.
const Text& headerOf(const Document& document, int page);
const Text& footerOf(const Document& document, int page);

// The text a reader sees: paragraphs end with '\n', so do table cells; tabs and line
// breaks stay; hidden text, pictures and footnotes are left out (a note's reference mark
// is running text); fields show their result.
std::string plainText(const Text& text);
std::string plainText(const Paragraph& paragraph);
std::string resultText(const Field& field);

}  // namespace qx::richtext
