#include <gtest/gtest.h>

#include "qx/richtext/rtf.h"
#include "test_util.h"

using namespace qx::richtext;

namespace {

qx::richtext::Run run(std::string text, CharFormat f = {"Arial", 22, {}, 0}) { return {std::move(f), std::move(text)}; }

Paragraph para(std::vector<Inline> content, ParagraphFormat f = {}) { return {std::move(f), std::move(content)}; }

// A model that uses every property the writer knows.
Document richDocument() {
  Document d;
  d.page = {10440, 1469, 100, 200, 300, 400, 500, 600};

  ParagraphFormat pf;
  pf.alignment = Alignment::Right;
  pf.leftIndent = 720;
  pf.rightIndent = 360;
  pf.firstIndent = -180;
  pf.spaceBefore = 60;
  pf.spaceAfter = 120;
  pf.lineSpacing = 276;
  pf.lineMultiple = true;
  pf.tabs = {{1224, TabAlignment::Left, TabLeader::None},
             {3000, TabAlignment::Center, TabLeader::Dots},
             {5000, TabAlignment::Right, TabLeader::Hyphens},
             {6000, TabAlignment::Decimal, TabLeader::Underline},
             {7000, TabAlignment::Left, TabLeader::ThickLine},
             {8000, TabAlignment::Left, TabLeader::Equals}};
  pf.borders[Top] = {BorderStyle::Single, 10, 20, Rgb{1, 2, 3}};
  pf.borders[Left] = {BorderStyle::Double, 15, 0, {}};
  pf.borders[Bottom] = {BorderStyle::Dotted, 5, 40, {}};
  pf.borders[Right] = {BorderStyle::Thick, 30, 10, Rgb{255, 0, 0}};
  pf.pageBreakBefore = true;

  Field merge{" MERGEFIELD TAG152 ", "TAG152", {run("[[Insured]]", {"Arial", 22, Rgb{255, 0, 0}, MergeText | Bold})}};
  Field byCode{"MERGEFIELD CLAIM_NO", "CLAIM_NO", {}};
  Field page{"PAGE", "", {run("1")}};
  Picture png{PictureFormat::Png, {0x89, 'P', 'N', 'G', 0, 255}, 10, 20, 150, 300, 50, 75, 8};
  Picture wmf{PictureFormat::Wmf, {1, 0, 9, 0}, 100, 100, 1440, 1440, 100, 100, 7};
  Picture jpeg{PictureFormat::Jpeg, {0xff, 0xd8}, 1, 1, 0, 0, 100, 100, 8};
  Picture bmp{PictureFormat::Bitmap, {40, 0, 0, 0}, 1, 1, 0, 0, 100, 100, 8};
  Picture emf{PictureFormat::Emf, {1, 0, 0, 0}, 1, 1, 0, 0, 100, 100, 8};

  d.body.blocks.emplace_back(para(
      {run("Plain \\ {braces} tab\there\nline"),
       run("styled", {"Times New Roman", 19, Rgb{0, 128, 255}, Bold | Italic | Underline | StrikeOut}),
       run("sup", {"Arial", 22, {}, Superscript}), run("sub", {"Arial", 22, {}, Subscript}),
       run("hidden", {"Arial", 22, {}, Hidden}), run("café € Ω 中国 😀 \u00A0", {"ＭＳ 明朝", 24, {}, 0}), merge,
       byCode, page},
      pf));
  d.body.blocks.emplace_back(para({png, wmf, jpeg, bmp, emf}));

  Table t;
  TableRow r1{-108, 108, 400, Alignment::Center, {}};
  TableCell c1;
  c1.rightEdge = 1500;
  c1.borders[Top] = {BorderStyle::Single, 10, 0, {}};
  c1.borders[Bottom] = {BorderStyle::Dashed, 10, 0, Rgb{9, 9, 9}};
  c1.background = Rgb{200, 200, 200};
  c1.verticalMerge = CellMerge::First;
  c1.verticalAlign = CellVAlign::Bottom;
  c1.paragraphs = {para({run("a1")}), para({run("a1 second"), merge}, pf)};
  TableCell c2;
  c2.rightEdge = 4000;
  c2.horizontalMerge = CellMerge::First;
  c2.verticalAlign = CellVAlign::Center;
  c2.paragraphs = {para({})};
  TableCell c3;
  c3.rightEdge = 6000;
  c3.horizontalMerge = CellMerge::Continue;
  c3.paragraphs = {para({png})};
  r1.cells = {c1, c2, c3};
  TableRow r2{0, 0, -300, Alignment::Right, {}};
  TableCell c4 = c1;
  c4.verticalMerge = CellMerge::Continue;
  c4.paragraphs = {para({run("b1")})};
  r2.cells = {c4};
  t.rows = {r1, r2};
  d.body.blocks.emplace_back(t);
  d.body.blocks.emplace_back(para({}));
  Footnote note;
  note.paragraphs = {para({run("1", {"Arial", 16, {}, Superscript}), run(" A note.")}), para({run("Its second part.")})};
  Footnote endnote;
  endnote.endnote = true;
  endnote.paragraphs = {para({run("2 An endnote.")})};
  d.body.blocks.emplace_back(para({run("after the table"), run("1", {"Arial", 16, {}, Superscript}), note, run(" and"), endnote}));

  d.header.blocks.emplace_back(para({run("Header "), page}));
  d.footer.blocks.emplace_back(para({run("Form REP-1/Rev B", {"Arial", 12, {}, 0})}));
  d.titlePage = d.facingPages = true;
  d.firstHeader.blocks.emplace_back(para({run("First page")}));
  d.firstFooter.blocks.emplace_back(para({run("First foot")}));
  d.leftHeader.blocks.emplace_back(para({run("Left "), page}));
  d.leftFooter.blocks.emplace_back(para({run("Left foot")}));
  return d;
}

TEST(RoundTrip, EveryModelPropertySurvivesWriteAndRead) {
  Document d = richDocument();
  std::string rtf = writeRtf(d);
  Document again = readRtf(rtf);
  EXPECT_EQ(again.page, d.page);
  EXPECT_EQ(again.header, d.header);
  EXPECT_EQ(again.footer, d.footer);
  EXPECT_EQ(again.titlePage, d.titlePage);
  EXPECT_EQ(again.facingPages, d.facingPages);
  EXPECT_EQ(again.firstHeader, d.firstHeader);
  EXPECT_EQ(again.firstFooter, d.firstFooter);
  EXPECT_EQ(again.leftHeader, d.leftHeader);
  EXPECT_EQ(again.leftFooter, d.leftFooter);
  ASSERT_EQ(again.body.blocks.size(), d.body.blocks.size());
  for (size_t i = 0; i < d.body.blocks.size(); ++i) EXPECT_EQ(again.body.blocks[i], d.body.blocks[i]) << "block " << i;
  // Writing the model read back gives the same bytes.
  EXPECT_EQ(writeRtf(again), rtf);
}

TEST(RoundTrip, WrittenTextIsPlainAsciiRtf) {
  std::string rtf = writeRtf(richDocument());
  for (char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
  // A merge field is written as a standard field with its instruction.
  EXPECT_NE(rtf.find("{\\field{\\*\\fldinst{ MERGEFIELD TAG152 }}"), std::string::npos);
  EXPECT_NE(rtf.find("MERGEFIELD CLAIM_NO"), std::string::npos);
}

TEST(RoundTrip, MergeFieldGivenOnlyByNameGetsItsInstruction) {
  Document d;
  d.body.blocks.emplace_back(para({Field{"", "Claim No", {}}, Field{"", "TAG7", {}}}));
  std::vector<Field> f = qx::richtext::testing::fields(readRtf(writeRtf(d)).body);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].mergeName, "Claim No");
  EXPECT_EQ(f[1].mergeName, "TAG7");
}

// A field instruction past the reader's limit is cut at the same place however its text
// arrives (plain, escaped, in groups), before a character that does not fit whole, so
// that the model written and read again keeps it unchanged.
TEST(RoundTrip, LongFieldInstructionsAreCutAlikeWhateverTheirPieces) {
  const std::string escapes = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\\'e9\\u9556?x";
    return s;
  }();
  struct Case {
    const char* what;
    std::string instruction;  // RTF between \fldinst and the result
  };
  const Case cases[] = {
      {"plain text", " MERGEFIELD " + std::string(5000, 'a')},
      {"escapes at the limit", " MERGEFIELD " + std::string(3990, 'a') + escapes},
      {"escapes in groups", "{ MERGEFIELD " + std::string(3990, 'a') + "}{" + escapes.substr(0, 40) + "}" + escapes.substr(40)},
      {"escapes one byte on", " MERGEFIELD " + std::string(3991, 'a') + escapes},
  };
  std::string first;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Document d = readRtf("{\\rtf1\\ansi {\\field{\\*\\fldinst " + c.instruction + "}{\\fldrslt x}}}");
    const std::vector<Field> f = qx::richtext::testing::fields(d.body);
    ASSERT_EQ(f.size(), 1u);
    const std::string& instr = f[0].instruction;
    EXPECT_LE(instr.size(), 4096u);
    EXPECT_GT(instr.size(), 4090u);
    // Whole characters only: the byte after the cut would start a character.
    const auto last = static_cast<unsigned char>(instr.back());
    EXPECT_TRUE(last < 0x80 || (last & 0xC0) == 0x80) << int(last);
    EXPECT_EQ(readRtf(writeRtf(d)), d);
    if (std::string(c.what) == "escapes at the limit") {
      first = instr;
    } else if (std::string(c.what) == "escapes in groups") {
      EXPECT_EQ(instr, first);
    }
  }
}

TEST(RoundTrip, EmptyDocument) {
  Document d;
  EXPECT_EQ(readRtf(writeRtf(d)), d);
}

}  // namespace
