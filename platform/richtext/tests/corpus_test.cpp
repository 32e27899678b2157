// Every real RTF file of the corpus: read (or refused when broken), its visible text
// right, its model written and read back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "qx/richtext/rtf.h"
#include "qx/test/support.h"
#include "test_util.h"

using namespace qx::richtext;
namespace fs = std::filesystem;

namespace {

struct Expect {
  std::vector<std::string> body, header, footer;
  std::multiset<PictureFormat> pictures;
  std::vector<std::string> absent = {};
};

using P = PictureFormat;

std::multiset<PictureFormat> many(PictureFormat f, int n) {
  std::multiset<PictureFormat> s;
  for (int i = 0; i < n; ++i) s.insert(f);
  return s;
}

const std::map<std::string, Expect>& expectations() {
  static const std::map<std::string, Expect> m = {
      {"paradoxReader/docs/paradox.rtf",
       {{"PARADOX 4.x FILE FORMATS", "Author: Kevin Mitchell", "My Compuserve Id is 70717,475"}, {}, {}, {}}},
      {"rtf.js/test/rtf-test-files/hyperlink/source.rtf",
       {{"a hyperlink to this project.\n", "And an unsafe link link in a paragraph that should be centered.\n"},
        {}, {}, {}, {"http", "HYPERLINK"}}},
      {"rtf.js/test/rtf-test-files/sample/source.rtf",
       {{"Hi! I’m a test file. This is some bold text", "And a bit of  text.", "Cell 2\nMore in cell 2\n",
         "\u2022\tItem 1\n", "And here we’re on the next page."},
        {}, {}, {}, {"hidden"}}},
      {"rtf.js/test/rtf-test-files/simplepict/source.rtf",
       {{"First a PNG:  (which is really a WMF image)", "Then a GIF:"}, {}, {}, {P::Wmf, P::Wmf, P::Wmf}}},
      {"rtf.js/test/rtf-test-files/simplepng/source.rtf", {{}, {}, {}, {P::Png}}},
      {"rtf.js/test/rtf-test-files/wmf-and-emf/source.rtf",
       {{"Technology Solution System Integration Test Process", "INTRODUCTION ▪ PURPOSE ▪ SCOPE",
         "To validate that the technology solution meets all documented requirements."},
        {}, {}, {P::Emf, P::Emf}}},
      {"rtf.js/test/rtf-test-files/wmf/source.rtf",
       {{"Sarnoff JND Vision Model", "Princeton, NJ  08543-5300", "1.\tSystem Overview"},
        {"JND Vision Model \t\tAugust 4, 1997", "Algorithm Description and Testing\t\t\tPage "},
        {"SARNOFF CORPORATION"},
        many(P::Wmf, 40)}},
      {"rtfparserkit/src/test/resources/com/rtfparserkit/parser/standard/data/test437Encoding.rtf",
       {{"Test Document\n", "Test Title: \t(Test Subtitle)\n", "Test Text.  \n"}, {}, {}, {}}},
      {"rtfparserkit/src/test/resources/com/rtfparserkit/parser/standard/data/testGitHubIssue6.rtf",
       {{"\tINNEN. KÜCHE - TAG\n", "Ein Absatz mit Line-Separator:\nDer geht hier auf einer neuen Zeile weiter."},
        {},
        {},
        {}}},
      {"rtfparserkit/src/test/resources/com/rtfparserkit/parser/standard/data/testUnicode.rtf",
       {{"Արամ\n", "Johann Strauß\n", "België\tRené Magritte\n", "中国\n", "Česká republika\n", "বাংলা"}, {}, {}, {}}},
      {"RtfPipe/docu/RtfTestDocument.rtf",
       {{"Normal Paragraph\nWith another paragraph\n", "7.\tBold and italic\n", "\u2022\tItem 1\n", "1,1\n1,2\n1,3\n2,1\n"},
        {}, {}, {}}},
      {"RtfPipe/RtfPipe.Tests/Files/Issue23.rtf",
       {{"就诊时间:", "2018年9月12日 11时45分25秒", "卡号:99999999999999"}, {"阜外医院"}, {"医师签字:________"}, {}}},
      {"RtfPipe/RtfPipe.Tests/Files/Issue33.rtf",
       {{"Flydende/pastøse produkter med kodenummer: 0-3 eller 00-3 (1993).", "SÆRLIGE FORHOLDSREGLER",
         "Følg god kemikaliehygiejne. Undgå kontakt med hud og øjne."},
        {}, {}, {P::Wmf, P::Wmf, P::Wmf, P::Wmf, P::Wmf}}},
      {"RtfPipe/RtfPipe.Tests/Files/Issue39.rtf",
       {{"M. Mažvydo g. 49A\u201112\n", "72295 Tauragė\n", "Eksploatacijos sąlygos \u2011 geri keliai"},
        {"\tQuote no.\tML2020000025"},
        {"Įmonės kodas", "Minsko pl. 9\t8~5 2159 500"},
        {P::Jpeg}}},
      {"RtfPipe/RtfPipe.Tests/Files/Issue46.rtf",
       {{"It is an example test rtf-file to RTF2XML bean for testing\n", "Simple table :\n\n\n1st column\n2nd column\n"},
        {}, {}, {}}},
      {"RtfPipe/RtfPipe.Tests/Files/Issue50-1.rtf",
       {{"Riwubd:  Uwxhse Pfueglkwp, NFNL\n"}, {"Fqspssami Iekldwd tj Tgfoue Ybjcrhfjn"}, {}, {}}},
      {"RtfPipe/RtfPipe.Tests/Files/phprtflite/image_from_strings.rtf",
       {{"Images (as files) with PHPRtfLite.\n", "Missing image or not readable\n"},
        {}, {}, {P::Jpeg, P::Png, P::Wmf, P::Png, P::Jpeg, P::Png, P::Wmf}}},
      {"RtfPipe/RtfPipe.Tests/Files/phprtflite/merged_cells.rtf",
       {{"Vertical merged cells.\n", "Horizontal and vertical merged cells\n"}, {}, {}, {}}},
      {"RtfPipe/RtfPipe.Tests/Files/PictureObjectEmbed2.rtf", {{}, {}, {}, {P::Wmf}}},
      {"RtfPipe/RtfPipe.Tests/Files/rtf2xml/diff_types_border.rtf",
       {{"Box followed by shadow bordering\n", "Blue border\n", "7 points from top\n"}, {}, {}, {}}},
      {"RtfPipe/RtfPipe.Tests/Files/rtf2xml/headers_footers.rtf",
       {{"Body Text\nBody Text page 2\nBody Text page 3\n"}, {"Odd Page Header\n"}, {"Odd Page Footer\n"}, {}}},
      {"RtfPipe/RtfPipe.Tests/Files/rtf2xml/old3_from_web.rtf",
       {{"Composed by Fredrik Sundström University of Linköping, Linköping, Sweden", "Summary\t2\n",
         "\u03B1-D-Glucosidase", "\u03B2-D-N-acetylgalactosaminidase", "\u2022\t"},
        {}, {}, {P::Wmf, P::Wmf}, {"\u00B7\t"}}},
      {"RtfPipe/RtfPipe.Tests/Files/rtf2xml/table_different_cell_widths.rtf",
       {{"3 X 3 table, different cell widths\n", "Cell one\nCell two\nCell three\n", "Cell nine\n"}, {}, {}, {}}},
      {"RtfPipe/RtfPipe.Tests/Files/rtf2xml/tabs.rtf", {{"Tabs\nNormal\ttabbed\n\tIn center\n"}, {}, {}, {}}},
      {"RtfPipe/RtfPipe.Tests/Files/rtf2xml/toc.rtf",
       {{"Heading one\t1\n", "entry 7\t2\n", "(First TOC table uses just headers; second uses headers and entries)"},
        {}, {}, {}}},
      {"RtfPipe/RtfPipe.Tests/Files/RtfParserTest_5.rtf",
       {{"バージョン 8.5\n", "VirusScan for Mac v8.5 をご利用いただき、ありがとうございます。"}, {}, {}, {}}},
      {"RtfPipe/RtfPipe.Tests/Files/RtfParserTest_fail_2.rtf", {{"Hello world in {RTF}…\n"}, {}, {}, {}}},
      {"RtfPipe/RtfPipe.Tests/Files/Test01.rtf",
       {{"Hellou RTF World\n", "more unicode: Unicode: [Γ] - ANSI-fallback: [G]\n", "same but different: \"[Γ]\"\n",
         "different ways: [A] == [A] == [A] == [A]\n", "something to ignore: visible.\n",
         "with some symbols: \"\u03B1\u03B2\u03C7\"\n"},
        {}, {}, {}, {"should not appear", "this neither", "\"abc\""}}},
  };
  return m;
}

// Files that are broken and must be refused: the part of the message that says why.
const std::map<std::string, std::string>& refused() {
  static const std::map<std::string, std::string> m = {
      {"RtfPipe/RtfPipe.Tests/Files/RtfParserTest_fail_3.rtf", "unbalanced braces"}};
  return m;
}

fs::path rtfDir() { return qx::test::corporaDir() / "rtf"; }

std::vector<std::string> corpusFiles() {
  std::vector<std::string> out;
  if (!fs::is_directory(rtfDir())) return out;
  for (const auto& e : fs::recursive_directory_iterator(rtfDir()))
    if (e.is_regular_file() && e.path().extension() == ".rtf")
      out.push_back(fs::relative(e.path(), rtfDir()).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

bool magicMatches(const Picture& p) {
  const auto& d = p.data;
  switch (p.format) {
    case P::Png: return d.size() > 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G';
    case P::Jpeg: return d.size() > 2 && d[0] == 0xFF && d[1] == 0xD8;
    case P::Emf: return d.size() > 44 && d[0] == 1 && d[40] == ' ' && d[41] == 'E' && d[42] == 'M' && d[43] == 'F';
    case P::Wmf: return d.size() > 18 && (d[0] == 1 || d[0] == 2) && d[1] == 0 && d[2] == 9 && d[3] == 0;
    case P::Bitmap: return d.size() > 4 && d[0] == 40;
  }
  return false;
}

TEST(Corpus, EveryRtfFileIsReadWithItsTextOrRefusedWhenBroken) {
  std::vector<std::string> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no RTF corpus at " << rtfDir();
  EXPECT_EQ(files.size(), expectations().size() + refused().size());
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    std::string bytes = qx::test::readFile(rtfDir() / name);
    if (auto r = refused().find(name); r != refused().end()) {
      try {
        readRtf(bytes);
        ADD_FAILURE() << "a broken file was accepted";
      } catch (const RtfError& e) {
        EXPECT_NE(std::string(e.what()).find(r->second), std::string::npos) << e.what();
      }
      continue;
    }
    auto it = expectations().find(name);
    ASSERT_NE(it, expectations().end()) << "no expectation for this file";
    const Expect& ex = it->second;
    Document d;
    ASSERT_NO_THROW(d = readRtf(bytes));
    std::string body = plainText(d.body), header = plainText(d.header), footer = plainText(d.footer);
    for (const auto& s : ex.body) EXPECT_NE(body.find(s), std::string::npos) << "body lacks: " << s;
    for (const auto& s : ex.header) EXPECT_NE(header.find(s), std::string::npos) << "header lacks: " << s;
    for (const auto& s : ex.footer) EXPECT_NE(footer.find(s), std::string::npos) << "footer lacks: " << s;
    for (const auto& s : ex.absent) EXPECT_EQ(body.find(s), std::string::npos) << "body shows: " << s;
    std::multiset<PictureFormat> formats;
    for (const Picture& p : qx::richtext::testing::pictures(d)) {
      formats.insert(p.format);
      EXPECT_TRUE(magicMatches(p)) << "picture bytes do not start like their format " << int(p.format);
    }
    EXPECT_EQ(formats, ex.pictures);
    EXPECT_EQ(readRtf(writeRtf(d)), d) << "the model does not survive a write and read";
  }
}

// Page set-up, tab stops, borders and tables of particular files.
Document readCorpus(const std::string& name) { return readRtf(qx::test::readFile(rtfDir() / name)); }

TEST(Corpus, PageSetupIsRead) {
  if (corpusFiles().empty()) GTEST_SKIP();
  EXPECT_EQ(readCorpus("RtfPipe/RtfPipe.Tests/Files/Issue39.rtf").page,
            (PageSetup{11907, 16839, 1416, 1416, 1008, 324, 1008, 324}));
  PageSetup p = readCorpus("rtfparserkit/src/test/resources/com/rtfparserkit/parser/standard/data/testGitHubIssue6.rtf").page;
  EXPECT_EQ(p.width, 12242);
  EXPECT_EQ(p.height, 15842);
  EXPECT_EQ(p.marginLeft, 1425);
  EXPECT_EQ(p.marginRight, 360);
  EXPECT_EQ(p.marginTop, 950);
  EXPECT_EQ(p.marginBottom, 1425);
}

TEST(Corpus, TabStopsWithAlignmentAndLeaders) {
  if (corpusFiles().empty()) GTEST_SKIP();
  auto p = qx::richtext::testing::paragraphs(readCorpus("RtfPipe/RtfPipe.Tests/Files/rtf2xml/tabs.rtf").body);
  ASSERT_GE(p.size(), 5u);
  using A = TabAlignment;
  using L = TabLeader;
  std::vector<TabStop> first = {{360, A::Left, L::None},    {600, A::Left, L::None},   {1080, A::Right, L::None},
                                {1440, A::Center, L::None}, {1890, A::Left, L::None},  {2610, A::Right, L::None},
                                {2970, A::Right, L::None},  {4320, A::Decimal, L::None}};
  EXPECT_EQ(p[0].format.tabs, first);
  EXPECT_EQ(p[1].format.tabs, (std::vector<TabStop>{{720, A::Left, L::Dots}, {3600, A::Left, L::Dots}}));
  EXPECT_EQ(p[2].format.tabs, (std::vector<TabStop>{{7200, A::Center, L::Dots}}));
  EXPECT_EQ(p[3].format.tabs, (std::vector<TabStop>{{7200, A::Center, L::Hyphens}}));
  EXPECT_EQ(p[4].format.tabs, (std::vector<TabStop>{{7200, A::Center, L::Underline}}));
}

TEST(Corpus, ParagraphBordersWithColourAndSpacing) {
  if (corpusFiles().empty()) GTEST_SKIP();
  auto paras = qx::richtext::testing::paragraphs(readCorpus("RtfPipe/RtfPipe.Tests/Files/rtf2xml/diff_types_border.rtf").body);
  auto blue = std::find_if(paras.begin(), paras.end(), [](const Paragraph& p) { return plainText(p) == "Blue border"; });
  ASSERT_NE(blue, paras.end());
  EXPECT_EQ(blue->format.borders[Top], (Border{BorderStyle::Hairline, 10, 20, Rgb{0, 0, 255}}));
  EXPECT_EQ(blue->format.borders[Left], (Border{BorderStyle::Hairline, 10, 80, Rgb{0, 0, 255}}));
}

TEST(Corpus, TableCellRecords) {
  if (corpusFiles().empty()) GTEST_SKIP();
  Document d = readCorpus("RtfPipe/RtfPipe.Tests/Files/rtf2xml/table_different_cell_widths.rtf");
  auto t = std::find_if(d.body.blocks.begin(), d.body.blocks.end(), [](const Block& b) { return std::holds_alternative<Table>(b); });
  ASSERT_NE(t, d.body.blocks.end());
  const Table& table = std::get<Table>(*t);
  ASSERT_EQ(table.rows.size(), 3u);
  const int edges[3][3] = {{2700, 5670, 8748}, {2790, 5580, 8748}, {2430, 5796, 8748}};
  for (int r = 0; r < 3; ++r) {
    ASSERT_EQ(table.rows[r].cells.size(), 3u);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(table.rows[r].cells[c].rightEdge, edges[r][c]) << r << "," << c;
  }
  Document merged = readCorpus("RtfPipe/RtfPipe.Tests/Files/phprtflite/merged_cells.rtf");
  int vFirst = 0, vContinue = 0;
  for (const Block& b : merged.body.blocks)
    if (auto* mt = std::get_if<Table>(&b))
      for (const TableRow& r : mt->rows)
        for (const TableCell& c : r.cells) {
          vFirst += c.verticalMerge == CellMerge::First;
          vContinue += c.verticalMerge == CellMerge::Continue;
        }
  EXPECT_EQ(vFirst, 3);
  EXPECT_EQ(vContinue, 4);
}

}  // namespace
