// The area headers of the estimate body: section texts, and the sample claim's building
// estimate printed to PDF with its groups, sections, room plans, measures and pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <optional>
#include <regex>

#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/report/query.h"
#include "qx/report/render_pdf.h"
#include "qx/reports/estimate/areaheader.h"
#include "qx/reports/estimate/estimateprint.h"
#include "qx/reports/testing/claim_session_fixture.h"
#include "qx/test/pdfpixels.h"
#include "qx/test/support.h"

namespace {

using namespace qx::reports::estimate;
using namespace qx::reports::testing;
using qx::base::ScriptedUi;

AreaSection sec(int type, double m1, double m2 = 0, double m3 = 0, double m4 = 0, double m5 = 0,
                bool vaulted = false) {
  AreaSection s;
  s.sectionType = type;
  s.m1 = m1, s.m2 = m2, s.m3 = m3, s.m4 = m4, s.m5 = m5;
  s.isVaulted = vaulted;
  return s;
}

TEST(AreaHeaderTexts, RoomDimensionLines) {
  struct Case {
    AreaSection s;
    int lines;
    const char* line1;
    const char* line2;
  } cases[] = {
      {sec(100, 14, 12, 8), 1, "14' x 12' x 8'", "(0' High at 0' )"},
      {sec(100, 12, 13, 9, 12, 6.5, true), 2, "12' x 13' x 9'", "(12' High at 6' 6.0\" )"},
      {sec(100, 0, 13, 9), 0, "", ""},
      {sec(101, 4, 5, 8), 1, "4' x 5' x 8'", "4' x 5' x 8'"},
      {sec(102, 3, 4, 8, 2.5, 6.75), 2, "3' x 4' x 8'", "Opening: 2' 6.0\" x 6' 9.0\""},
      // An opening of no width prints one line.
      {sec(102, 3, 4, 8, 0, 6.75), 1, "3' x 4' x 8'", "Opening: 0' x 6' 9.0\""},
      {sec(103, 2, 3, 4, 3.5), 1, "2 @ 3' x 4' (Sill @ 3' 6.0\")", "2 @ 3' x 4' (Sill @ 3' 6.0\")"},
      {sec(104, 1, 3, 6.75), 1, "1 @ 3' x 6' 9.0\"", "1 @ 3' x 6' 9.0\""},
      {sec(105, 4, 6.75), 1, "4' x 6' 9.0\"", "4' x 6' 9.0\""},
      {sec(106, 3, 3, 5), 1, "3' x 5' x 3'", "3' x 5' x 3'"},
      {sec(106, 3, 3, 0), 1, "3' x 3'", "3' x 3'"},
      {sec(107, 188, 416, 188, 58, 58.5), 2, "188.0 FSF, 416.0 WSF, 188.0 CSF", "58.0 LLF, 58.5 ULF"},
      {sec(107, 0, 0, 0, 0, 1), 2, "0.0 FSF, 0.0 WSF, 0.0 CSF", "0.0 LLF, 1.0 ULF"},
      {sec(107, 0), 0, "", ""},
      {sec(99, 4, 5), 0, "", ""},
      {sec(108, 4, 5), 0, "", ""},
      {sec(1, 4, 5), 0, "", ""},
      // Measures are cut at 20 characters.
      {sec(101, 1e15, 1, 1), 1, "1000000000000000' x 1' x 1'", "1000000000000000' x 1' x 1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s.sectionType);
    EXPECT_EQ(SectionLineCount(c.s), c.lines);
    EXPECT_EQ(FormatSectionDims(c.s, 1), c.line1);
    EXPECT_EQ(FormatSectionDims(c.s, 2), c.line2);
    if (c.s.sectionType == 100 || c.s.sectionType == 102 || c.s.sectionType == 107) {
      EXPECT_EQ(FormatSectionDims(c.s, 3), "");
    }
  }
}

TEST(AreaHeaderTexts, RoofAndElevationSections) {
  struct Case {
    AreaSection s;
    bool elevation;
    const char *amount, *unit, *shape;
  } cases[] = {
      {sec(1, 40, 16), false, "      6.40", " SQ  ", "(Rectangle: 40' x 16' )"},
      {sec(2, 12, 8), false, "      6.40", " SQ  ", "(Parallelogram: 12' x 8' )"},
      {sec(3, 40, 24, 16), false, "      6.40", " SQ  ", "(Trapezoid: 40' and 24' Bases,16' High)"},
      {sec(4, 24, 12), true, "    360.00", " SF  ", "(Triangle: 24' x 12' High)"},
      {sec(5, 3.5), false, "      6.40", " SQ  ", "(Circle: 3' 6.0\" Radius)"},
      {sec(6, 10, 7), false, "      6.40", " SQ  ", "(Cone: 10' Dia. Base, 7' Slope)"},
      {sec(7, 6, 4, 1, 8), false, "      6.40", " SQ  ", "(Ground: 6' Run, 4' Rise, 1' Eave, 8' Length)"},
      {sec(8, 6, 4), false, "      6.40", " SQ  ", ""},
      {sec(9, 12, 30), true, "    360.00", " SF  ", "(Silo: 12' Diameter, 30' High)"},
      {sec(11, 12, 30), false, "      6.40", " SQ  ", ""},
  };
  for (Case c : cases) {
    c.s.roofingSquares = 6.4;
    c.s.wallSQFT = 360;
    const RoofSectionText t = FormatRoofSection(c.s, c.elevation);
    EXPECT_EQ(t.amount, c.amount) << c.s.sectionType;
    EXPECT_EQ(t.unitText, c.unit) << c.s.sectionType;
    EXPECT_EQ(t.shapeText, c.shape) << c.s.sectionType;
  }
}

// --- Over the sample claim --------------------------------------------------------------

constexpr int kBuilding = 11;

class AreaHeaderTest : public SampleClaimTest {
 protected:
  void SetUp() override {
    SampleClaimTest::SetUp();
    ui_.install();
  }
  std::unique_ptr<TForm_EstimatePrint> form() {
    auto f = std::make_unique<TForm_EstimatePrint>(session(), false, 0);
    f->ItemID = kBuilding;
    f->PrepareOptions();
    f->PrintKind = 7;
    f->Options().CBAreaPics.checked = true;
    return f;
  }
  qx::report::PageList print(TForm_EstimatePrint& f) {
    std::vector<qx::print::TForm_VKRPrint*> list{&f};
    qx::report::PageList pages;
    qx::print::PrintRun::Run(list, pages);
    return pages;
  }
  // Sets a field of the work folder's Image.db row id.
  void setPicture(int id, std::vector<std::uint8_t> bytes) {
    auto t = openWorkTable("IMAGE.DB");
    ASSERT_TRUE(t->locate("UniqueTransaction", {qx::paradox::Scalar::ofNumber(id)}));
    t->edit();
    t->fieldByName("ImageData").setAsBytes(bytes);
    t->post();
    t->close();
  }
  // Edits every area row of the building estimate through change(row, description).
  void editBuildingAreas(const std::function<void(qx::paradox::Table&, const std::string&)>& change) {
    auto areas = openWorkTable("AREAS.DB");
    for (areas->first(); !areas->eof(); areas->next()) {
      if (areas->fieldByName("EstimateID").asInteger() != kBuilding) continue;
      const std::string name = areas->fieldByName("Description").asString();
      areas->edit();
      change(*areas, name);
      areas->post();
    }
    areas->close();
  }
  ScriptedUi ui_;
};

std::string joined(const std::vector<std::string>& pages) {
  std::string s;
  for (const auto& p : pages) s += p;
  return s;
}

bool has(const std::string& text, const std::string& pattern) { return std::regex_search(text, std::regex(pattern)); }

TEST_F(AreaHeaderTest, BuildingEstimateHeadersInThePdf) {
  auto f = form();
  const auto pages = print(*f);
  EXPECT_TRUE(ui_.events().empty()) << (ui_.events().empty() ? "" : ui_.events()[0].text);
  const auto texts = PdfPageTexts(pages);
  const std::string all = joined(texts);

  // Group lines; the main level's note heads each of its three rooms.
  EXPECT_TRUE(has(all, R"(Main Grouping:\s+Main Level)"));
  EXPECT_TRUE(has(all, R"(Area Name:\s+Kitchen)"));
  EXPECT_EQ(CountOf(all, "Water entered at the kitchen sink base"), 3);
  EXPECT_EQ(CountOf(all, "Moisture readings taken at 16 in. centres."), 1);
  // Three levels: both groups above the roof and the elevation, their notes over each area.
  EXPECT_TRUE(has(all, R"(Main Grouping:\s+Structure\s*\n(.*\n){0,3}.*Sub-group #1:\s+Roof System)"));
  EXPECT_TRUE(has(all, R"(Area Name:\s+Main Roof)"));
  EXPECT_EQ(CountOf(all, "Laminated shingles, 6/12 pitch, one layer."), 3);

  // Room dimension lines with the dot leader, every opening kind.
  EXPECT_TRUE(has(all, R"(Kitchen \.{10,}\s+14' x 12' x 8')"));
  EXPECT_TRUE(has(all, R"(Window over sink \.{5,}\s+1 @ 3' x 4' \(Sill @ 3' 6\.0"\))"));
  EXPECT_TRUE(has(all, R"(Door to hall \.{5,}\s+1 @ 3' x 6' 8\.0")"));
  EXPECT_TRUE(has(all, R"(Pantry \.{5,}\s+3' x 4' x 8'\s*\n\s+Opening: 2' 6\.0" x 6' 8\.0")"));
  EXPECT_TRUE(has(all, R"(Opening to dining \.{5,}\s+4' x 6' 8\.0")"));
  EXPECT_TRUE(has(all, R"(Island \.{5,}\s+3' x 5' x 3')"));
  EXPECT_TRUE(has(all, R"(Breakfast nook \.{5,}\s+4' x 5' x 8')"));
  EXPECT_TRUE(has(all, R"(188\.0 FSF, 416\.0 WSF, 188\.0 CSF\s*\n\s+58\.0 LLF, 58\.0 ULF)"));
  // A vaulted main room, and level-3 sections indented under their level-2 parent.
  EXPECT_TRUE(has(all, R"(Dining Room \.{5,}\s+12' x 13' x 9'\s*\n\s+\(12' High at 6' 6\.0" \))"));
  EXPECT_TRUE(has(all, R"(\n\s+Bay window \.{5,}\s+1 @ 4' x 4')"));

  // Measures.
  EXPECT_TRUE(has(all, R"(Lower Perimeter:\s+52\.00\s+LF\s+Floor SF:\s+168\.00\s+SF\s+Wall SF:\s+416\.00\s+SF)"));
  EXPECT_TRUE(has(all, R"(Upper Perimeter:\s+52\.00\s+LF\s+Floor SY:\s+18\.67\s+SY\s+Ceiling SF:\s+168\.00\s+SF)"));
  EXPECT_TRUE(has(all, R"(Total Squares:\s+16\.10\s+SQ\s+\(14\.00 with 15\.00% waste\))"));
  EXPECT_TRUE(has(all, R"(Total Wall SQFT:\s+412\.50\s+SF)"));

  // Roof and elevation sections, deductions marked.
  EXPECT_TRUE(has(all, R"(Front Slope:\s+6\.40\s+SQ\s+\(Rectangle: 40' x 16' \))"));
  EXPECT_TRUE(has(all, R"(Skylight \(DEDUCT\):\s+-0\.16\s+SQ)"));
  EXPECT_TRUE(has(all, R"(Front Door \(DEDUCT\):\s+-20\.00\s+SF)"));
  EXPECT_TRUE(has(all, R"(Gable:\s+72\.00\s+SF\s+\(Triangle: 24' x 6' High\))"));

  // Pictures: two on the kitchen, one on the main roof, with their comments.
  EXPECT_EQ(CountOf(all, "Taken at inspection."), 3);
  // An area whose lines run on to the next page has its title printed again there.
  const auto cont = all.find(" - continued...");
  ASSERT_NE(cont, std::string::npos);
}

// The room plan lands in its box beside the dimension lines: on the rendered page the
// box holds ink that is not there when the room is not drawn.
TEST_F(AreaHeaderTest, RoomPlanInkBesideTheDimensionLines) {
  constexpr int dpi = 100;
  // The page of the kitchen's first dimension line as grey pixels, and that line's baseline.
  auto render = [&](double& baseline) {
    auto f = form();
    const auto pages = print(*f);
    std::size_t page = 0;
    std::optional<qx::report::TextRun> line;
    for (; page < pages.pageCount() && !line; ++page) line = qx::report::findText(pages, page, "Kitchen ....", false);
    EXPECT_TRUE(line);
    if (!line) return QImage();
    baseline = line->y;
    qx::test::TempDir dir;
    const auto pdf = dir.path() / "plan.pdf";
    qx::report::PdfRenderer().renderToFile(pages, pdf);
    QImage image = qx::test::pdfPageImage(pdf, page, dpi, dir.path());
    EXPECT_FALSE(image.isNull());
    return image;
  };
  double top = 0, topWithout = 0;
  const QImage drawn = render(top);
  editBuildingAreas([](qx::paradox::Table& area, const std::string& name) {
    if (name == "Kitchen") area.fieldByName("DrawMe").setAsBoolean(false);
  });
  const QImage without = render(topWithout);
  ASSERT_FALSE(drawn.isNull());
  ASSERT_FALSE(without.isNull());
  ASSERT_NEAR(top, topWithout, 1e-9);
  // The plan box: 5 in from the left margin (0.5 in), 2.4 in wide, from the first
  // dimension line down about 1.5 in.  Count the pixels inked only with the plan, and
  // those inked only beside it (left of the box, where the texts are the same).
  auto onlyInDrawn = [&](double x1, double x2) {
    int n = 0;
    for (int y = static_cast<int>((top - 0.15) * dpi); y < static_cast<int>((top + 1.3) * dpi); ++y)
      for (int x = static_cast<int>(x1 * dpi); x < static_cast<int>(x2 * dpi); ++x)
        if (qGray(drawn.pixel(x, y)) < 200 && qGray(without.pixel(x, y)) >= 245) ++n;
    return n;
  };
  EXPECT_GT(onlyInDrawn(5.55, 7.9), 300);
  EXPECT_EQ(onlyInDrawn(0.5, 5.45), 0);
}

// Damaged pictures print as no picture and the job goes on: cut off before any of its
// picture, a forged size, an unknown format.  A photo cut part-way prints what it holds.
TEST_F(AreaHeaderTest, DamagedPicturesPrintNothing) {
  std::vector<std::uint8_t> photo;
  {
    auto t = openWorkTable("IMAGE.DB");
    ASSERT_TRUE(t->locate("UniqueTransaction", {qx::paradox::Scalar::ofNumber(1)}));
    photo = t->fieldByName("ImageData").asBytes();
    t->close();
  }
  std::vector<std::uint8_t> partial = photo, cutOff = photo;
  partial.resize(partial.size() / 3);
  // Cut right after the header of its scan (the marker 0xFF 0xDA and its length).
  for (std::size_t i = 2; i + 4 < photo.size(); ++i)
    if (photo[i] == 0xFF && photo[i + 1] == 0xDA) {
      cutOff.resize(i + 2 + (std::size_t(photo[i + 2]) << 8 | photo[i + 3]));
      break;
    }
  ASSERT_LT(cutOff.size(), photo.size());
  // A PNG header declaring 100000 x 100000 pixels.
  std::vector<std::uint8_t> forged = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0, 8, 2, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> unknown(64, 0x42);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool printed;
  } cases[] = {{"cut a third of the way", partial, true}, {"cut off before its picture", cutOff, false},
               {"forged", forged, false}, {"unknown", unknown, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setPicture(1, c.bytes);
    setPicture(2, unknown);
    auto f = form();
    const auto pages = print(*f);
    const std::string all = joined(PdfPageTexts(pages));
    EXPECT_EQ(CountOf(all, "Taken at inspection."), c.printed ? 1 : 0);
    EXPECT_NE(all.find("Totals For Exterior"), std::string::npos);
    for (const auto& e : ui_.events()) EXPECT_NE(e.kind, qx::base::MsgKind::Error) << e.text;
  }
}

// With "Page Break Areas" each area starts a page and a new page prefix restarts the
// body page numbers; the footer shows prefix and number.
TEST_F(AreaHeaderTest, PageBreakAreasAndPrefixes) {
  auto f = form();
  f->Options().CBBreak.checked = true;
  const auto texts = PdfPageTexts(print(*f));
  const std::string all = joined(texts);
  for (const char* page : {"Page: 1.1", "Page: 2.1", "Page: 3.1", "Page: 4.1"})
    EXPECT_NE(all.find(page), std::string::npos) << page;
  // Kitchen, Hallway and Dining Room share prefix 1: their pages run on.
  EXPECT_NE(all.find("Page: 1.3"), std::string::npos);
  for (const auto& t : texts) EXPECT_LE(CountOf(t, "Area Name:"), 1) << t;
}

}  // namespace

namespace {

// A header that does not fit even on an empty page: one warning, then the one-line
// condensed header, and the area's lines still print.
TEST_F(AreaHeaderTest, OversizedHeaderPrintsCondensed) {
  std::string notes;
  for (int i = 1; i <= 120; ++i) notes += "Note line " + std::to_string(i) + "\r\n";
  editBuildingAreas([&](qx::paradox::Table& area, const std::string& name) {
    if (name == "Kitchen") area.fieldByName("Notes").setAsString(notes);
  });
  auto f = form();
  const std::string all = joined(PdfPageTexts(print(*f)));
  ASSERT_EQ(ui_.events().size(), 1u);
  EXPECT_EQ(ui_.events()[0].kind, qx::base::MsgKind::Warning);
  EXPECT_EQ(ui_.events()[0].text,
            "Header Larger Than Printable Area, Printing Condensed Header.\nArea: Main Level : Kitchen");
  EXPECT_TRUE(has(all, R"(Area Name:\s+Main Level : Kitchen)"));
  EXPECT_EQ(all.find("Note line 1\n"), std::string::npos);
  EXPECT_NE(all.find("Totals For Kitchen"), std::string::npos);
  // The next room of the group still has its full header with the group's note.
  EXPECT_TRUE(has(all, R"(Area Name:\s+Hallway)"));
}

}  // namespace

namespace {

// The break-out runs: the pass title on their first page, the pass named after every
// area name, and the runs' own shade colour put back after each header.
TEST_F(AreaHeaderTest, BreakOutRunsNameTheirPass) {
  {
    auto estimates = openWorkTable("ESTIMATE.DB");
    ASSERT_TRUE(estimates->locate("UniqueTransaction", {qx::paradox::Scalar::ofNumber(kBuilding)}));
    estimates->edit();
    estimates->fieldByName("ClmBrkOut").setAsString("Mold");
    estimates->post();
    estimates->close();
  }
  session().EstimateTable->refresh();
  auto f = form();
  f->Options().CBMold.checked = true;
  f->Options().CBNonmold.checked = true;
  const std::string all = joined(PdfPageTexts(print(*f)));
  // The pass title heads each page of a run on which a header is the first thing.
  const auto moldTitle = all.find("Estimate - Mold Related Items");
  const auto nonMoldTitle = all.find("Estimate - Non-Mold Related Items");
  const auto moldKitchen = all.find("Kitchen ( Mold Related Items )");
  const auto nonMoldKitchen = all.find("Kitchen ( Non-Mold Related Items )");
  ASSERT_NE(moldKitchen, std::string::npos);
  ASSERT_NE(nonMoldKitchen, std::string::npos);
  EXPECT_LT(moldTitle, moldKitchen);
  EXPECT_LT(moldKitchen, nonMoldTitle);
  EXPECT_LT(nonMoldTitle, nonMoldKitchen);
  EXPECT_EQ(CountOf(all, "Estimate - Mold Related Items"), CountOf(all, "Page: BrkOut."));
  EXPECT_TRUE(has(all, R"(Area Name:\s+Kitchen \( Mold Related Items \))"));
  EXPECT_TRUE(has(all, R"(Area Name:\s+Kitchen\s*\n)"));
  EXPECT_NE(all.find("Page: BrkOut."), std::string::npos);
  EXPECT_NE(all.find("Page: N."), std::string::npos);
}

}  // namespace

namespace {

// Levels outside 1..15: a group is not remembered, an area takes at most fifteen
// enclosing names, and a negative level has none.
TEST_F(AreaHeaderTest, LevelsOutsideTheGroupArrays) {
  editBuildingAreas([](qx::paradox::Table& area, const std::string& name) {
    const int level = name == "Upper Level" ? 16 : name == "Hall Bath" ? 40 : name == "Bedroom 2" ? -3 : 0;
    if (level != 0) area.fieldByName("Level").setAsInteger(level);
  });
  auto f = form();
  const std::string all = joined(PdfPageTexts(print(*f)));
  EXPECT_TRUE(ui_.events().empty()) << (ui_.events().empty() ? "" : ui_.events()[0].text);
  EXPECT_TRUE(has(all, R"(Area Name:\s+Hall Bath)"));
  EXPECT_TRUE(has(all, R"(Area Name:\s+Bedroom 2)"));
  EXPECT_EQ(all.find("Upper Level"), std::string::npos);
  EXPECT_EQ(all.find("Ceiling stains only"), std::string::npos);
  // Hall Bath at level 40 lists fifteen enclosing levels (the last being the empty names
  // of levels never met).
  EXPECT_TRUE(has(all, R"(Sub-group #14:)"));
  EXPECT_EQ(all.find("Sub-group #15:"), std::string::npos);
}

}  // namespace
