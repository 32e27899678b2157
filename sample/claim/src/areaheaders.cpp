// What the area headers of the printed building estimate show: room sections of every
// kind with their plans, roof and elevation sections, group notes three levels deep,
// page prefixes and area pictures.
#include "areaheaders.h"

#include <cmath>
#include <map>
#include <string>

#include "printestimates.h"
#include "qx/base/paths.h"
#include "rows.h"

namespace qx::sample::detail {

namespace {

namespace fs = std::filesystem;
using qx::paradox::FieldType;
using qx::paradox::Value;

// Finds a table whatever the case of its file name, so AREAS.DB is also found as areas.db.
fs::path file(const fs::path& folder, const char* name) { return qx::base::findCaseInsensitive(folder, name); }

// The current fields the header reads, as the program's Update pass adds them.
void addHeaderFields(const fs::path& folder) {
  // These columns must exist before the rest of the fill runs: updateAreas throws on a field the
  // table lacks, and DrawMe, Pic1 and Pic2 are among those it sets.
  auto areas = qx::paradox::TableWriter::open(file(folder, "AREAS.DB"));
  areas->addFields({{"HighestSplit", FieldType::Long, 0},
                    {"IsElevation", FieldType::Logical, 0},
                    {"DrawMe", FieldType::Logical, 0},
                    {"Pic1", FieldType::Long, 0},
                    {"Pic2", FieldType::Long, 0}});
  // The section rows written at the end of FillAreaHeaders use several of these columns, such as
  // WallSQFT, Quadrant, Offset and the three door fields.
  auto roofs = qx::paradox::TableWriter::open(file(folder, "ROOFS.DB"));
  roofs->addFields({{"WallSQFT", FieldType::Number, 0},
                    {"CeilingSQFT", FieldType::Number, 0},
                    {"FloorSQFT", FieldType::Number, 0},
                    {"UpperPerimeter", FieldType::Number, 0},
                    {"LowerPerimeter", FieldType::Number, 0},
                    {"Quadrant", FieldType::Long, 0},
                    {"Offset", FieldType::Number, 0},
                    {"DoorType", FieldType::Long, 0},
                    {"Hinged", FieldType::Long, 0},
                    {"Swings", FieldType::Long, 0}});
}

using Changes = std::vector<std::pair<std::string, Value>>;
// These four helpers wrap a plain value for a Changes list. The type given here is provisional,
// since updateAreas keeps the data and takes the type from the table, but the data must be of a
// kind that the column can hold.
Value L(bool v) { return Value(FieldType::Logical, v); }
Value I(int v) { return Value(FieldType::Long, static_cast<std::int32_t>(v)); }
Value N(double v) { return Value(FieldType::Number, v); }
Value M(const char* v) { return Value(FieldType::Memo, std::string(v)); }

// Sets fields of the areas whose UniqueTransaction is a key of the map.
void updateAreas(const fs::path& folder, const std::map<int, Changes>& changes) {
  // Walks the table once and applies the list found under each record's id. An id in the map
  // without a record is passed over silently, so a wrong id shows up only as missing data.
  auto w = qx::paradox::TableWriter::open(file(folder, "AREAS.DB"));
  const auto& schema = w->schema();
  const int key = schema.fieldIndex("UniqueTransaction");
  for (const auto id : w->recordIds()) {
    auto row = w->record(id);
    const Value& v = row[static_cast<std::size_t>(key)];
    if (v.isNull()) continue;
    const auto it = changes.find(v.integer());
    if (it == changes.end()) continue;
    for (const auto& [name, value] : it->second) {
      const int i = schema.fieldIndex(name);
      if (i < 0) throw std::logic_error("AREAS.DB has no field " + name);
      const auto type = schema.fields[static_cast<std::size_t>(i)].type;
      // The value is rebuilt with the column's declared type. Fields are set in list order, so
      // when a name occurs twice the later entry wins.
      row[static_cast<std::size_t>(i)] = Value(type, value.data());
    }
    // Written once per area, after all its fields are set on the row copy.
    w->update(id, row);
  }
}

// Room measures as the area calculator writes them.
Changes roomMeasures(double length, double width, double height) {
  // Treats the room as a plain rectangle, so floor equals ceiling and the lower perimeter equals
  // the upper. A room of 14 by 12 by 8 has a perimeter of 52, a floor of 168 and walls of 52 * 8 =
  // 416; openings and alcoves are not taken into account.
  const double perimeter = 2 * (length + width);
  return {{"Length", N(length)},
          {"Width", N(width)},
          {"Height", N(height)},
          {"LowerPerimeter", N(perimeter)},
          {"UpperPerimeter", N(perimeter)},
          {"FloorSQFT", N(length * width)},
          {"CeilingSQFT", N(length * width)},
          {"WallSQFT", N(perimeter * height)}};
}

// Joins two lists, with b after a, so that a field given in both takes its value from b. The first
// list is taken by value and the caller's own stays unchanged.
Changes operator+(Changes a, const Changes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The first group and its first room in the dwelling estimate of the sample claim.
constexpr int kDwellingFirstFloor = 100, kDwellingKitchen = 101;

// One row for ROOFS.DB, used for rooms, roofs and elevations alike. The entries are filled by
// position and the short ones rely on the defaults at the end, so a member moved or inserted would
// shift the values of the lists below.
struct Section {
  const char* description;
  int type, level, quadrant;
  // What the five measures mean depends on the section type, and unused ones are 0. A main room
  // section such as the kitchen's gives width, length and height as 14, 12 and 8.
  double offset, m1, m2, m3, m4, m5;
  // The defaults also go into the rows of sections that are not doors, so a window is stored with
  // door type 3.
  int doorType = 3, hinged = 0, swings = 0;
  bool vaulted = false;
  // Typed in, not computed from the measures. A roofing square is 100 square feet, so a slope of
  // 40 by 16 has 6.4, and the rear slope has (40 + 24) / 2 * 16 = 512 square feet or 5.12.
  // Cut-outs are negative: a skylight of 4 by 4 takes off 0.16.
  double squares = 0, wallSqft = 0;
};

}  // namespace

// The steps build on each other: first the missing columns, then changes to existing areas, then
// the new areas, and last the sections, which refer to areas of both kinds by id.
void FillAreaHeaders(const fs::path& folder) {
  addHeaderFields(folder);

  // Areas of the building estimate (ids in the order printestimates gives them).
  const int kitchen = kPrintEstimateFirstArea + 1, hallway = kitchen + 1, dining = kitchen + 2;
  // Counted from kPrintEstimateFirstArea, the main level is 0, its rooms 1 to 3, the upper level
  // 4, its rooms 5 and 6, and the exterior 7. Adding an area among them would make these ids point
  // at the wrong rows.
  const int hallBath = kitchen + 4, bedroom = kitchen + 5, exterior = kitchen + 6;
  const int mainLevel = kPrintEstimateFirstArea, upperLevel = kPrintEstimateFirstArea + 4;
  // New areas, after every other area id and order position of the sample.
  const int structure = 900, roofSystem = 901, mainRoof = 902, frontElevation = 903, porchRoof = 904;

  // Page prefixes go by group: 1 for the main level rooms, 2 for the upper rooms and 3 for the
  // exterior; the new structure areas get 4. The dwelling kitchen is only marked to be drawn and
  // keeps the measures it has.
  updateAreas(folder,
              {{mainLevel, {{"Notes", M("Water entered at the kitchen sink base and spread along the main level floor.")}}},
               {upperLevel, {{"Notes", M("Ceiling stains only; no flooring affected upstairs.")}}},
               {kitchen, roomMeasures(14, 12, 8) + Changes{{"DrawMe", L(true)}, {"Pic1", I(1)}, {"Pic2", I(2)},
                                                            {"PagePrefix", I(1)},
                                                            {"Notes", M("Moisture readings taken at 16 in. centres.")}}},
               {hallway, roomMeasures(15, 4, 8) + Changes{{"DrawMe", L(true)}, {"PagePrefix", I(1)}}},
               {dining, roomMeasures(13, 12, 9) + Changes{{"DrawMe", L(true)}, {"Pic1", I(3)}, {"PagePrefix", I(1)}}},
               {hallBath, roomMeasures(9, 7, 8) + Changes{{"PagePrefix", I(2)}}},
               {bedroom, roomMeasures(12, 11, 8) + Changes{{"DrawMe", L(true)}, {"PagePrefix", I(2)}}},
               {exterior, Changes{{"PagePrefix", I(3)}}},
               // The dwelling estimate, which the print screen lists first: a drawn kitchen.
               {kDwellingFirstFloor, {{"Notes", M("Ceilings stained below the bathroom and the roof valley.")}}},
               {kDwellingKitchen, {{"DrawMe", L(true)}}}});

  // The structure group: a roof and an elevation two groups down.
  {
    Rows areas(file(folder, "AREAS.DB"));
    // Positions in the estimate's area order: the eight areas of printestimates first.
    struct NewArea {
      // parentPos is a position in the estimate's order and not an id. After the eight existing
      // areas, Structure is 9 and Roof System 10, so the roofs name 10 as their parent; 0 means no
      // parent. A row put in between would shift these numbers.
      int id, order, parentPos, level;
      // An elevation is stored as a roof with a second flag, which is why Front Elevation has both
      // roof and elevation set.
      bool group, roof, elevation;
      const char* name;
      const char* notes;
      // These totals match the sections listed below but are not computed from them: Main Roof is
      // 6.4 + 5.12 + 1.44 - 0.16 + 1.2 = 14, and Front Elevation is 360 + 72 - 20 + 0.5 = 412.5.
      // Change both places together.
      double squares, waste, wallSqft;
    } rows[] = {
        {structure, 900, 0, 1, true, false, false, "Structure", "Storm damage to the shell of the dwelling.", 0, 0, 0},
        {roofSystem, 901, 9, 2, true, false, false, "Roof System", "Laminated shingles, 6/12 pitch, one layer.", 0, 0,
         0},
        {mainRoof, 902, 10, 3, false, true, false, "Main Roof", "Hail hits on every slope.", 14, 15, 0},
        {frontElevation, 903, 10, 3, false, true, true, "Front Elevation", "", 0, 0, 412.5},
        {porchRoof, 904, 10, 3, false, true, false, "Porch Roof", "", 3.25, 10, 0},
    };
    for (const NewArea& a : rows) {
      // All amounts are 0. Of the new areas only Main Roof has a picture, number 2, which the
      // kitchen uses as its second one.
      areas.add().num("UniqueTransaction", a.id).num("OrderID", a.order).num("ParentID", a.parentPos)
          .num("Level", a.level).num("PagePrefix", 4).flag("IsGroup", a.group).flag("IsRoof", a.roof)
          .flag("IsBasement", false).flag("IsElevated", false).flag("IsElevation", a.elevation)
          .text("Description", a.name).num("EstimateID", kPrintBuildingEstimateId).text("Notes", a.notes)
          .num("RCV", 0).num("Recoverable", 0).num("NonRecoverable", 0).num("ACV", 0).num("Mat_RCV", 0)
          .num("Lab_RCV", 0).num("Equip_RCV", 0).num("Payment", 0).num("Salvage", 0).num("STAmount", 0)
          .num("RoofingSquares", a.squares).num("RoofingWaste", a.waste).num("WallSQFT", a.wallSqft)
          .flag("DrawMe", false).num("Pic1", a.id == mainRoof ? 2 : 0).num("Pic2", 0);
    }
    areas.flush();
  }

  // Sections.  Rooms: 100 main, 101 extension, 102 alcove, 103 windows, 104 doors, 105
  // cased opening, 106 fixture, 107 measures.  Roofs and elevations: shapes 1 to 9.
  const std::map<int, std::vector<Section>> sections = {
      {kitchen,
       {{"Kitchen", 100, 1, 0, 0, 14, 12, 8, 0, 0},
        {"Window over sink", 103, 1, 0, 4, 1, 3, 4, 3.5, 0},
        {"Door to hall", 104, 1, 2, 3, 1, 3, 6.67, 0, 0, 3, 0, 0},
        {"Pantry", 102, 1, 3, 2, 3, 4, 8, 2.5, 6.67, 0, 0, 1},
        {"Opening to dining", 105, 1, 1, 4, 4, 6.67, 0, 0, 0},
        {"Island", 106, 1, 0, 4, 3, 3, 5, 4, 0},
        {"Breakfast nook", 101, 1, 2, 7, 4, 5, 8, 0, 0},
        {"Kitchen totals", 107, 1, 0, 0, 188, 416, 188, 58, 58}}},
      {hallway, {{"Hallway", 100, 1, 0, 0, 4, 15, 8, 0, 0}}},
      {dining,
       {{"Dining Room", 100, 1, 0, 0, 12, 13, 9, 12, 6.5, 3, 0, 0, true},
        {"Closet", 102, 1, 1, 2, 2.5, 6, 8, 5, 6.67, 1},
        {"Bay", 102, 2, 0, 3, 3, 6, 9, 4, 6.67, 2},
        {"Bay window", 103, 3, 0, 1, 1, 4, 4, 2.5, 0},
        {"Built-in hutch", 106, 3, 3, 0.5, 1.5, 6, 4, 0, 0}}},
      {bedroom,
       {{"Bedroom 2", 100, 1, 0, 0, 11, 12, 8, 0, 0},
        {"Closet door", 104, 1, 1, 2, 1, 2.5, 6.67, 0, 0, 3, 1, 1},
        {"Window", 103, 1, 3, 4, 2, 3, 4, 3, 0}}},
      {mainRoof,
       {{"Front Slope", 1, 1, 0, 0, 40, 16, 0, 0, 0, 3, 0, 0, false, 6.4},
        {"Rear Slope", 3, 1, 0, 0, 40, 24, 16, 0, 0, 3, 0, 0, false, 5.12},
        {"Hip End", 4, 1, 0, 0, 24, 12, 0, 0, 0, 3, 0, 0, false, 1.44},
        {"Skylight", 1, 2, 0, 0, 4, 4, 0, 0, 0, 3, 0, 0, false, -0.16},
        {"Dormer", 7, 1, 0, 0, 6, 4, 1, 8, 0, 3, 0, 0, false, 1.2}}},
      {frontElevation,
       {{"Main Wall", 1, 1, 0, 0, 40, 9, 0, 0, 0, 3, 0, 0, false, 0, 360},
        {"Gable", 4, 1, 0, 0, 24, 6, 0, 0, 0, 3, 0, 0, false, 0, 72},
        {"Front Door", 1, 2, 0, 0, 3, 6.67, 0, 0, 0, 3, 0, 0, false, 0, -20},
        {"Bay Projection", 8, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, false, 0, 0.5}}},
      {porchRoof, {{"Porch", 2, 1, 0, 0, 12, 8, 0, 0, 0, 3, 0, 0, false, 3.25}}},
      {kDwellingKitchen,
       {{"Kitchen", 100, 1, 0, 0, 14, 12, 8, 0, 0},
        {"Window", 103, 1, 0, 4, 1, 3, 4, 3.5, 0},
        {"Door", 104, 1, 1, 2, 1, 3, 6.67, 0, 0, 3, 0, 0},
        {"Range hood", 106, 1, 3, 5, 2, 2, 3, 0, 0}}},
  };
  Rows roofs(file(folder, "ROOFS.DB"));
  // Both counters run on across all areas, giving the 31 sections the numbers 9000 to 9030.
  int sequence = 9000, order = 9000;
  // The map yields the areas by ascending id and not in the order written above, so the numbers
  // follow the ids. Within one area the sections keep their listed order.
  for (const auto& [area, list] : sections) {
    for (const Section& s : list) {
      const int seq = sequence++;
      // ParentID is 0 for every section, so depth shows only in Level: in the dining room the Bay
      // is at level 2 and its window, listed right after it, at level 3. M6 is a constant 0
      // because Section holds five measures.
      roofs.add().num("Sequence", seq).num("OrderID", order++).num("ParentID", 0).num("Level", s.level)
          .text("Description", s.description).num("Area", area).num("SectionType", s.type).num("M1", s.m1)
          .num("M2", s.m2).num("M3", s.m3).num("M4", s.m4).num("M5", s.m5).num("M6", 0).flag("IsVaulted", s.vaulted)
          .num("RoofingSquares", s.squares).num("WallSQFT", s.wallSqft).num("Quadrant", s.quadrant)
          .num("Offset", s.offset).num("DoorType", s.doorType).num("Hinged", s.hinged).num("Swings", s.swings);
    }
  }
  roofs.flush();
}

}  // namespace qx::sample::detail
