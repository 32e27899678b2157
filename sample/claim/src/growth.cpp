/*
 * Brings a built sample claim to requested sizes. Line items are added as copies of an estimate's
 * own lines or removed from its end, and the money they carry is then added to or taken from the
 * rooms, the groups above them and the estimate. The first diagram in sketch text gains grid
 * objects or loses its last ones. Photos are handled before the folder is built, through the build
 * options, while lines and sketch objects need the finished folder. The sizes come from command
 * line options that are taken out of the argument list.
 */
#include "qx/sample/samplegrowth.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/base/paths.h"
#include "qx/base/rounding.h"
#include "qx/paradox/writer.h"
#include "qx/sketch/sketch_text.h"
#include "diagrams.h"

namespace qx::sample {

namespace {

namespace fs = std::filesystem;
using qx::paradox::FieldType;
using qx::paradox::TableWriter;
using qx::paradox::Value;
using qx::paradox::WriterRecordId;
using Record = std::vector<Value>;

constexpr int kBuildingEstimateType = 2;
constexpr int kContentsEstimateType = 9;
// Rows appended as one change; bounds the memory a large growth holds.
constexpr std::size_t kBatchRows = 4000;

std::unique_ptr<TableWriter> openTable(const fs::path& folder, const char* name) {
  return TableWriter::open(qx::base::findCaseInsensitive(folder, name));
}

// A missing required field throws with the table and field name, so such an index can be used
// directly. With required false the result may be negative and has to be tested before it indexes
// a record.
int fieldOf(const TableWriter& w, const char* name, bool required = true) {
  const int i = w.schema().fieldIndex(name);
  if (i < 0 && required) throw std::runtime_error(w.path().filename().string() + " has no field " + name);
  return i;
}

// Null and values that are not numbers count as 0, so sums and comparisons need no null check of
// their own.
double numberOf(const Value& v) {
  if (v.isNull()) return 0;
  if (const auto* d = std::get_if<double>(&v.data())) return *d;
  if (const auto* i = std::get_if<std::int32_t>(&v.data())) return *i;
  return 0;
}

// Null and values of another type read as false.
bool flagOf(const Value& v) {
  const auto* b = std::get_if<bool>(&v.data());
  return b && *b;
}

// A value of the same field type, for a number field of any kind.
Value numberLike(const Value& like, FieldType type, double v) {
  // Whole-number fields round to the nearest, halves away from zero, so 2.5 is stored as 3; the
  // value must fit 32 bits. Money keeps two decimals and other types take the double unchanged.
  switch (type) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: return Value(type, static_cast<std::int32_t>(std::lround(v)));
    case FieldType::Money: return Value(type, qx::base::roundToDecimals(v, 2));
    default: (void)like; return Value(type, v);
  }
}

// A stored record as values a new record can take: blobs read into bytes or text.
Record copyable(const TableWriter& w, Record values) {
  // Values that are not blob references pass through unchanged. Memo kinds become UTF-8 text and
  // other blobs stay bytes, each under the type its field has in the table.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto* ref = std::get_if<qx::paradox::BlobRef>(&values[i].data());
    if (!ref) continue;
    const FieldType type = w.schema().fields[i].type;
    std::vector<std::uint8_t> bytes = w.readBlob(*ref);
    if (type == FieldType::Memo || type == FieldType::FmtMemo)
      values[i] = Value(type, w.toUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    else
      values[i] = Value(type, std::move(bytes));
  }
  return values;
}

// The money a line adds to its room and its estimate.
struct Totals {
  // A line's depreciation goes into recoverable or nonRecoverable, never into both.
  double rcv = 0, acv = 0, mat = 0, lab = 0, equip = 0, hours = 0, recoverable = 0, nonRecoverable = 0;
  // The sign is 1 for a line that is added and -1 for one that is removed, so one sum can serve
  // growth and shrinking.
  void add(const Totals& o, double sign) {
    rcv += sign * o.rcv; acv += sign * o.acv; mat += sign * o.mat; lab += sign * o.lab; equip += sign * o.equip;
    hours += sign * o.hours; recoverable += sign * o.recoverable; nonRecoverable += sign * o.nonRecoverable;
  }
};

// Looks the columns up once, so the loops over many lines can index records directly. Four of them
// are optional and negative when the table lacks them: orderPicked, lastTreeIndex, repUniqueId and
// hours.
struct LineFields {
  int unique, estimate, area, orderPicked, lastTreeIndex, repUniqueId;
  int rcv, acv, mat, lab, equip, hours, depreciation, recoverable;
  explicit LineFields(const TableWriter& w)
      : unique(fieldOf(w, "Unique")), estimate(fieldOf(w, "Estimate")), area(fieldOf(w, "Area")),
        orderPicked(fieldOf(w, "OrderPicked", false)), lastTreeIndex(fieldOf(w, "LastTreeIndex", false)),
        repUniqueId(fieldOf(w, "RepUniqueID", false)), rcv(fieldOf(w, "RCV")), acv(fieldOf(w, "ACV")),
        mat(fieldOf(w, "Mat_RCV")), lab(fieldOf(w, "Lab_RCV")), equip(fieldOf(w, "Equip_RCV")),
        hours(fieldOf(w, "Hours", false)), depreciation(fieldOf(w, "Depreciation")),
        recoverable(fieldOf(w, "Recoverable")) {}

  // The recoverable flag picks the side for the whole depreciation: 120 with the flag set gives
  // recoverable 120 and nonRecoverable 0. A null flag counts as not set.
  Totals totals(const Record& r) const {
    Totals t;
    t.rcv = numberOf(r[rcv]);
    t.acv = numberOf(r[acv]);
    t.mat = numberOf(r[mat]);
    t.lab = numberOf(r[lab]);
    t.equip = numberOf(r[equip]);
    // Without this test a table that has no Hours column would index the record with a negative
    // number.
    if (hours >= 0) t.hours = numberOf(r[hours]);
    (flagOf(r[recoverable]) ? t.recoverable : t.nonRecoverable) = numberOf(r[depreciation]);
    return t;
  }
};

void setNumber(const TableWriter& w, Record& r, int field, double v) {
  // Ignoring a negative index lets callers pass an optional field untested. The type comes from
  // the table and not from the old value, so a null field can be filled as well.
  if (field < 0) return;
  r[field] = numberLike(r[field], w.schema().fields[static_cast<std::size_t>(field)].type, v);
}

// Adds delta to the total fields of a room or estimate row that has them.
void addTotals(const TableWriter& w, Record& r, const Totals& delta, const char* nonRecoverableName) {
  const auto add = [&](const char* name, double d) {
    const int f = w.schema().fieldIndex(name);
    // A zero change leaves the field alone, so a null total stays null instead of turning into 0.
    // Columns the table lacks are skipped.
    if (f >= 0 && d != 0) setNumber(w, r, f, numberOf(r[static_cast<std::size_t>(f)]) + d);
  };
  add("RCV", delta.rcv);
  add("ACV", delta.acv);
  add("Mat_RCV", delta.mat);
  add("Lab_RCV", delta.lab);
  add("Equip_RCV", delta.equip);
  add("Hours", delta.hours);
  add("Recoverable", delta.recoverable);
  // The caller passes this name because the room and estimate tables are given different spellings
  // of it.
  add(nonRecoverableName, delta.nonRecoverable);
}

// The first estimate of a type, in table order.
int firstEstimateOfType(const fs::path& folder, int type) {
  auto w = openTable(folder, "ESTIMATE.DB");
  const int idField = fieldOf(*w, "UniqueTransaction"), typeField = fieldOf(*w, "EstimateType");
  for (const WriterRecordId id : w->recordIds()) {
    const Record r = w->record(id);
    // A null type reads as 0, which matches neither type that callers ask for.
    if (static_cast<int>(numberOf(r[typeField])) == type) return static_cast<int>(numberOf(r[idField]));
  }
  throw std::runtime_error("The sample claim has no estimate of type " + std::to_string(type) + ".");
}

// Brings the estimate to `wanted` lines; returns the change in its line count.
int growEstimate(const fs::path& folder, int estimate, int wanted) {
  if (wanted < 0) throw std::invalid_argument("A line count cannot be negative.");
  // Collected while lines are added or removed and applied once afterwards, so each room and
  // estimate row is written once however many lines change.
  std::map<int, Totals> areaDelta;
  Totals estimateDelta;
  int change = 0;
  {
    auto w = openTable(folder, "REPAIRS.DB");
    const LineFields f(*w);
    std::vector<std::pair<WriterRecordId, Record>> own;
    int lastUnique = 0, lastOrder = 0;
    std::map<int, int> lastTree;
    for (const WriterRecordId id : w->recordIds()) {
      Record r = w->record(id);
      // Taken before the estimate filter, because line ids must be unique across the whole table.
      // The order number below is tracked within this estimate, and the tree index within each
      // area.
      lastUnique = std::max(lastUnique, static_cast<int>(numberOf(r[f.unique])));
      if (static_cast<int>(numberOf(r[f.estimate])) != estimate) continue;
      const int area = static_cast<int>(numberOf(r[f.area]));
      if (f.orderPicked >= 0) lastOrder = std::max(lastOrder, static_cast<int>(numberOf(r[f.orderPicked])));
      if (f.lastTreeIndex >= 0) lastTree[area] = std::max(lastTree[area], static_cast<int>(numberOf(r[f.lastTreeIndex])));
      own.emplace_back(id, std::move(r));
    }
    const int have = static_cast<int>(own.size());
    if (wanted > have) {
      // Growth copies existing lines, so it needs at least one. The check also keeps k % have
      // below from dividing by zero.
      if (have == 0) throw std::runtime_error("Estimate " + std::to_string(estimate) + " has no line to copy.");
      std::vector<Record> templates;
      templates.reserve(own.size());
      // Blobs are read once for each original line here, not once for each copy. The records are
      // moved out of own, which is therefore not used again in this branch.
      for (auto& [id, r] : own) templates.push_back(copyable(*w, std::move(r)));
      own.clear();
      std::vector<Record> batch;
      for (int k = 0; k < wanted - have; ++k) {
        Record r = templates[static_cast<std::size_t>(k % have)];
        const int unique = ++lastUnique;
        const int area = static_cast<int>(numberOf(r[f.area]));
        setNumber(*w, r, f.unique, unique);
        // Numbers that are null in the original stay null in the copy; only those in use move on
        // to the next free value.
        if (f.orderPicked >= 0 && !r[f.orderPicked].isNull()) setNumber(*w, r, f.orderPicked, ++lastOrder);
        if (f.lastTreeIndex >= 0 && !r[f.lastTreeIndex].isNull()) setNumber(*w, r, f.lastTreeIndex, ++lastTree[area]);
        // The copy refers to its own new id instead of keeping the id it was copied with.
        if (f.repUniqueId >= 0 && !r[f.repUniqueId].isNull()) setNumber(*w, r, f.repUniqueId, unique);
        const Totals t = f.totals(r);
        areaDelta[area].add(t, 1);
        estimateDelta.add(t, 1);
        batch.push_back(std::move(r));
        // 10,000 new lines are written as 4,000, 4,000 and 2,000, the last group by the call after
        // the loop.
        if (batch.size() >= kBatchRows) {
          w->appendAll(batch);
          batch.clear();
        }
      }
      if (!batch.empty()) w->appendAll(batch);
    } else {
      // The estimate's last lines go.
      for (int k = have - 1; k >= wanted; --k) {
        const auto& [id, r] = own[static_cast<std::size_t>(k)];
        const Totals t = f.totals(r);
        areaDelta[static_cast<int>(numberOf(r[f.area]))].add(t, -1);
        estimateDelta.add(t, -1);
        w->remove(id);
      }
    }
    change = wanted - have;
  }
  // No line was added or removed, so the totals still hold and neither of the other tables is
  // opened.
  if (change == 0) return 0;

  // Rooms and the groups above them, then the estimate.
  {
    auto w = openTable(folder, "AREAS.DB");
    const int idField = fieldOf(*w, "UniqueTransaction"), estimateField = fieldOf(*w, "EstimateID"),
              orderField = fieldOf(*w, "OrderID"), parentField = fieldOf(*w, "ParentID");
    // Keeps the record id beside the values, so a row can still be written back to its place after
    // sorting.
    struct Area {
      WriterRecordId id;
      Record r;
      Totals delta;
    };
    std::vector<Area> areas;
    for (const WriterRecordId id : w->recordIds()) {
      Record r = w->record(id);
      if (static_cast<int>(numberOf(r[estimateField])) == estimate) areas.push_back({id, std::move(r), {}});
    }
    // A parent is named by its position among the estimate's areas in order, from 1.
    std::stable_sort(areas.begin(), areas.end(), [&](const Area& a, const Area& b) {
      // Areas with equal order keep their table order. Since parents are given as positions, a
      // different order here would send totals to the wrong group.
      return numberOf(a.r[orderField]) < numberOf(b.r[orderField]);
    });
    for (std::size_t i = 0; i < areas.size(); ++i) {
      // Only areas whose own lines changed start a walk. A line whose area is not found here still
      // counts in the estimate's totals.
      const auto it = areaDelta.find(static_cast<int>(numberOf(areas[i].r[idField])));
      if (it == areaDelta.end()) continue;
      std::size_t at = i;
      // Adds the room's change to the room itself and then to each parent above it. A room at
      // position 2 with parent 1 and a change of 50 adds 50 to both. The walk ends at a parent out
      // of range or equal to the area itself; the depth limit ends it if parents form a ring.
      for (std::size_t depth = 0; depth <= areas.size(); ++depth) {
        areas[at].delta.add(it->second, 1);
        const int parent = static_cast<int>(numberOf(areas[at].r[parentField]));
        if (parent < 1 || parent > static_cast<int>(areas.size()) || static_cast<std::size_t>(parent - 1) == at) break;
        at = static_cast<std::size_t>(parent - 1);
      }
    }
    for (Area& a : areas) {
      addTotals(*w, a.r, a.delta, "NonRecoverable");
      w->update(a.id, a.r);
    }
  }
  {
    auto w = openTable(folder, "ESTIMATE.DB");
    const int idField = fieldOf(*w, "UniqueTransaction");
    for (const WriterRecordId id : w->recordIds()) {
      Record r = w->record(id);
      if (static_cast<int>(numberOf(r[idField])) != estimate) continue;
      // Uses the change of all the lines directly, not the sum over the areas, which would count a
      // room again in each group above it.
      addTotals(*w, r, estimateDelta, "Nonrecoverable");
      w->update(id, r);
      break;
    }
  }
  return change;
}

// ---------------------------------------------------------------- the diagram

using namespace qx::sketch;

using detail::shape;

// Object k of the grown part: each room of the grid is a rectangle, its label, a
// dimension line along its top and a fixture, in that order.
std::unique_ptr<TKVDrawObject> gridObject(int k) {
  constexpr int kColumns = 40;
  constexpr double kLeft = 48, kTop = 400, kWidth = 192, kHeight = 144, kGap = 48;
  // Four objects make a room, and rooms fill rows of 40. For k = 165 the room is 41, in column 1
  // of row 1, so x = 48 + 240 = 288, y = 400 + 192 = 592, and the remainder 1 makes it the label
  // "Room 42".
  const int room = k / 4;
  const double x = kLeft + (room % kColumns) * (kWidth + kGap), y = kTop + (room / kColumns) * (kHeight + kGap);
  switch (k % 4) {
    case 0: return shape(kObjRect, x, y, x + kWidth, y + kHeight);
    case 1: {
      auto o = shape(kObjText, x + 24, y + 48, 0, 0);
      o->RealPts[1] = {};  // the box follows from the text when the drawing loads
      o->Text = "Room " + std::to_string(room + 1);
      return o;
    }
    case 2: {
      auto o = shape(kObjLine, x, y - 16, x + kWidth, y - 16);
      o->LineMode = 1;
      return o;
    }
    // The fixture is 36 units across and sits 12 units in from the room's right and bottom edges.
    default: return shape(kObjEllipse, x + kWidth - 48, y + kHeight - 48, x + kWidth - 12, y + kHeight - 12);
  }
}

// The first byte that is not blank decides. Empty or blank data is not sketch text, so
// growDiagram() passes over it.
bool isSketchText(const std::vector<std::uint8_t>& bytes) {
  for (const std::uint8_t b : bytes) {
    if (b == ' ' || b == '\t' || b == '\r' || b == '\n') continue;
    return b == '[';
  }
  return false;
}

void growDiagram(const fs::path& folder, int wanted) {
  if (wanted < 0) throw std::invalid_argument("An object count cannot be negative.");
  auto w = openTable(folder, "DIAGS.DB");
  const int blobField = fieldOf(*w, "DiagramBlob"), countField = fieldOf(*w, "ItemCount", false);
  for (const WriterRecordId id : w->recordIds()) {
    Record r = w->record(id);
    const auto* ref = std::get_if<qx::paradox::BlobRef>(&r[blobField].data());
    if (!ref) continue;
    const std::vector<std::uint8_t> bytes = w->readBlob(*ref);
    if (!isSketchText(bytes)) continue;
    Sketch sketch = SketchFromText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const int own = static_cast<int>(sketch.objects.size());
    // Shrinking drops objects from the end of the list, and the loop after it then has nothing to
    // add.
    if (wanted < own) sketch.objects.resize(static_cast<std::size_t>(wanted));
    // The count starts at the grid's first room whatever the drawing already holds. With 10
    // objects and 16 wanted, the 6 new ones are a full room and the rectangle and label of a
    // second.
    for (int k = 0; k < wanted - own; ++k) sketch.objects.push_back(gridObject(k));
    const std::string text = SketchToText(sketch.canvas, sketch.objects);
    r[blobField] = Value(w->schema().fields[static_cast<std::size_t>(blobField)].type,
                         std::vector<std::uint8_t>(text.begin(), text.end()));
    // The count is stored as text, unlike the number fields that setNumber() writes.
    if (countField >= 0) r[countField] = Value(FieldType::Alpha, std::to_string(wanted));
    w->update(id, r);
    // Only the first diagram in sketch text is changed; later ones stay as they are.
    return;
  }
  throw std::runtime_error("The sample claim has no diagram in sketch text.");
}

}  // namespace

SampleGrowth TakeGrowthOptions(std::vector<std::string>& args) {
  struct Option {
    const char* name;
    // A pointer to the member lets one loop set whichever count the matched option names.
    std::optional<int> SampleGrowth::*size;
  };
  static const Option kOptions[] = {{"--building-lines", &SampleGrowth::buildingLines},
                                    {"--contents-lines", &SampleGrowth::contentsLines},
                                    {"--photos", &SampleGrowth::photos},
                                    {"--sketch-objects", &SampleGrowth::sketchObjects}};
  SampleGrowth growth;
  std::vector<std::string> rest;
  // The first argument is the program's name and is kept without being examined.
  if (!args.empty()) rest.push_back(args[0]);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // The marker itself is kept along with all that follows it, so a later reader of the
      // arguments still sees it.
      rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    const Option* match = nullptr;
    std::string value;
    bool hasValue = false;
    for (const Option& o : kOptions) {
      const std::string name = o.name;
      // Both "--photos 12" and "--photos=12" are accepted. The first form uses up the next
      // argument even if it looks like an option, and the number check then refuses it.
      if (arg == name) {
        match = &o;
        if (i + 1 < args.size()) value = args[++i], hasValue = true;
      } else if (arg.rfind(name + "=", 0) == 0) {
        match = &o;
        value = arg.substr(name.size() + 1);
        hasValue = true;
      }
      if (match) break;
    }
    if (!match) {
      rest.push_back(arg);
      continue;
    }
    int n = -1;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The number must fill the whole text: "12x" stops early, an empty value has no digits, and
    // one too large for an int gives an error code, so each of them throws.
    if (!hasValue || ec != std::errc() || end != value.data() + value.size() || n < 0)
      throw std::invalid_argument(std::string(match->name) + " takes a whole number from 0 up.");
    // If an option is given twice, the later value replaces the earlier one.
    growth.*(match->size) = n;
  }
  // Assigned only after each option has been read, so an exception leaves the caller's list as it
  // was.
  args = std::move(rest);
  return growth;
}

SampleClaimOptions GrownOptions(SampleClaimOptions options, const SampleGrowth& growth) {
  // Tests whether a count was given, not whether it is above zero: a request for 0 photos still
  // changes the options, while no request leaves them as passed in.
  if (growth.photos) {
    if (*growth.photos < 0) throw std::invalid_argument("A photo count cannot be negative.");
    options.photos = *growth.photos;
    options.photoWidth = kGrownPhotoWidth;
    options.photoHeight = kGrownPhotoHeight;
    options.photoCases = false;
  }
  return options;
}

// Returns the change in line items only; diagram objects do not count. Going from 12 to 100
// building lines and from 30 to 20 contents lines gives 88 - 10 = 78.
int GrowSampleClaimFolder(const fs::path& folder, const SampleGrowth& growth) {
  int change = 0;
  if (growth.buildingLines)
    change += growEstimate(folder, firstEstimateOfType(folder, kBuildingEstimateType), *growth.buildingLines);
  if (growth.contentsLines)
    change += growEstimate(folder, firstEstimateOfType(folder, kContentsEstimateType), *growth.contentsLines);
  if (growth.sketchObjects) growDiagram(folder, *growth.sketchObjects);
  return change;
}

SampleClaimInfo BuildGrownSampleClaimArchive(const fs::path& archive, const SampleGrowth& growth,
                                             const SampleClaimOptions& options) {
  return BuildArchiveFromFolder(archive, [&](const fs::path& work) {
    SampleClaimInfo info = BuildSampleClaimFolder(work, GrownOptions(options, growth));
    // The builder's count is from before growth, so the signed change brings it to the lines now
    // in the folder.
    info.lineItems += GrowSampleClaimFolder(work, growth);
    return info;
  });
}

}  // namespace qx::sample
