// The template editor's document: our rich text shown in Qt's text document and read
// back unchanged, at any zoom.
#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "qx/print/headertemplate.h"
#include "qx/app/richtextdoc.h"
#include "qx/richtext/rtf.h"

using namespace qx::app;
using namespace qx::print;
namespace rt = qx::richtext;

namespace {

rt::Run run(std::string text, unsigned styles = 0, std::optional<rt::Rgb> color = {}, int halfPoints = 22,
            std::string font = "Arial") {
  return rt::Run{rt::CharFormat{std::move(font), halfPoints, color, styles}, std::move(text)};
}

rt::Paragraph para(std::vector<rt::Inline> content, rt::ParagraphFormat f = {}) {
  return rt::Paragraph{std::move(f), std::move(content)};
}

rt::Picture picture(rt::PictureFormat format) {
  rt::Picture p;
  p.format = format;
  p.data = {1, 2, 3, 4, 5};
  p.widthPx = 40, p.heightPx = 20, p.goalWidth = 3000, p.goalHeight = 1000, p.scaleX = 50;
  return p;
}

rt::Table table() {
  rt::Table t;
  for (int r = 0; r < 2; ++r) {
    rt::TableRow row;
    row.gap = 108;
    row.left = 100 * r;
    row.height = -400;
    for (int c = 0; c < 3 - r; ++c) {  // the second row is one cell short
      rt::TableCell cell;
      cell.rightEdge = 2000 * (c + 1);
      cell.borders[rt::Top] = rt::Border{rt::BorderStyle::Double, 30, 20, rt::Rgb{1, 2, 3}};
      if (c == 1) cell.background = rt::Rgb{200, 220, 240};
      cell.verticalAlign = rt::CellVAlign::Center;
      cell.paragraphs.push_back(para({run("r" + std::to_string(r) + "c" + std::to_string(c))}));
      if (c == 0) cell.paragraphs.push_back(para({run("second", rt::Bold)}));
      row.cells.push_back(std::move(cell));
    }
    t.rows.push_back(std::move(row));
  }
  return t;
}

rt::Text sample() {
  rt::ParagraphFormat centred;
  centred.alignment = rt::Alignment::Center;
  centred.leftIndent = 333, centred.rightIndent = 17, centred.firstIndent = -177;
  centred.spaceBefore = 61, centred.spaceAfter = 119, centred.lineSpacing = -300;
  centred.tabs = {{1440, rt::TabAlignment::Right, rt::TabLeader::Dots},
                  {2881, rt::TabAlignment::Decimal, rt::TabLeader::None}};
  centred.borders[rt::Bottom] = rt::Border{rt::BorderStyle::Single, 15, 40, std::nullopt};
  rt::Text t;
  t.blocks.push_back(para({run("Plain "), run("bold italic", rt::Bold | rt::Italic, rt::Rgb{255, 0, 0}, 31),
                           run("under\tstrike\nline", rt::Underline | rt::StrikeOut, {}, 20, "Times New Roman"),
                           run("sup", rt::Superscript), run("sub", rt::Subscript), run("hid", rt::Hidden),
                           run("default font", 0, {}, 24, "")},
                          centred));
  t.blocks.push_back(para({run("Insured: "), MakeTemplateMergeField("INSNAME", "Insured Name"), run(" and "),
                           MakeTemplateMergeField("TAG152", "Paid"), picture(rt::PictureFormat::Wmf),
                           picture(rt::PictureFormat::Jpeg)}));
  t.blocks.push_back(table());
  t.blocks.push_back(para({}));
  t.blocks.push_back(para({run("after the empty paragraph")}));
  return t;
}

// Readable failures: the texts as RTF.
std::string rtf(const rt::Text& t) {
  rt::Document d;
  d.body = t;
  return rt::writeRtf(d);
}

}  // namespace

TEST(RichTextDocument, TextComesBackUnchangedAtEveryZoom) {
  struct Case {
    const char* name;
    rt::Text text;
  };
  rt::Text endsWithTable;
  endsWithTable.blocks.push_back(table());
  rt::Text startsWithTable = endsWithTable;
  startsWithTable.blocks.push_back(para({run("after")}));
  const Case cases[] = {{"everything", sample()}, {"empty", {}}, {"table last", endsWithTable},
                        {"table first", startsWithTable}};
  for (const Case& c : cases) {
    for (int zoom : {100, 150, 75}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(zoom));
      QTextDocument doc;
      ToTextDocument(c.text, doc, zoom);
      const rt::Text back = FromTextDocument(doc, zoom);
      EXPECT_EQ(rtf(back), rtf(c.text));
      EXPECT_TRUE(back == c.text);
    }
  }
}

TEST(RichTextDocument, QtShowsTheFormatsAndFieldsAreSingleObjects) {
  QTextDocument doc;
  ToTextDocument(sample(), doc, 200);
  const QTextBlock first = doc.begin();
  EXPECT_EQ(first.blockFormat().alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_NEAR(first.blockFormat().leftMargin(), 333 * kPixelsPerTwip * 2, 1e-9);
  const QTextBlock second = first.next();
  // "Insured: " + field + " and " + field + two pictures: each object is one character.
  EXPECT_EQ(second.text().size(), QString("Insured: ").size() + 1 + 5 + 1 + 2);
  auto it = second.begin();
  EXPECT_NEAR(it.fragment().charFormat().fontPointSize(), 22, 1e-9);  // 11 points at 200 percent
  ++it;
  EXPECT_EQ(it.fragment().charFormat().objectType(), kFieldObject);
  // The table is a Qt table of three columns with the short row padded.
  QTextTable* qt = nullptr;
  for (auto f = doc.rootFrame()->begin(); !f.atEnd(); ++f)
    if (auto* t = qobject_cast<QTextTable*>(f.currentFrame())) qt = t;
  ASSERT_TRUE(qt);
  EXPECT_EQ(qt->rows(), 2);
  EXPECT_EQ(qt->columns(), 3);
  EXPECT_EQ(qt->cellAt(0, 1).firstCursorPosition().block().text(), "r0c1");
}

TEST(RichTextDocument, EditsMadeInQtReachTheModel) {
  QTextDocument doc;
  ToTextDocument(sample(), doc, 100);
  // Delete the first merge field as a whole and type after the last paragraph.
  QTextCursor c(doc.begin().next());
  c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 9);
  c.deleteChar();
  QTextCursor end(&doc);
  end.movePosition(QTextCursor::End);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setFontPointSize(12);
  bold.setFontFamilies({"Arial"});
  end.insertText(" typed", bold);
  InsertInlineField(end, MakeTemplateMergeField("X1", "New"));
  const rt::Text back = FromTextDocument(doc);
  const auto& p = std::get<rt::Paragraph>(back.blocks[1]);
  EXPECT_EQ(rt::plainText(p), "Insured:  and [[Paid]]");
  const auto& last = std::get<rt::Paragraph>(back.blocks.back());
  ASSERT_EQ(last.content.size(), 3u);
  EXPECT_EQ(std::get<rt::Run>(last.content[1]).text, " typed");
  EXPECT_EQ(std::get<rt::Run>(last.content[1]).format.styles, unsigned(rt::Bold));
  EXPECT_EQ(std::get<rt::Run>(last.content[1]).format.halfPoints, 24);
  EXPECT_EQ(std::get<rt::Field>(last.content[2]).mergeName, "X1");
}

TEST(RichTextDocument, ReadRtfTemplateSurvivesTheEditorAndTheWriter) {
  // A template as it is stored, through the editor and back to the same text.
  rt::Document d;
  d.page.width = kHeaderPageWidth;
  d.body = sample();
  const rt::Document stored = rt::readRtf(rt::writeRtf(d));
  QTextDocument doc;
  ToTextDocument(stored.body, doc);
  rt::Document again = stored;
  again.body = FromTextDocument(doc);
  EXPECT_EQ(rt::writeRtf(again), rt::writeRtf(stored));
}
