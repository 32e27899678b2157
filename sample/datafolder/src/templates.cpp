// The stored print templates of a new data folder, made for the sample claim: "Full
// Claim" (every item of the sample with every option of its panel on, Formal and
// Detailed), "Full Claim Condensed" (the same on the other side of each either/or
// choice: Condensed and Summary) and "Estimates Only".
#include <string>
#include <vector>

#include "qx/base/ini.h"
#include "qx/paradox/writer.h"
#include "qx/print/printform.h"
#include "qx/sample/datafolder.h"

namespace qx::sample {

namespace {

namespace fs = std::filesystem;
using qx::paradox::FieldType;
using qx::paradox::Value;
using namespace qx::print;

struct Entry {
  std::string description;
  int kind;
  std::string options;  // the stored options' ini text; empty: none
};

std::string iniText(const std::vector<std::pair<std::string, std::string>>& keys, const char* section) {
  qx::base::IniDocument ini;
  for (const auto& [key, value] : keys) ini.writeString(section, key, value);
  return ini.text();
}

// Every page of an estimate: cover page with recap, total page, trade breakdown in
// detail and the less-trades report, the additional and non-deductible item lists, the
// group/area summary, both break-out runs, the recoverable split, the formal format and
// the contents' tracking numbers.
std::string everyEstimatePage() {
  return iniText({{"RGFormat", "1"},
                  {"CBrec", "1"},
                  {"CBEst", "1"},
                  {"CBCover", "1"},
                  {"CBRecap", "1"},
                  {"CBTPage", "1"},
                  {"CBAddons", "1"},
                  {"CBRemProt", "1"},
                  {"CBAST", "1"},
                  {"CBMold", "1"},
                  {"CBNonMold", "1"},
                  {"CBLessTrades", "1"},
                  {"CBTrades", "1"},
                  {"RBDetailed", "1"},
                  {"CBTrackNum", "1"}},
                 "EstPrint");
}

// The sample's first diagram ("First Floor Plan"), the one the cover page shows.
constexpr const char* kFirstDiagramId = "1";

// Which side of each either/or choice a template takes.
enum class Side { Formal, Condensed };

// Every option of the estimate's panel that can be on at once: every check box, every
// line-item choice, the cover page's blocks with the first diagram, and one side of each
// either/or choice (Formal and Detailed, or Condensed and Summary).  Page Break Areas
// stays off: recalled on, it asks whether the Formal format is meant every time.  So
// does Show GMT: the sample's cost database has no price list to audit against, and the
// audit stops the job.  The header shading and the unit cost column keep their defaults
// (10%, the cost).
std::string everyEstimateOption(Side side) {
  const bool formal = side == Side::Formal;
  return iniText({{"RGFormat", formal ? "1" : "0"},
                  {"CBSOff", "1"},
                  {"CB_FMV", "1"},
                  {"CBrec", "1"},
                  {"CBEst", "1"},
                  {"CBUOMs", "1"},
                  {"CBMain", "1"},
                  {"CBAreaPics", "1"},
                  {"CBNotes", "1"},
                  {"CBGNotes", "1"},
                  {"CBOrder", "1"},
                  {"CBDisclaimer", "1"},
                  {"CBUNotes", "1"},
                  {"CBConditionRating", "1"},
                  {"CBOr", "1"},
                  {"CBWall", "1"},
                  {"CBDep", "1"},
                  {"CBTrackNum", "1"},
                  {"CBDTIFeatures", "1"},
                  {"CBCover", "1"},
                  {"CBRecap", "1"},
                  {"CBENote", "1"},
                  {"CBVital", "1"},
                  {"CBInfo", "1"},
                  {"CBVal", "1"},
                  {"LUDiag", kFirstDiagramId},
                  {"CBTPage", "1"},
                  {"CBAddons", "1"},
                  {"CBAST", "1"},
                  {"CBMold", "1"},
                  {"CBNonMold", "1"},
                  {"CBLessTrades", "1"},
                  {"CBTrades", "1"},
                  {"RBDetailed", formal ? "1" : "0"},
                  {"CBRemProt", "1"}},
                 "EstPrint");
}

std::vector<Entry> estimates(const std::string& options) {
  return {{"Building Estimate", kPrintBuildingEstimate, options},
          {"Contents Estimate", kPrintContentsEstimate, options},
          {"APS Estimate", kPrintApsEstimate, options},
          {"ALE Estimates", kPrintAleEstimate, options}};
}

// The sample claim's items by their descriptions, in the Global Print Screen's order,
// each with every option of its panel on.
std::vector<Entry> fullClaim(Side side) {
  std::vector<Entry> out{{"Statement Of Loss", kPrintStatementOfLoss, ""}};
  for (Entry& e : estimates(everyEstimateOption(side))) out.push_back(std::move(e));
  // The valuation's report in detail or in summary (its trade breakdown is a third
  // choice neither takes), with the insurance values.
  out.push_back({"Dwelling Valuation", kPrintValuation,
                 iniText({{"RadioGroup1", side == Side::Formal ? "1" : "0"}, {"InsuranceValuesCheckBox", "TRUE"}},
                         "VKRPrint")});
  const std::string mergeFields = iniText({{"CB_PrintDefs", "TRUE"}}, "VKRPrint");
  for (const char* report : {"Preliminary Report", "First Status Report"})
    out.push_back({report, kPrintReport, mergeFields});
  for (const char* form :
       {"Sworn Statement in Proof of Loss", "Proof of Loss", "Property Loss Notice", "NFIP Final Report",
        "NFIP Preliminary Report", "Building RC Proof of Loss", "NFIP RC Proof of Loss", "Contents RC Proof of Loss",
        "ICC Proof of Loss", "ICC Adjuster Report", "Sworn Proof of Loss", "Short Form Report", "Ostrel < 10 Report",
        "H.J.S.B. Report", "NFIP Adjuster Prelim Assessment", "Proof of Loss Part 1"})
    out.push_back({form, kPrintForm, ""});
  const std::string stretched = iniText({{"CB_Stretch", "TRUE"}}, "VKRPrint");
  for (const char* diagram : {"First Floor Plan", "Roof Plan"}) out.push_back({diagram, kPrintDiagram, stretched});
  // Every photo in the order stored, then one blank sheet.
  std::vector<std::pair<std::string, std::string>> photos;
  int n = 0;
  for (const char* photo : {"Front Elevation", "Rear Elevation", "Roof - Front Slope", "Hail Hits - Test Square",
                            "Kitchen Ceiling", "Living Room Ceiling", "Front Porch", "Chimney Flashing",
                            "Ceiling Stain Detail", "Water Heater Tag", "Fence Section", "Hail Hits - Closeup",
                            "Sagging Gutter", "Attic Decking", "Partial Upload", "Broken Upload", "Forged Picture"})
    photos.emplace_back("Name" + std::to_string(n++), photo);
  photos.emplace_back("NBlank", "1");
  out.push_back({"Photo Sheets", kPrintPhotos, iniText(photos, "PhotoPrint")});
  out.push_back({"Scanned Document", kPrintScannedDocument, ""});
  for (const char* book : {"Inspection Notes", "Insured's Statement"}) out.push_back({book, kPrintNotebook, ""});
  out.push_back({"Loss Control Sheet", kPrintLossControl, ""});
  out.push_back({"Activity Log Summary", kPrintActivityLog,
                 iniText({{"CB_Print", "TRUE"}, {"CB_2Col", "TRUE"}}, "VKRPrint")});
  out.push_back({"Invoice", kPrintInvoice, iniText({{"CB1", "TRUE"}, {"CB2", "TRUE"}}, "VKRPrint")});
  return out;
}

}  // namespace

void StoreSampleTemplates(const fs::path& folder) {
  const struct {
    const char* name;
    std::vector<Entry> entries;
  } templates[] = {{"Estimates Only", estimates(everyEstimatePage())},
                   {"Full Claim", fullClaim(Side::Formal)},
                   {"Full Claim Condensed", fullClaim(Side::Condensed)}};
  auto pgt = qx::paradox::TableWriter::open(folder / "PGT.db");
  auto pgti = qx::paradox::TableWriter::open(folder / "PGTI.db");
  std::int32_t id = 0;
  for (const auto& t : templates) {
    ++id;
    std::vector<std::vector<Value>> head{{Value(FieldType::AutoInc, id), Value(FieldType::Alpha, std::string(t.name))}};
    pgt->appendAll(head);
    std::vector<std::vector<Value>> rows;
    for (const Entry& e : t.entries) {
      Value options;
      if (!e.options.empty())
        options = Value(FieldType::Binary, std::vector<std::uint8_t>(e.options.begin(), e.options.end()));
      rows.push_back({Value(FieldType::Long, id), Value(FieldType::Alpha, e.description),
                      Value(FieldType::Short, static_cast<std::int32_t>(e.kind)), options});
    }
    pgti->appendAll(rows);
  }
}

}  // namespace qx::sample
