/*
 * Builds two rich-text reports in memory and stores them as RTF bytes in table rows. Small helpers
 * make runs, fields, paragraphs, pictures and table cells; mergedReport and statusReport assemble
 * these into documents, and bytesOf serialises each document as fillStoredReports fills its row.
 * Body text appears in the order it is pushed onto the blocks.
 */
#include "storedreports.h"

#include <string>
#include <vector>

#include "media.h"
#include "qx/base/paths.h"
#include "qx/richtext/model.h"
#include "qx/richtext/rtf.h"
#include "rows.h"

namespace qx::sample::detail {

namespace {

namespace rt = qx::richtext;

// Sizes are in half points, so the default 22 is 11 pt and a title's 32 is 16 pt.
rt::Run run(std::string text, unsigned styles = 0, int halfPoints = 22) {
  rt::Run r;
  r.format.font = "Times New Roman";
  r.format.halfPoints = halfPoints;
  r.format.styles = styles;
  r.text = std::move(text);
  return r;
}

// A merge field as the report editor stores it: the name in brackets until merged.
rt::Field field(const std::string& name) {
  // The name goes into the instruction, mergeName and the bracketed result, and the three must
  // agree.
  rt::Field f;
  f.instruction = " MERGEFIELD " + name + " ";
  f.mergeName = name;
  rt::Run shown = run("[" + name + "]");
  // Replaces the styles that run() set instead of adding to them, so the placeholder carries
  // MergeText alone.
  shown.format.styles = rt::MergeText;
  f.result.push_back(shown);
  return f;
}

rt::Paragraph para(std::vector<rt::Inline> content, rt::Alignment align = rt::Alignment::Left) {
  rt::Paragraph p;
  p.format.alignment = align;
  p.format.spaceAfter = 120;
  p.content = std::move(content);
  return p;
}

// The size in pixels is both what is drawn and what is recorded, so the two agree. Callers keep
// the proportions by scaling both sides alike: 240 x 160 to 2880 x 1920 is a factor of 12, and 320
// x 64 to 7200 x 1440 one of 22.5.
rt::Picture picture(int seed, int width, int height, int goalWidth, int goalHeight) {
  rt::Picture pic;
  pic.format = rt::PictureFormat::Png;
  pic.data = encodePicture(drawPhoto(seed, width, height), "PNG");
  pic.widthPx = width;
  pic.heightPx = height;
  pic.goalWidth = goalWidth;
  pic.goalHeight = goalHeight;
  return pic;
}

rt::TableCell cell(int rightEdge, std::vector<rt::Inline> content) {
  rt::TableCell c;
  c.rightEdge = rightEdge;
  for (auto& b : c.borders) b = {rt::BorderStyle::Single, 10, 0, {}};
  c.paragraphs.push_back(para(std::move(content)));
  return c;
}

std::vector<std::uint8_t> bytesOf(const rt::Document& d) {
  const std::string rtf = rt::writeRtf(d);
  // The braces choose the vector's iterator-range constructor, since string iterators cannot
  // convert to bytes. The text is copied, so the result outlives rtf.
  return {rtf.begin(), rtf.end()};
}

// The fields are left unmerged here, so the insured's name still reads [INSNAME] in the stored
// text.
rt::Document mergedReport() {
  rt::Document d;
  auto& b = d.body.blocks;
  b.push_back(para({run("PRELIMINARY REPORT", rt::Bold, 32)}, rt::Alignment::Center));
  // The catalogue's fields by code and, for two of them, by "TAG" and number; the
  // asterisks after a field go when it is merged.
  b.push_back(para({run("Date: "), field("TAG1"), run("   Our file: "), field("CLAIMNO"), run("**")}));
  b.push_back(para({run("To: "), field("CARRIER"), run(", claim "), field("CARRIERCLM"), run(", policy "),
                    field("POLICYNO")}));
  b.push_back(para({run("Insured: "), field("INSNAME"), run(" at "), field("LOSSCITY"), run("; loss of "),
                    field("LOSSDATE"), run(".")}));
  b.push_back(para({run("Assignment: The claim was received on June 15, 2024 and the insured was contacted the "
                        "same day. The risk was inspected on June 18, 2024 in the presence of the insured; see "
                        "the notebook "),
                    field("NOTEBOOK1"), run(".")}));
  b.push_back(para({run("Cause of loss: A wind and hail storm damaged the roof coverings of the dwelling and the "
                        "garage. Water entered through the damaged roof and stained three ceilings.")}));
  b.push_back(para({run("Estimate totals:", rt::Bold)}));
  rt::Table table;
  auto row = [&](std::vector<rt::Inline> a, std::vector<rt::Inline> r, std::vector<rt::Inline> c) {
    rt::TableRow tr;
    tr.gap = 108;
    // Right edges are positions along the row, not widths: 3200, 5600 and 8000 make the second and
    // third columns 2400 wide. Widening one column means moving the edges after it too.
    tr.cells = {cell(3200, std::move(a)), cell(5600, std::move(r)), cell(8000, std::move(c))};
    table.rows.push_back(std::move(tr));
  };
  row({run("Coverage", rt::Bold)}, {run("RCV", rt::Bold)}, {run("ACV / Claim", rt::Bold)});
  row({run("Dwelling")}, {field("TAG140")}, {field("BLDGACV")});
  row({run("Contents")}, {field("CONTRCV")}, {field("BLDGCLAIM")});
  // Copies the table as it stands, so rows added after this line would not reach the report.
  b.push_back(table);
  b.push_back(para({run("Front elevation:")}));
  b.push_back(para({picture(3, 240, 160, 2880, 1920)}));
  b.push_back(para({run("Adjuster: "), field("ADJNAME"), run(", "), field("ADJPHONE")}));
  return d;
}

// Three pages, each starting with a heading; the letterhead picture opens the text.
rt::Document statusReport(bool draft) {
  rt::Document d;
  auto& b = d.body.blocks;
  b.push_back(para({picture(5, 320, 64, 7200, 1440)}, rt::Alignment::Center));
  const char* const headings[] = {"FIRST STATUS REPORT", "DAMAGE SUMMARY", "RECOMMENDATIONS"};
  const char* const texts[] = {
      "The roofs of the dwelling and the garage are being replaced by the insured's contractor. The "
      "interior ceilings will be repaired once the roof is dry-in.",
      "Roof coverings of the dwelling and garage, ceiling drywall and paint in the kitchen, living room "
      "and master bedroom, and two damaged window screens.",
      "We recommend payment of the building claim less the deductible; the contents claim is pending the "
      "insured's inventory. A final report will follow with the proof of loss."};
  for (int i = 0; i < 3; ++i) {
    rt::Paragraph h = para({run(headings[i], rt::Bold, 28)});
    // The first heading follows the letterhead on page one; a break before it as well would leave
    // the picture alone on its page.
    h.format.pageBreakBefore = i > 0;
    b.push_back(h);
    for (int k = 0; k < 3; ++k) b.push_back(para({run(texts[i])}));
  }
  // The draft and the other version differ by this one closing paragraph.
  if (draft) b.push_back(para({run("DRAFT")}));
  d.footer.blocks.push_back(para({run("Northgate Adjusting Services - status report")}));
  return d;
}

}  // namespace

void fillStoredReports(const std::filesystem::path& folder) {
  Rows r(qx::base::findCaseInsensitive(folder, "REPORT.DB"));
  // Page sizes and margins in inches; the header block needs 1.75 inch on top.
  auto report = [&](int id, const char* description, bool locked, const rt::Document& text,
                    const rt::Document* lockedText) {
    r.add().num("UniqueTransaction", id).text("Description", description).bytes("Report", bytesOf(text))
        .num("StandardReportNumber", 0).flag("VARNOK Standard Header", true).flag("New Report", false)
        .num("Pw", 8.5).num("Ph", 11).num("Lm", 1).num("Rm", 1).num("Tm", 2).num("Bm", 1).flag("Locked", locked);
    // Set for the locked report alone: its LockedReport holds the version without the DRAFT
    // paragraph, while Report holds the one with it.
    if (lockedText) r.bytes("LockedReport", bytesOf(*lockedText));
  };
  report(1, "Preliminary Report", false, mergedReport(), nullptr);
  // Kept in a named variable because report() takes its address.
  const rt::Document status = statusReport(false);
  report(2, "First Status Report", true, statusReport(true), &status);
  r.flush();
}

}  // namespace qx::sample::detail
