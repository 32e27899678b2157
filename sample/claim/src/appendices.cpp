// Rows behind the appendix pages of the estimate report: a spread of trades with
// unclassified lines and excluded trades on the building estimate, add-ons with notes and
// removal protection on the APS estimate, and salvage on contents lines.
#include "appendices.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/base/paths.h"
#include "qx/paradox/writer.h"
#include "printestimates.h"
#include "rows.h"

namespace qx::sample::detail {

namespace {

namespace fs = std::filesystem;
using qx::paradox::FieldType;
using qx::paradox::Value;

// Gives the line with exactly this name its trade and subtrade numbers; 0 and 0 stand for no
// trade.
struct TradeOf {
  const char* name;
  int trade, subtrade;
};

// By line name; the lines not named keep the trade they were made with.
const TradeOf kBuildingTrades[] = {
    {"Remove and replace water damaged drywall on walls, 1/2\" hung, taped, floated and ready for paint", 1, 1},
    {"Remove ceiling drywall - water damaged", 1, 3},
    {"Drywall 1/2\" hung, taped, ready for paint", 1, 3},
    {"Texture ceiling - light orange peel", 1, 3},
    {"Seal walls with stain-blocking primer", 4, 1},
    {"Paint walls - two coats", 4, 1},
    {"Paint ceiling - two coats", 4, 2},
    {"Paint baseboard - one coat", 4, 3},
    {"Door casing - paint", 4, 3},
    {"Vinyl floor covering - sheet goods - remove and replace", 3, 2},
    {"Underlayment - 1/4\" lauan", 3, 2},
    {"Carpet pad - remove and replace", 3, 1},
    {"Carpet - remove, block and reset", 3, 1},
    {"Ceramic tile floor - remove and replace", 3, 3},
    {"Tub drain assembly - remove and replace", 5, 2},
    {"Toilet - detach and reset", 5, 3},
    {"Siding - vinyl - remove and replace", 7, 4},
    {"House wrap (air/moisture barrier)", 7, 4},
    {"Gutter / downspout - aluminum - up to 5\"", 6, 4},
    {"Fascia - aluminum - remove and replace", 6, 4},
    // Drying equipment and haul-off belong to no trade.
    {"Dehumidifier - large - per 24 hour period", 0, 0},
    {"Air mover - per 24 hour period", 0, 0},
    {"Apply anti-microbial agent", 0, 0},
    {"Haul debris - per pickup truck load - including dump fees", 0, 0},
};

// Salvage amounts by exact line name. If several lines of the contents estimate share a name, each
// of them gets the full amount.
const std::map<std::string, double> kSalvage = {
    {"Washer - front load", 75.00},
    {"Dryer - electric", 60.00},
    {"Recliner - leather, power lift", 40.00},
};

// Finds a column or throws with the table's file name and the field, so callers can use the result
// as an index without testing it.
int fieldIndex(const qx::paradox::TableWriter& w, const char* name) {
  const int i = w.schema().fieldIndex(name);
  if (i < 0) throw std::logic_error(w.path().filename().string() + " has no field " + name);
  return i;
}

// Reads a text value whether it sits in the row or in a blob. Blob bytes are fetched through the
// writer and converted to UTF-8, while a string in the row is returned as it is. Null and other
// kinds of value give an empty string, which matches none of the listed names.
std::string textOf(const qx::paradox::TableWriter& w, const Value& v) {
  if (v.isNull()) return {};
  if (const auto* s = std::get_if<std::string>(&v.data())) return *s;
  if (const auto* b = std::get_if<qx::paradox::BlobRef>(&v.data())) {
    const auto bytes = w.readBlob(*b);
    return w.toUtf8(std::string(bytes.begin(), bytes.end()));
  }
  return {};
}

// Changes the lines of one estimate whose name is listed.
template <class Change>
void updateLines(const fs::path& folder, int estimate, Change change) {
  // Each call opens the table afresh, so the building pass and the contents pass of
  // FillAppendixRows share no writer or rows.
  auto w = qx::paradox::TableWriter::open(qx::base::findCaseInsensitive(folder, "REPAIRS.DB"));
  const int est = fieldIndex(*w, "Estimate"), name = fieldIndex(*w, "Name");
  for (const auto id : w->recordIds()) {
    auto row = w->record(id);
    const Value& e = row[static_cast<std::size_t>(est)];
    // Lines without an estimate number are skipped before integer() is called on the value.
    if (e.isNull() || e.integer() != estimate) continue;
    // The callback edits the row copy and returns true when it changed something. Only then is the
    // row written back, so returning false after an edit would lose that edit.
    if (change(*w, row, textOf(*w, row[static_cast<std::size_t>(name)]))) w->update(id, row);
  }
}

// Changes only the row in memory; the caller still has to pass it to update. The column type comes
// from the schema, and the cast stores the number as a 32-bit integer.
void setInt(const qx::paradox::TableWriter& w, std::vector<Value>& row, const char* field, int v) {
  const int i = fieldIndex(w, field);
  row[static_cast<std::size_t>(i)] = Value(w.schema().fields[static_cast<std::size_t>(i)].type, static_cast<std::int32_t>(v));
}

// The counterpart of setInt for amounts: the number is stored as a double under the column's own
// type.
void setMoney(const qx::paradox::TableWriter& w, std::vector<Value>& row, const char* field, double v) {
  const int i = fieldIndex(w, field);
  row[static_cast<std::size_t>(i)] = Value(w.schema().fields[static_cast<std::size_t>(i)].type, v);
}

}  // namespace

// Works in separate passes: trades on the building lines, the trade settings, the add-ons with
// their total on the APS estimate, and salvage on the contents lines. The passes on lines only
// change rows that exist already, so lines made later would be missed.
void FillAppendixRows(const fs::path& folder) {
  updateLines(folder, kPrintBuildingEstimateId, [](auto& w, std::vector<Value>& row, const std::string& name) {
    for (const TradeOf& t : kBuildingTrades)
      if (name == t.name) {
        // Trade and subtrade are set together, because the settings in TRADES.DB are stored for
        // the pair. The first entry with the line's name decides.
        setInt(w, row, "Trade", t.trade);
        setInt(w, row, "SubTrade", t.subtrade);
        return true;
      }
    return false;
  });
  // Floor covering and the roofing flashing are left out of overhead and profit; an
  // excluded electrical subtrade holds no lines.
  Rows trades(qx::base::findCaseInsensitive(folder, "TRADES.DB"));
  // Pairs of trade and subtrade, using the numbers of kBuildingTrades: 3/1 is carpet, 3/2 vinyl
  // and underlayment, 6/4 gutter and fascia. Ceramic tile, 3/3, is not listed and so gets no
  // excluded row.
  const int excluded[][2] = {{3, 1}, {3, 2}, {2, 1}, {6, 4}};
  for (const auto& t : excluded)
    trades.add().num("EstimateID", kPrintBuildingEstimateId).num("Trade", t[0]).num("Subtrade", t[1])
        .flag("IsExcluded", true).flag("ApplyMinCharge", false);
  // Wall painting, 4/1, gets a row that is not excluded, so a row in this table doesn't by itself
  // mean exclusion; the flag decides.
  trades.add().num("EstimateID", kPrintBuildingEstimateId).num("Trade", 4).num("Subtrade", 1)
      .flag("IsExcluded", false).flag("ApplyMinCharge", false);
  trades.flush();

  Rows addons(qx::base::findCaseInsensitive(folder, "ADDONS.DB"));
  struct Addon {
    int sequence;
    const char* description;
    double rcv, depreciation;
    bool removal;
    const char* notes;
  };
  const Addon items[] = {
      {9001, "Building permit", 185.00, 0, false, ""},
      {9002, "Dumpster rental - 20 yard", 465.00, 0, false,
       "Placed in the driveway for the fence and shed tear-off; one haul included, a second haul at the same rate "
       "if the shed roof decking is replaced."},
      {9003, "Temporary fencing - per week", 240.00, 36.00, false, ""},
      {9004, "Move yard equipment out of the shed", 120.00, 0, true,
       "Mower, tiller and garden tools carried to the garage before the shed work and back afterwards."},
      {9005, "Tarp the shed roof", 95.00, 0, true, ""},
  };
  // Sums the RCV of the removal-protection items while they are written: 120.00 + 95.00 = 215.00.
  double removal = 0;
  for (const Addon& a : items) {
    // IncludeNotes follows from the text: it is false when the notes are empty, as for the
    // building permit, and true for the dumpster rental. Every item is a fixed amount, with its
    // percentage and trade numbers at 0.
    addons.add().num("Sequence", a.sequence).num("EstimateID", kPrintApsEstimateId).text("Description", a.description)
        .text("Notes", a.notes).num("RCV", a.rcv).num("Depreciation", a.depreciation).flag("IsVariableCost", false)
        .num("Percentage", 0).num("ApplyTo", 0).num("Trade", 0).num("Subtrade", 0).flag("IsRecoverable", true)
        .flag("IsTaxable", false).flag("IncludeNotes", *a.notes != 0).flag("RemProt", a.removal);
    if (a.removal) removal += a.rcv;
  }
  addons.flush();
  {
    auto w = qx::paradox::TableWriter::open(qx::base::findCaseInsensitive(folder, "ESTIMATE.DB"));
    const int id = fieldIndex(*w, "UniqueTransaction");
    for (const auto rec : w->recordIds()) {
      auto row = w->record(rec);
      const Value& v = row[static_cast<std::size_t>(id)];
      if (v.isNull() || v.integer() != kPrintApsEstimateId) continue;
      // The estimate row carries the sum of its removal items, so this has to come after the loop
      // that adds them up. Adding or repricing such an item changes this figure too.
      setMoney(*w, row, "RemovalProtection", removal);
      w->update(rec, row);
    }
  }

  updateLines(folder, kPrintContentsEstimateId, [](auto& w, std::vector<Value>& row, const std::string& name) {
    const auto it = kSalvage.find(name);
    // Returning false leaves the line unwritten, so contents lines without an entry in kSalvage
    // keep the salvage they had.
    if (it == kSalvage.end()) return false;
    setMoney(w, row, "Salvage", it->second);
    return true;
  });
}

}  // namespace qx::sample::detail
