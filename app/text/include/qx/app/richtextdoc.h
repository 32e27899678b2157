#pragma once
// Our rich-text model shown in Qt's text document for editing, and read back.
// Runs, paragraphs and tables become Qt's own formats and frames; fields and pictures
// become single inline objects that carry the model's field or picture whole, so a
// merge field can be deleted or moved but never edited into something else, and a
// picture keeps its bytes.  Whatever Qt cannot show (paragraph borders, tab leaders,
// cell records) rides along as a format property and comes back unchanged.
#include <QMetaType>
#include <QTextFormat>

#include "qx/richtext/model.h"

class QTextDocument;
class QTextCursor;

namespace qx::app {

// Inline objects of the editor's document.
inline constexpr int kFieldObject = QTextFormat::UserObject + 1;
inline constexpr int kPictureObject = QTextFormat::UserObject + 2;

// Format properties that carry the model's own values.
inline constexpr int kFieldProperty = QTextFormat::UserProperty + 1;      // richtext::Field
inline constexpr int kPictureProperty = QTextFormat::UserProperty + 2;    // richtext::Picture
inline constexpr int kParagraphProperty = QTextFormat::UserProperty + 3;  // richtext::ParagraphFormat
inline constexpr int kStylesProperty = QTextFormat::UserProperty + 4;     // hidden and merge-text bits
inline constexpr int kRowsProperty = QTextFormat::UserProperty + 5;       // rows without their cells
inline constexpr int kCellProperty = QTextFormat::UserProperty + 6;       // richtext::TableCell without text
inline constexpr int kFillerProperty = QTextFormat::UserProperty + 7;     // a block Qt needs, not the text's
inline constexpr int kDefaultFontProperty = QTextFormat::UserProperty + 8;

// Editor pixels per twip at 100 percent (96 pixels an inch).
inline constexpr double kPixelsPerTwip = 96.0 / 1440.0;

// Replaces the document's content with the text; zoomPercent scales fonts, indents,
// tab stops, column widths and pictures.
void ToTextDocument(const qx::richtext::Text& text, QTextDocument& document, int zoomPercent = 100);
// The document's content as a text at the zoom it was shown with.
qx::richtext::Text FromTextDocument(const QTextDocument& document, int zoomPercent = 100);

// Inserts a field or a picture as one inline object at the cursor.
void InsertInlineField(QTextCursor& cursor, const qx::richtext::Field& field, int zoomPercent = 100);
void InsertInlinePicture(QTextCursor& cursor, const qx::richtext::Picture& picture, int zoomPercent = 100);

// Inserts a table at the cursor; the cursor goes to the block after it.
void InsertTableAt(QTextCursor& cursor, const qx::richtext::Table& table, int zoomPercent = 100);

// Paints fields (their shown text in the editing colour) and pictures of the document.
void InstallInlineObjects(QTextDocument& document);

// The paragraph under a block format, and the block format that shows a paragraph.
qx::richtext::ParagraphFormat ParagraphOfBlock(const QTextBlockFormat& format, int zoomPercent = 100);
QTextBlockFormat BlockOfParagraph(const qx::richtext::ParagraphFormat& format, int zoomPercent = 100);
qx::richtext::CharFormat CharOfFormat(const QTextCharFormat& format, int zoomPercent = 100);
QTextCharFormat FormatOfChar(const qx::richtext::CharFormat& format, int zoomPercent = 100);

}  // namespace qx::app

Q_DECLARE_METATYPE(qx::richtext::Field)
Q_DECLARE_METATYPE(qx::richtext::Picture)
Q_DECLARE_METATYPE(qx::richtext::ParagraphFormat)
Q_DECLARE_METATYPE(qx::richtext::TableCell)
Q_DECLARE_METATYPE(std::vector<qx::richtext::TableRow>)
