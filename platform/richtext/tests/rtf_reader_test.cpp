#include <gtest/gtest.h>

#include "qx/richtext/rtf.h"
#include "test_util.h"

using namespace qx::richtext;
using namespace qx::richtext::testing;

namespace {

struct TextCase {
  const char* rtf;
  const char* text;
};

class ReaderText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReaderText, VisibleTextIsDecodedToUtf8) {
  EXPECT_EQ(plainText(readRtf(GetParam().rtf).body), GetParam().text) << GetParam().rtf;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderText,
    ::testing::Values(
        TextCase{R"({\rtf1 Hello\par World})", "Hello\nWorld\n"},
        TextCase{"{\\rtf1 one\r\ntwo\\\r\nthree}", "onetwo\nthree\n"},
        // code pages
        TextCase{R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'80\'93x\'94})", "café €“x”\n"},
        TextCase{R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})", "При\n"},
        TextCase{R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset204 Cyr;}}\f1\'cf\f0\'e9})", "Пé\n"},
        TextCase{R"({\rtf1\ansi{\fonttbl{\f0\cpg1253 Gr;}}\f0\'e1})", "α\n"},
        TextCase{R"({\rtf1\mac \'8e\'a5})", "é•\n"},
        TextCase{R"({\rtf1\pc \'82\'b3})", "é│\n"},
        TextCase{R"({\rtf1\ansi\ansicpg932 \'82\'a0\'83A})", "あア\n"},
        // \u with the \uc skip count
        TextCase{R"({\rtf1 a\u8364?b})", "a€b\n"},
        TextCase{R"({\rtf1\uc2 \u8364\'80\'80x})", "€x\n"},
        TextCase{R"({\rtf1\uc0\u915 G})", "ΓG\n"},
        TextCase{R"({\rtf1\uc1\u8364\'80z})", "€z\n"},
        TextCase{R"({\rtf1\uc1\u8364\tab z})", "€z\n"},
        TextCase{R"({\rtf1 {\uc3\u8364}ab})", "€ab\n"},
        TextCase{R"({\rtf1 \u-3913?})", "\xEF\x82\xB7\n"},
        TextCase{R"({\rtf1 \u-10179?\u-8704?})", "😀\n"},
        TextCase{R"({\rtf1 {\upr{x}{\*\ud{\u915?}}}})", "Γ\n"},
        // special characters
        TextCase{R"({\rtf1 a\tab b\line c\~d\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
                 "a\tb\nc\u00A0d—–•‘’“”\n"},
        TextCase{R"({\rtf1 \{x\}\\y\-z})", "{x}\\yz\n"},
        // what does not show
        TextCase{R"({\rtf1 {\*\unknown x}{\stylesheet{\s0 Normal;}}{\info{\title t}}a{\v hidden}b})", "ab\n"},
        TextCase{R"({\rtf1 a{\*\blob\bin3 }}}}b})", "ab\n"},
        TextCase{R"({\rtf1 a{\footnote note}b{\*\bkmkstart m}c})", "abc\n"},
        TextCase{R"({\rtf1 {\object\objemb{\*\objclass Paint}{\*\objdata 0102}{\result shown}}})", "shown\n"},
        TextCase{R"({\rtf1 {\pntext 1.\tab}item})", "1.\titem\n"},
        // the symbol fonts' bytes, and their private-use aliases, are their signs
        TextCase{R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\froman\fcharset2 Symbol;}}a {\f1 \'b9 abc \'e9\'f9}})",
                 "a \u2260 \u03B1\u03B2\u03C7 \u23A1\u23A4\n"},
        TextCase{R"({\rtf1{\fonttbl{\f3\ftech Symbol;}}\f3 D\'73\'72\'6d})", "\u0394\u03C3\u03C1\u03BC\n"},
        TextCase{R"({\rtf1{\fonttbl{\f1\fcharset2 Symbol;}}\f1\u-3911?\u61623?\~\bullet})",
                 "\u2260\u2022\u00A0\u2022\n"},
        TextCase{R"({\rtf1{\fonttbl{\f1\fcharset2 Symbol;}}{\listtext\f1\'b7\tab}Item})", "\u2022\tItem\n"},
        TextCase{R"({\rtf1{\fonttbl{\f1\fnil\fcharset2 Wingdings;}}\f1\'fc J0})", "\u2713 \u263A\U0001F5C0\n"},
        // a table that names another character set holds characters already; other
        // symbol fonts have no table of their own
        TextCase{R"({\rtf1{\fonttbl{\f1\fcharset0 Symbol;}}\f1 abc\u8800?})", "abc\u2260\n"},
        TextCase{R"({\rtf1{\fonttbl{\f1\fcharset2 Marlett;}}\f1\'b9})", "\u00B9\n"},
        // text after the closing brace is not part of the document
        TextCase{R"({\rtf1 done}} trailing)", "done\n"},
        TextCase{R"(  {\rtf Old header})", "Old header\n"}));

struct ErrorCase {
  std::string rtf;
  const char* message;
};

class ReaderError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReaderError, BrokenTextIsRefusedWithClearMessage) {
  try {
    readRtf(GetParam().rtf);
    FAIL() << "accepted " << GetParam().rtf.substr(0, 60);
  } catch (const RtfError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderError,
    ::testing::Values(ErrorCase{"", "not an RTF text"}, ErrorCase{"plain text", "not an RTF text"},
                      ErrorCase{"{\\rtf1 open {\\b bold}", "unbalanced braces"},
                      ErrorCase{"{\\rtf1 {\\*\\x skipped", "unbalanced braces"},
                      ErrorCase{"{\\rtf1 " + std::string(300, '{') + std::string(301, '}'), "nests groups too deeply"},
                      ErrorCase{"{\\rtf1 {\\pict\\pngblip\\bin100 ab}}", "past the end"},
                      ErrorCase{"{\\rtf1 {\\*\\x\\bin-5 ab}}", "past the end"}));

TEST(Reader, LimitsCapInputAndModel) {
  ReadLimits small;
  small.maxInputBytes = 10;
  EXPECT_THROW(readRtf("{\\rtf1 0123456789}", small), RtfError);
  ReadLimits model;
  model.maxModelBytes = 10000;
  std::string many = "{\\rtf1 ";
  for (int i = 0; i < 2000; ++i) many += "\\par";
  EXPECT_THROW(readRtf(many + "}", model), RtfError);
  EXPECT_NO_THROW(readRtf(many + "}"));
}

TEST(Reader, PageSetupFromDocumentAndFirstSection) {
  Document d = readRtf(R"({\rtf1\paperw10440\paperh1469\margl100\margr200\margt300\margb400\headery500\footery600)"
                       R"(\sectd\marglsxn110\pgwsxn10000 a\sect\sectd\marglsxn999 b})");
  EXPECT_EQ(d.page, (PageSetup{10000, 1469, 110, 200, 300, 400, 500, 600}));
  EXPECT_EQ(plainText(d.body), "a\nb\n");
  EXPECT_EQ(readRtf("{\\rtf1 x}").page, PageSetup{});
}

TEST(Reader, CharacterFormatsFollowGroupsAndPlain) {
  Document d = readRtf(R"({\rtf1\deff1{\fonttbl{\f0\fswiss Arial;}{\f1 Times New Roman;}})"
                       R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
                       R"(a{\f0\fs20\cf1\b\i b{\ul\strike c}}{\super d\sub e\nosupersub f}\cf2 g\plain h})");
  std::vector<qx::richtext::Run> r = runs(d.body);
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0].format, (CharFormat{"Times New Roman", 24, {}, 0}));
  EXPECT_EQ(r[1].format, (CharFormat{"Arial", 20, Rgb{255, 0, 0}, Bold | Italic, FontFamily::Swiss}));
  EXPECT_EQ(r[2].format.styles, unsigned(Bold | Italic | Underline | StrikeOut));
  EXPECT_EQ(r[3].text, "d");
  EXPECT_EQ(r[3].format.styles, unsigned(Superscript));
  EXPECT_EQ(r[4].format.styles, unsigned(Subscript));
  EXPECT_EQ(r[5].text, "f");
  EXPECT_EQ(r[6].format.color, (Rgb{0, 0, 255}));
  EXPECT_EQ(r[7].text, "h");
  EXPECT_EQ(r[7].format, (CharFormat{"Times New Roman", 24, {}, 0}));
}

TEST(Reader, FontFamiliesAndPitchesComeWithTheFontName) {
  Document d = readRtf(R"({\rtf1{\fonttbl{\f0\fbidi \froman\fcharset0\fprq2 Book Serif;}{\f1\fmodern\fprq1 Pica;})"
                       R"({\f2\fnil\fprq1 Typewriter;}{\f3\fcharset2 Symbol;}})"
                       R"(\f0 a\f1 b\f2 c{\field{\*\fldinst\f3 PAGE}{\fldrslt\f3 d}}})");
  std::vector<qx::richtext::Run> r = runs(d.body);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].format, (CharFormat{"Book Serif", 24, {}, 0, FontFamily::Roman, FontPitch::Variable}));
  EXPECT_EQ(r[1].format, (CharFormat{"Pica", 24, {}, 0, FontFamily::Modern, FontPitch::Fixed}));
  EXPECT_EQ(r[2].format, (CharFormat{"Typewriter", 24, {}, 0, FontFamily::Unknown, FontPitch::Fixed}));
  // A field instruction keeps its words; its result shows the signs.
  const std::vector<Field> f = fields(d.body);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].instruction, "PAGE");
  ASSERT_EQ(f[0].result.size(), 1u);
  EXPECT_EQ(f[0].result[0].text, "\u03B4");
  // The writer keeps the family and pitch of each font.
  EXPECT_EQ(readRtf(writeRtf(d)), d);
}

TEST(Reader, ParagraphFormats) {
  Document d = readRtf(R"({\rtf1{\colortbl;\red0\green0\blue255;})"
                       R"(\pard\qc\li720\ri360\fi-180\sb120\sa240\sl-300\slmult0 one\par)"
                       R"(\pard\tx360\tqr\tldot\tx4000\tqc\tx2000\tqdec\tlhyph\tx5000\tb6000\tlul\tx100 two\par)"
                       R"(\pard\box\brdrs\brdrw15\brsp40 three\par)"
                       R"(\pard\brdrt\brdrdb\brdrw10\brdrcf1\brdrb\brdrhair four\par )"
                       R"(five\page six\par\pard\pagebb\qj seven})");
  std::vector<Paragraph> p = paragraphs(d.body);
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p[0].format.alignment, Alignment::Center);
  EXPECT_EQ(p[0].format.leftIndent, 720);
  EXPECT_EQ(p[0].format.rightIndent, 360);
  EXPECT_EQ(p[0].format.firstIndent, -180);
  EXPECT_EQ(p[0].format.spaceBefore, 120);
  EXPECT_EQ(p[0].format.spaceAfter, 240);
  EXPECT_EQ(p[0].format.lineSpacing, -300);
  std::vector<TabStop> tabs = {{100, TabAlignment::Left, TabLeader::Underline},
                               {360, TabAlignment::Left, TabLeader::None},
                               {2000, TabAlignment::Center, TabLeader::None},
                               {4000, TabAlignment::Right, TabLeader::Dots},
                               {5000, TabAlignment::Decimal, TabLeader::Hyphens}};
  EXPECT_EQ(p[1].format.tabs, tabs);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(p[2].format.borders[s], (Border{BorderStyle::Single, 15, 40, {}}));
  EXPECT_EQ(p[3].format.borders[Top], (Border{BorderStyle::Double, 10, 0, Rgb{0, 0, 255}}));
  EXPECT_EQ(p[3].format.borders[Bottom].style, BorderStyle::Hairline);
  EXPECT_EQ(p[3].format.borders[Left].style, BorderStyle::None);
  EXPECT_EQ(plainText(p[4]), "five");
  EXPECT_FALSE(p[4].format.pageBreakBefore);
  EXPECT_TRUE(p[5].format.pageBreakBefore);
  EXPECT_TRUE(p[6].format.pageBreakBefore);
  EXPECT_EQ(p[6].format.alignment, Alignment::Justify);
}

TEST(Reader, TableRowsWithCellRecords) {
  Document d = readRtf(R"({\rtf1{\colortbl;\red200\green200\blue200;}before\par)"
                       R"(\trowd\trgaph108\trleft-108\trrh300\trqc)"
                       R"(\clvmgf\clbrdrt\brdrs\brdrw10\clcbpat1\clvertalc\cellx1500\clmgf\cellx3000\clmrg\cellx4500)"
                       R"(\pard\intbl a1\par a1b\cell a2\cell\cell\row)"
                       R"(\trowd\clvmrg\cellx1500\cellx4500\pard\intbl b1\cell b2\cell\row)"
                       R"(\pard after\par)"
                       R"(\pard\intbl c1\cell\trowd\cellx2000\row})");
  ASSERT_EQ(d.body.blocks.size(), 4u);
  const Table& t = std::get<Table>(d.body.blocks[1]);
  ASSERT_EQ(t.rows.size(), 2u);
  const TableRow& r0 = t.rows[0];
  EXPECT_EQ(r0.gap, 108);
  EXPECT_EQ(r0.left, -108);
  EXPECT_EQ(r0.height, 300);
  EXPECT_EQ(r0.alignment, Alignment::Center);
  ASSERT_EQ(r0.cells.size(), 3u);
  EXPECT_EQ(r0.cells[0].rightEdge, 1500);
  EXPECT_EQ(r0.cells[0].verticalMerge, CellMerge::First);
  EXPECT_EQ(r0.cells[0].borders[Top], (Border{BorderStyle::Single, 10, 0, {}}));
  EXPECT_EQ(r0.cells[0].background, (Rgb{200, 200, 200}));
  EXPECT_EQ(r0.cells[0].verticalAlign, CellVAlign::Center);
  ASSERT_EQ(r0.cells[0].paragraphs.size(), 2u);
  EXPECT_EQ(plainText(r0.cells[0].paragraphs[1]), "a1b");
  EXPECT_EQ(r0.cells[1].horizontalMerge, CellMerge::First);
  EXPECT_EQ(r0.cells[2].horizontalMerge, CellMerge::Continue);
  ASSERT_EQ(r0.cells[2].paragraphs.size(), 1u);
  EXPECT_TRUE(r0.cells[2].paragraphs[0].content.empty());
  EXPECT_EQ(t.rows[1].cells[0].verticalMerge, CellMerge::Continue);
  EXPECT_EQ(t.rows[1].cells[1].rightEdge, 4500);
  EXPECT_EQ(plainText(std::get<Paragraph>(d.body.blocks[2])), "after");
  // Row properties given after the cells (as some writers do) still apply.
  const Table& t2 = std::get<Table>(d.body.blocks[3]);
  EXPECT_EQ(t2.rows[0].cells[0].rightEdge, 2000);
  EXPECT_EQ(plainText(d.body), "before\na1\na1b\na2\n\nb1\nb2\nafter\nc1\n");
}

TEST(Reader, PicturesOfEveryFormatKeepBytesAndSize) {
  Document d = readRtf(std::string(
      "{\\rtf1 {\\pict\\pngblip\\picw10\\pich20\\picwgoal150\\pichgoal300\\picscalex50\\picscaley75 89504e47}"
      "{\\pict\\jpegblip ff d8\r\nff}{\\pict\\dibitmap0 28000000}{\\pict\\wmetafile8\\picw5 01000900}"
      "{\\pict\\emfblip\\bin3 ") + std::string("\x01\x00\x7d", 3) + "}{\\pict\\macpict 0011}"
      "{\\*\\shppict{\\pict\\pngblip 89}}{\\nonshppict{\\pict\\wmetafile8 0100}}}");
  std::vector<Picture> p = pictures(d);
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[0].format, PictureFormat::Png);
  EXPECT_EQ(p[0].data, (std::vector<std::uint8_t>{0x89, 0x50, 0x4e, 0x47}));
  EXPECT_EQ(p[0].widthPx, 10);
  EXPECT_EQ(p[0].heightPx, 20);
  EXPECT_EQ(p[0].goalWidth, 150);
  EXPECT_EQ(p[0].goalHeight, 300);
  EXPECT_EQ(p[0].scaleX, 50);
  EXPECT_EQ(p[0].scaleY, 75);
  EXPECT_EQ(p[1].format, PictureFormat::Jpeg);
  EXPECT_EQ(p[1].data, (std::vector<std::uint8_t>{0xff, 0xd8, 0xff}));
  EXPECT_EQ(p[2].format, PictureFormat::Bitmap);
  EXPECT_EQ(p[3].format, PictureFormat::Wmf);
  EXPECT_EQ(p[3].metafileMapMode, 8);
  EXPECT_EQ(p[4].format, PictureFormat::Emf);
  EXPECT_EQ(p[4].data, (std::vector<std::uint8_t>{0x01, 0x00, 0x7d}));
  EXPECT_EQ(p[5].data, (std::vector<std::uint8_t>{0x89}));
}

TEST(Reader, MergeFieldsByNameTagAndQuotedName) {
  Document d = readRtf(
      R"({\rtf1 A{\field{\*\fldinst{ MERGEFIELD TAG152 }}{\fldrslt{\b [[Insured]]}}}B)"
      R"({\field{\*\fldinst MERGEFIELD "Claim No" \\* MERGEFORMAT}{\fldrslt x}})"
      R"({\field{\*\fldinst{ MERGEFIELD } {INSNAME}}{\fldrslt}})"
      R"({\field{\*\fldinst PAGE}{\fldrslt 3}}})");
  std::vector<Field> f = fields(d.body);
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].mergeName, "TAG152");
  ASSERT_EQ(f[0].result.size(), 1u);
  EXPECT_EQ(f[0].result[0].text, "[[Insured]]");
  EXPECT_EQ(f[0].result[0].format.styles, unsigned(Bold | MergeText));
  EXPECT_EQ(f[1].mergeName, "Claim No");
  EXPECT_EQ(f[2].mergeName, "INSNAME");
  EXPECT_TRUE(f[2].result.empty());
  EXPECT_FALSE(f[3].isMerge());
  EXPECT_EQ(f[3].instruction, "PAGE");
  EXPECT_EQ(plainText(d.body), "A[[Insured]]Bx3\n");
  // Text outside fields never carries the merge mark.
  for (const qx::richtext::Run& r : runs(d.body)) EXPECT_EQ(r.format.styles & MergeText, 0u);
  // An instruction's keyword in small letters (as some editors write it) in every locale.
  const std::vector<Field> small = fields(readRtf(R"({\rtf1 {\field{\*\fldinst mergefield Insured}{\fldrslt}}})").body);
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0].mergeName, "Insured");
}

TEST(Reader, LinksAndFieldsSpanningParagraphsBecomePlainContent) {
  Document d = readRtf(
      R"({\rtf1 see {\field{\*\fldinst HYPERLINK "http://example.com/x"}{\fldrslt{\ul site}}} now\par)"
      R"({\field{\*\fldinst INCLUDEPICTURE "c:\\\\secret.png"}{\fldrslt {\pict\pngblip 89}}})"
      R"({\field{\*\fldinst TOC \\o}{\fldrslt one\par two}} end\par)"
      R"({\field{\*\fldinst IF {\field{\*\fldinst MERGEFIELD inner}{\fldrslt v}} = 1 "yes"}{\fldrslt yes}}})");
  EXPECT_EQ(plainText(d.body), "see site now\none\ntwo end\nyes\n");
  std::vector<Field> f = fields(d.body);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].instruction.rfind("IF ", 0), 0u);
  EXPECT_FALSE(f[0].isMerge());
  EXPECT_EQ(pictures(d).size(), 1u);
  EXPECT_EQ(d.body.blocks.size(), 4u);
}

// A footnote is kept where its reference stands, with its own paragraphs; the automatic
// mark numbers the notes in order, in the running text and in the note alike.
TEST(Reader, FootnotesKeepTheirTextWhereTheyAreReferred) {
  Document d = readRtf(
      R"({\rtf1 A{\super\chftn}{\footnote\pard{\super\chftn} One.\par\pard More.\par} B{\super\chftn})"
      R"({\footnote\ftnalt\pard{\super\chftn} Two.}\par})");
  EXPECT_EQ(plainText(d.body), "A1 B2\n");
  ASSERT_EQ(d.body.blocks.size(), 1u);
  std::vector<Footnote> notes;
  for (const Inline& in : std::get<Paragraph>(d.body.blocks[0]).content)
    if (const auto* n = std::get_if<Footnote>(&in)) notes.push_back(*n);
  ASSERT_EQ(notes.size(), 2u);
  ASSERT_EQ(notes[0].paragraphs.size(), 2u);
  EXPECT_EQ(plainText(notes[0].paragraphs[0]), "1 One.");
  EXPECT_EQ(plainText(notes[0].paragraphs[1]), "More.");
  EXPECT_FALSE(notes[0].endnote);
  ASSERT_EQ(notes[1].paragraphs.size(), 1u);
  EXPECT_EQ(plainText(notes[1].paragraphs[0]), "2 Two.");
  EXPECT_TRUE(notes[1].endnote);
  // The text after a note keeps the formatting around it, whatever the note set.
  const auto& content = std::get<Paragraph>(d.body.blocks[0]).content;
  ASSERT_EQ(content.size(), 6u);
  const auto* after = std::get_if<qx::richtext::Run>(&content[3]);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->text, " B");
  EXPECT_EQ(after->format.styles & Superscript, 0u);
}

// Each kind of header and footer is kept: every (or right) page's, the left pages' and
// the first page's, with the switches that tell where the latter two show.
TEST(Reader, HeadersAndFootersOfEveryKindOfPage) {
  Document d = readRtf(R"({\rtf1\facingp\titlepg{\headerf first}{\header all}{\headerr right}{\footerl left}{\footerf foot}body})");
  EXPECT_EQ(plainText(d.header), "all\n");  // the first of all pages' and right pages'
  EXPECT_EQ(plainText(d.firstHeader), "first\n");
  EXPECT_TRUE(d.leftHeader.empty());
  EXPECT_TRUE(d.footer.empty());
  EXPECT_EQ(plainText(d.leftFooter), "left\n");
  EXPECT_EQ(plainText(d.firstFooter), "foot\n");
  EXPECT_EQ(plainText(d.body), "body\n");
  EXPECT_TRUE(d.titlePage);
  EXPECT_TRUE(d.facingPages);
  const struct {
    int page;
    const char *header, *footer;
  } pages[] = {{1, "first\n", "foot\n"}, {2, "", "left\n"}, {3, "all\n", ""}, {4, "", "left\n"}};
  for (const auto& p : pages) {
    EXPECT_EQ(plainText(headerOf(d, p.page)), p.header) << p.page;
    EXPECT_EQ(plainText(footerOf(d, p.page)), p.footer) << p.page;
  }
  // Without the switches every page shows the header and footer of all pages.
  Document plain = readRtf(R"({\rtf1{\headerf first}{\headerl left}{\header all}body})");
  EXPECT_FALSE(plain.titlePage || plain.facingPages);
  for (int page : {1, 2}) EXPECT_EQ(plainText(headerOf(plain, page)), "all\n");
  Document page = readRtf(R"({\rtf1{\header Page \chpgn}x})");
  ASSERT_EQ(fields(page.header).size(), 1u);
  EXPECT_EQ(fields(page.header)[0].instruction, "PAGE");
}

}  // namespace
