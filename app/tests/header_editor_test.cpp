// The template editor window driven offscreen: its commands reach the template and
// its table, boxes go through the scripted ui, the height rule holds the window open.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

#include "qx/print/testing/merge_claim.h"
#include "qx/app/headereditor.h"
#include "qx/print/mergefields.h"
#include "qx/app/richtextdoc.h"
#include "qx/base/ui.h"
#include "qx/metafile/builder.h"
#include "qx/richtext/rtf.h"

using namespace qx::app;
using namespace qx::print;
using namespace qx::print::testing;
namespace rt = qx::richtext;

namespace {

// The cast to a reference throws std::bad_cast when the installed ui is not the scripted one, so a
// test stops there instead of waiting on a real dialog.
qx::base::ScriptedUi& scripted() { return dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()); }

// The message boxes shown so far (file choices and input queries left out).
std::vector<std::string> boxes() {
  std::vector<std::string> out;
  for (const auto& e : scripted().events())
    if (e.type == qx::base::UiEvent::Type::Message) out.push_back(e.text);
  return out;
}

class HeaderEditor : public ::testing::Test {
 protected:
  HeaderEditor() {
    qx::db::testing::addDefinedTable(tables_, qx::db::DefNamespace::DataFolder, "HEADER.DB");
    qx::test::writeFile(claim_.root() / "HEADER.DB", "");
    // The user is set before the form is built, and stored() looks up the row of this same number,
    // 7.
    claim_.session().CurrentUserID = 7;
    claim_.append(claim_.root(), "RPTFIELD.DB",
                  Row{{"UniqueIndex", 239}, {"FieldCode", "INSNAME"}, {"FieldName", "Insured Name"},
                      {"KMVGroup", 1}, {"KMVOrder", 1}, {"FieldKind", 0}});
    formPtr_ = std::make_unique<TForm_Header>(claim_.session(), false);
    windowPtr_ = std::make_unique<THeaderEditor>(*formPtr_);
  }
  // The chooser is set through a free function and outlives the fixture, so it is reset here;
  // otherwise a test's lambda would still answer in the next test.
  ~HeaderEditor() override { SetMergeFieldChooser({}); }
  // Opens the table anew instead of asking the form, so a test sees what was really posted. Empty
  // contents give an empty document without going through the RTF reader.
  rt::Document stored() {
    auto t = claim_.open(claim_.root(), "HEADER.DB");
    EXPECT_TRUE(t->locate("UserID", {qx::paradox::Scalar::ofNumber(7)}));
    const auto bytes = t->fieldByName("Contents").asBytes();
    if (bytes.empty()) return {};
    return rt::readRtf(std::string(bytes.begin(), bytes.end()));
  }
  // textCursor() returns a copy, but inserting through it edits the shared document and the
  // widget's own cursor moves along, so repeated calls append. With a selection, the text replaces
  // what is selected.
  void type(THeaderEditor& w, const QString& text) { w.editor()->textCursor().insertText(text); }
  // Sends the close event directly and reports whether the window accepted it. The event starts
  // out accepted, so false means the window refused. Unlike QWidget::close(), this does not hide
  // the window, so a test can go on using it.
  bool close(THeaderEditor& w) {
    QCloseEvent e;
    QCoreApplication::sendEvent(&w, &e);
    return e.isAccepted();
  }

  SampleClaim claim_;
  qx::paradox::testing::MemoryTables tables_;
  // The window is built on a reference to the form, so the form is declared first: members are
  // destroyed in reverse order, and the window goes before the form.
  std::unique_ptr<TForm_Header> formPtr_;
  std::unique_ptr<THeaderEditor> windowPtr_;
};

}  // namespace

TEST_F(HeaderEditor, MergeFieldsAndTypedTextAreSavedAndTheClipboardCarriesThemWhole) {
  EXPECT_EQ(windowPtr_->windowTitle(), kHeaderCaption);
  EXPECT_EQ(windowPtr_->heightRule()->text(), kHeaderHeightRule);
  SetMergeFieldChooser([](MergeFieldCatalogue&) {
    MergeFieldEntry e;
    e.uniqueIndex = 239, e.fieldCode = "INSNAME", e.fieldName = "Insured Name";
    return std::optional<MergeFieldEntry>(e);
  });
  type(*windowPtr_, "Insured: ");
  windowPtr_->action("Insert Merge Field")->trigger();
  windowPtr_->action("Save Current Edits")->trigger();
  const rt::Document d = stored();
  ASSERT_EQ(d.body.blocks.size(), 1u);
  EXPECT_EQ(rt::plainText(d.body), "Insured: [[Insured Name]]\n");
  const auto& p = std::get<rt::Paragraph>(d.body.blocks[0]);
  // The typed "Insured: " is one inline and the field the second, so the field was not flattened
  // into text.
  ASSERT_EQ(p.content.size(), 2u);
  EXPECT_EQ(std::get<rt::Field>(p.content[1]).mergeName, "INSNAME");

  // Copy everything and paste it at the end: the field comes back as a field.
  windowPtr_->editor()->selectAll();
  std::unique_ptr<QMimeData> mime(windowPtr_->editor()->createMimeDataFromSelection());
  ASSERT_TRUE(mime->hasFormat("text/rtf"));
  // Moving to the end also drops the selection. With everything still selected, the paste would
  // replace the original field and the count below would be 1.
  windowPtr_->editor()->moveCursor(QTextCursor::End);
  windowPtr_->editor()->insertFromMimeData(mime.get());
  // Pasting changes only the editor; this carries its text into the form's document, which is read
  // next.
  windowPtr_->syncToForm();
  int fields = 0;
  for (const auto& in : std::get<rt::Paragraph>(formPtr_->document().body.blocks[0]).content)
    fields += std::holds_alternative<rt::Field>(in);
  EXPECT_EQ(fields, 2);
}

TEST_F(HeaderEditor, TheHeightRuleKeepsATallTemplateOpenAndClosingStoresTheEdits) {
  // Each newline starts a new paragraph, so twelve calls leave twelve lines and an empty
  // thirteenth, more than the height rule lets through.
  for (int i = 0; i < 12; ++i) type(*windowPtr_, "A line of the header\n");
  EXPECT_FALSE(close(*windowPtr_));
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], kHeaderHeightRule);
  windowPtr_->editor()->selectAll();
  // Everything is selected, so this one word replaces all the lines and the template is short
  // enough to close.
  type(*windowPtr_, "Short");
  EXPECT_TRUE(close(*windowPtr_));
  // No save command was triggered: the accepted close alone stored the text.
  EXPECT_EQ(rt::plainText(stored().body), "Short\n");
}

TEST_F(HeaderEditor, ImportExportAndDeleteGoThroughTheTemplate) {
  qx::test::TempDir dir;
  rt::Document source;
  source.body.blocks.push_back(rt::Paragraph{{}, {rt::Run{{"Arial", 28, rt::Rgb{0, 0, 255}, rt::Bold}, "Imported"}}});
  qx::test::writeFile(dir.path() / "in.rtf", rt::writeRtf(source));
  // The answer is queued before the trigger because the command asks for its file while trigger()
  // is still running.
  scripted().answerFile(dir.path() / "in.rtf");
  windowPtr_->action("Import")->trigger();
  EXPECT_EQ(windowPtr_->editor()->toPlainText(), "Imported");
  EXPECT_EQ(windowPtr_->editor()->document()->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);

  scripted().answerFile(dir.path() / "out.rtf");
  windowPtr_->action("Export")->trigger();
  // Only the body is compared: font, size, colour and bold must survive the way through the editor
  // and back to RTF.
  EXPECT_EQ(rt::readRtf(qx::test::readFile(dir.path() / "out.rtf")).body, source.body);

  // A broken file is refused with a box and leaves the text.
  qx::test::writeFile(dir.path() / "bad.rtf", "{\\rtf1 {{{{");
  scripted().answerFile(dir.path() / "bad.rtf");
  windowPtr_->action("Import")->trigger();
  EXPECT_EQ(windowPtr_->editor()->toPlainText(), "Imported");

  windowPtr_->action("Save Current Edits")->trigger();
  EXPECT_EQ(rt::plainText(stored().body), "Imported\n");
  windowPtr_->action("Delete Template")->trigger();
  EXPECT_EQ(windowPtr_->editor()->toPlainText(), "");
  // stored() also expects to find the user's row, so deleting the template empties the contents
  // and keeps the row.
  EXPECT_TRUE(stored().body.empty());
}

TEST_F(HeaderEditor, PicturesAreCheckedByTypeAndPlacedAtTheirSize) {
  qx::test::TempDir dir;
  QImage img(8, 4, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(QString::fromStdString((dir.path() / "logo.bmp").string()), "BMP"));
  qx::metafile::WmfBuilder wmf;
  wmf.rectangle(0, 0, 100, 50).eof();
  qx::test::writeFile(dir.path() / "logo.wmf", wmf.str());
  qx::test::writeFile(dir.path() / "fake.jpg", "not a jpeg");
  qx::test::writeFile(dir.path() / "logo.png", "png");
  // A bitmap named as a JPEG, and a bitmap header declaring 30000 x 30000 pixels.
  std::filesystem::copy_file(dir.path() / "logo.bmp", dir.path() / "bitmap.jpg");
  // 54 bytes are the 14-byte file header and the 40-byte info header of a BMP, so no pixel data
  // follows.
  std::string forged = qx::test::readFile(dir.path() / "logo.bmp").substr(0, 54);
  // Width and height are little-endian 32-bit values at offsets 18 and 22: bytes 30 75 00 00 read
  // as 0x7530, which is 30000.
  for (int at : {18, 22}) {
    forged[at] = char(0x30), forged[at + 1] = char(0x75), forged[at + 2] = 0, forged[at + 3] = 0;
  }
  qx::test::writeFile(dir.path() / "forged.bmp", forged);
  struct Case {
    const char* file;
    // Empty means the file must be refused, and then box holds the message expected; for a placed
    // picture box is null and not read.
    std::optional<rt::PictureFormat> placed;
    const char* box;
  };
  const Case cases[] = {
      {"logo.bmp", rt::PictureFormat::Bitmap, nullptr},
      {"logo.wmf", rt::PictureFormat::Wmf, nullptr},
      {"fake.jpg", std::nullopt, kGraphicError},
      {"bitmap.jpg", std::nullopt, kGraphicError},
      {"forged.bmp", std::nullopt, kGraphicError},
      {"logo.png", std::nullopt, kGraphicTypesWarning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    windowPtr_->editor()->clear();
    // Drops the boxes of the previous case, so that the count of one below belongs to this file
    // alone.
    scripted().clear();
    scripted().answerFile(dir.path() / c.file);
    windowPtr_->action("Insert Graphic")->trigger();
    windowPtr_->syncToForm();
    const rt::Text& body = formPtr_->document().body;
    if (c.placed) {
      ASSERT_EQ(body.blocks.size(), 1u);
      const auto& p = std::get<rt::Paragraph>(body.blocks[0]);
      ASSERT_EQ(p.content.size(), 1u);
      const auto& pic = std::get<rt::Picture>(p.content[0]);
      EXPECT_EQ(pic.format, *c.placed);
      // The bitmap is 8 by 4 pixels and the metafile draws a 100 by 50 rectangle, yet both are
      // placed at 3000 by 1000: the goal size does not follow the picture's own proportions.
      EXPECT_EQ(pic.goalWidth, 3000);
      EXPECT_EQ(pic.goalHeight, 1000);
      EXPECT_TRUE(boxes().empty());
    } else {
      EXPECT_EQ(windowPtr_->editor()->toPlainText(), "");
      ASSERT_EQ(boxes().size(), 1u);
      EXPECT_EQ(boxes()[0], c.box);
    }
  }
}

TEST_F(HeaderEditor, FormattingCommandsTablesSymbolsFindReplaceAndZoom) {
  type(*windowPtr_, "one two one");
  windowPtr_->editor()->selectAll();
  // The window's dialogs are replaceable functions; each must be set before its command is
  // triggered. An empty optional or false would stand for a cancelled dialog.
  windowPtr_->dialogs.chooseFont = [](const QFont&) {
    QFont f("Courier New", 14);
    f.setItalic(true);
    return std::optional<QFont>(f);
  };
  windowPtr_->action("Character")->trigger();
  windowPtr_->dialogs.editParagraph = [](rt::ParagraphFormat& p) {
    p.alignment = rt::Alignment::Right;
    p.leftIndent = 720;
    return true;
  };
  windowPtr_->action("Paragraph")->trigger();
  windowPtr_->dialogs.editBorders = [](rt::ParagraphFormat& p) {
    p.borders[rt::Bottom] = rt::Border{rt::BorderStyle::Single, 15, 0, std::nullopt};
    return true;
  };
  windowPtr_->action("Borders")->trigger();

  // Replace asks twice, first for the text to find and then for its replacement, so the answers
  // are queued in that order. Both occurrences change: "one two one" becomes "three two three".
  scripted().answerInput("one").answerInput("three");
  windowPtr_->action("Replace")->trigger();
  // Ends any selection, so the symbol is added after the text and does not overwrite it.
  windowPtr_->editor()->moveCursor(QTextCursor::End);
  windowPtr_->dialogs.chooseSymbol = [] { return std::optional<QString>(QString::fromUtf8("\u00A9")); };
  windowPtr_->action("Insert Symbol")->trigger();
  windowPtr_->dialogs.chooseTableSize = [] { return std::optional<std::pair<int, int>>({2, 3}); };
  windowPtr_->action("Insert Table")->trigger();

  windowPtr_->zoomEdit()->setValue(200);
  EXPECT_EQ(windowPtr_->editor()->zoom, 200);
  windowPtr_->syncToForm();
  const rt::Text& body = formPtr_->document().body;
  // At least two, because the paragraph and the table may be followed by a further paragraph.
  ASSERT_GE(body.blocks.size(), 2u);
  const auto& p = std::get<rt::Paragraph>(body.blocks[0]);
  EXPECT_EQ(rt::plainText(p), "three two three\u00A9");
  EXPECT_EQ(p.format.alignment, rt::Alignment::Right);
  EXPECT_EQ(p.format.leftIndent, 720);
  EXPECT_EQ(p.format.borders[rt::Bottom].style, rt::BorderStyle::Single);
  const auto& run = std::get<rt::Run>(p.content[0]);
  // The text was replaced after the font was set, so this also shows that the replacement took
  // over the formatting.
  EXPECT_EQ(run.format.font, "Courier New");
  EXPECT_EQ(run.format.halfPoints, 28);  // the same at 200 percent
  EXPECT_TRUE(run.format.styles & rt::Italic);
  const auto& table = std::get<rt::Table>(body.blocks[1]);
  ASSERT_EQ(table.rows.size(), 2u);
  ASSERT_EQ(table.rows[0].cells.size(), 3u);
  // The right edge of the last of three cells is the page width, so the new table spans the whole
  // page.
  EXPECT_EQ(table.rows[0].cells[2].rightEdge, kHeaderPageWidth);

  scripted().answerInput("missing");
  windowPtr_->action("Find")->trigger();
  // The ui was not cleared during this test, so a count of one also shows that none of the earlier
  // commands put up a message box.
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], "\"missing\" was not found.");
}
