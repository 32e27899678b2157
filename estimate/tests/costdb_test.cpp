#include "qx/estimate/costdb.h"

#include <gtest/gtest.h>

#include <chrono>

#include "pricedb_fixture.h"
#include "qx/db/waitwindow.h"
#include "qx/estimate/sampleprices.h"
#include "qx/estimate/session.h"

using namespace qx::estimate;
using namespace qx::estimate::testing;
using qx::paradox::Scalar;

namespace {

struct Rep {
  double order;
  int unique, level, parent;
  std::string name;
  int scopes = 0, options = 0;
  std::string title = "";
};

struct Price {
  int unique, scope;
  double material, equipment, umh;
  std::string crew;
  bool fixMaterial = false, fixLabor = false, fixEquipment = false;
};

// Records what the loader shows in its progress window.
struct WaitLog {
  std::vector<std::string> calls;
  int lastCurrent = -1, lastTotal = -1;
};
class RecordingWait : public qx::db::WaitProgress {
 public:
  explicit RecordingWait(WaitLog& log) : log_(log) {}
  void SetCaption(const std::string& t) override { log_.calls.push_back("caption " + t); }
  void SetSubMessage(const std::string& t) override { log_.calls.push_back("sub " + t); }
  void SetStep(int s) override { log_.calls.push_back("step " + std::to_string(s)); }
  void SetProgress(int c, int t) override {
    if (log_.lastCurrent < 0) log_.calls.push_back("progress " + std::to_string(c) + "/" + std::to_string(t));
    log_.lastCurrent = c;
    log_.lastTotal = t;
  }
  void Show() override { log_.calls.push_back("show"); }
  void Hide() override { log_.calls.push_back("hide"); }

 private:
  WaitLog& log_;
};

class CostDb : public PriceDbTest {
 protected:
  void SetUp() override {
    PriceDbTest::SetUp();
    qx::db::SetWaitWindowFactory([this] { return std::make_unique<RecordingWait>(wait_); });
  }
  void TearDown() override {
    qx::db::SetWaitWindowFactory({});
    if (estimate_) estimate_->close();
    PriceDbTest::TearDown();
  }

  fs::path dbDir() const { return root() / "db.test"; }
  fs::path gmtDir() const { return dbDir() / "gmt.list"; }

  // A building database "Test DB" with price list "Test List".
  void makeDatabase(const std::vector<Rep>& reps, const std::vector<Price>& prices = {},
                    const std::vector<std::pair<std::string, std::pair<double, double>>>& crews = {}) {
    for (const char* t : {"ID", "SUBTRADE", "REPS", "SCOPES"}) makeDbTable(dbDir(), t);
    for (const char* t : {"ID", "ITEMS", "CREWS"}) makeGmtTable(gmtDir(), t);
    addRow(dbDir(), "ID.DB", {{"Name", S("Test DB")}, {"Type", S("BUILDING")}, {"Owner", S("Varnok")}});
    addRow(gmtDir(), "ID.DB", {{"Name", S("Test List")}, {"Owner", S("Varnok")}});
    addRow(dbDir(), "SUBTRADE.DB", {{"Trade", N(1)}, {"Subtrade", N(1)}});
    addReps(reps);
    for (const auto& p : prices)
      addRow(gmtDir(), "ITEMS.DB",
             {{"Unique", N(p.unique)}, {"Scope", N(p.scope)}, {"Material", N(p.material)},
              {"Equipment", N(p.equipment)}, {"UMH", N(p.umh)}, {"Crew", S(p.crew)},
              {"FixMaterial", B(p.fixMaterial)}, {"FixLabor", B(p.fixLabor)}, {"FixEquipment", B(p.fixEquipment)}});
    for (const auto& [code, rates] : crews)
      addRow(gmtDir(), "CREWS.DB",
             {{"Craftcode", S(code)}, {"CostPerManhour", N(rates.first)}, {"BaseCost", N(rates.second)}});
  }
  void addReps(const std::vector<Rep>& reps) {
    auto store = tables_.store(dbDir() / "REPS.DB");
    for (const auto& r : reps) {
      std::vector<qx::paradox::Value> v(store->schema().fields.size());
      using namespace qx::paradox::testing;
      v[0] = number(r.order);
      v[1] = integer(r.unique);
      v[2] = qx::paradox::Value(FieldType::Short, static_cast<std::int16_t>(r.level));
      v[3] = integer(r.parent);
      v[4] = text(r.name);
      v[5] = qx::paradox::Value(FieldType::Short, static_cast<std::int16_t>(1));
      v[6] = qx::paradox::Value(FieldType::Short, static_cast<std::int16_t>(r.scopes));
      v[7] = qx::paradox::Value(FieldType::Short, static_cast<std::int16_t>(0));
      v[8] = qx::paradox::Value(FieldType::Short, static_cast<std::int16_t>(r.options));
      v[9] = null(FieldType::Date);
      v[10] = integer(7);
      v[11] = text(r.title);
      store->append(v);
    }
  }
  // The search table's template in the data folder's EMPTY folder and the table the
  // load makes from it (its rows live in memory); with captionKey its captions must be
  // unique.
  void makeSearchTemplate(bool captionKey = false) {
    qx::test::writeFile(root() / "EMPTY" / "dbsearch.db", "template");
    auto schema = qx::paradox::makeSchema({{"Caption", FieldType::Alpha, 80},
                                           {"Unique", FieldType::Long, 0},
                                           {"OutlineIndex", FieldType::Long, 0},
                                           {"Level", FieldType::Short, 0},
                                           {"GSpecID", FieldType::Long, 0},
                                           {"Category", FieldType::Long, 0}});
    qx::db::TableDef def;
    def.fileName = "DBSEARCH.DB";
    for (const auto& f : schema.fields) {
      qx::db::FieldDesc d;
      d.name = f.name;
      d.pxType = f.type == FieldType::Alpha ? qx::db::PxType::Alpha
                 : f.type == FieldType::Short ? qx::db::PxType::Short
                                              : qx::db::PxType::LongInt;
      d.size = f.declaredSize;
      def.fields.push_back(d);
    }
    if (captionKey) {
      qx::db::IndexDesc key;
      key.primary = true;
      key.keyFields = {1};
      def.indexes.push_back(key);
    }
    tables_.createTable(def, dbDir() / "dbsearch.db");
  }
  // The estimate row with location factors in percent.
  void estimateRow(double material, double labor, double equipment, bool burden) {
    const auto* def = qx::db::findTableDef(qx::db::DefNamespace::Claim, "ESTIMATE");
    ASSERT_NE(def, nullptr);
    tables_.createTable(*def, root() / "claim" / "ESTIMATE.DB");
    addRow(root() / "claim", "ESTIMATE.DB",
           {{"LFMaterial", N(material)}, {"LFLabor", N(labor)}, {"LFEquipment", N(equipment)},
            {"IncludeBurden", B(burden)}});
    estimate_ = std::make_unique<qx::paradox::Table>();
    estimate_->setDatabaseName((root() / "claim").string());
    estimate_->setTableName("ESTIMATE.DB");
    estimate_->open();
    if (loader_) loader_->SetEstimateTable(estimate_.get());
  }
  // Registry over the root, selection of the test database, and a load.
  void load(TCostDatabase& loader, std::uint8_t kind = 1) {
    registry_ = std::make_unique<TQXNDBRegistry>(root(), "", "", "", "");
    ASSERT_TRUE(registry_->Select("Test DB", "Test List"));
    loader.LoadDatabase(kind, *registry_);
    loader_ = &loader;
    loader.SetEstimateTable(estimate_.get());
  }

  WaitLog wait_;
  std::unique_ptr<TQXNDBRegistry> registry_;
  // The loader of the last load, which prices with the factors of estimate_.
  TCostDatabase* loader_ = nullptr;
  std::unique_ptr<qx::paradox::Table> estimate_;
};

const std::vector<Rep> kTree = {
    {10, 1000, 1, 0, "Drywall"},
    {20, 1100, 2, 1000, "Wall Board", 0, 0},
    {30, 1101, 3, 1100, "Hang Tape", (1 << 2) | (1 << 3), 0x81, "Hang, Tape"},
    {40, 1102, 3, 1100, "Patch", 1 << 4, 0},
    {50, 1200, 2, 1000, "Ceiling", 1 << 2, 0x01},
    {5, 900, 0, 0, "Level Zero"},      // outside 1 to 3: counted, never stored
    {60, 250001, 4, 0, "Level Four"},  // likewise, but still raises the highest number
    {70, 2000, 1, 0, "Electrical"},
};

TEST_F(CostDb, LoadBuildsTheTreeAndHeader) {
  makeDatabase(kTree, {{1101, 2, 1, 0, 1, "C"}, {1101, 3, 1, 0, 1, "C"}});
  TCostDatabase loader;
  load(loader, 1);
  ASSERT_EQ(loader.CostItemCount(), 6);
  const auto& outline = loader.CostOutline();
  ASSERT_EQ(outline.ItemCount(), 7);
  EXPECT_EQ(outline.Items(1).Text, "Test DB - 8 Items / 2 Scopes Available");
  const TDBHeader* h = loader.Header();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Level1Count, 2);
  EXPECT_EQ(h->MaxOrder, 70);
  EXPECT_EQ(h->MinOrder, 5);
  EXPECT_EQ(h->MaxUnique, 250001);
  EXPECT_EQ(h->Kind, "BUILDING");
  EXPECT_EQ(h->DatabaseName, "Test DB");
  EXPECT_EQ(h->GMTName, "Test List");

  // Key order, outline index = position + 2, depth by level, parents by position.
  const int expectUnique[] = {1000, 1100, 1101, 1102, 1200, 2000};
  const int expectParent[] = {1, 2, 3, 3, 2, 1};
  for (int p = 0; p < 6; ++p) {
    const TDBRepair* r = loader.CostItems(p);
    EXPECT_EQ(r->Unique, expectUnique[p]);
    EXPECT_EQ(r->OutlineIndex, p + 2);
    EXPECT_EQ(outline.Items(p + 2).Data, r);
    EXPECT_EQ(outline.Items(p + 2).Level, r->Level + 1);
    EXPECT_EQ(outline.Items(p + 2).Parent, expectParent[p]);
    EXPECT_EQ(r->Kind, 1);
    EXPECT_EQ(r->GSpecID, 7);
  }
  const TDBRepair* hang = loader.CostItems(2);
  EXPECT_EQ(hang->Scopes, (1 << 2) | (1 << 3) | (1 << 10));
  EXPECT_EQ(hang->Options, 0x81);
  EXPECT_EQ(hang->Title, "Hang, Tape");
  EXPECT_EQ(loader.CostItems(0)->Scopes, 0);
  EXPECT_EQ(loader.CostItems(0)->Title, "Drywall");  // empty title takes the name

  EXPECT_EQ(wait_.calls, (std::vector<std::string>{"caption Loading Test DB Cost Database", "sub Test List",
                                                   "step 5", "progress 0/8", "show", "hide"}));
  EXPECT_EQ(wait_.lastCurrent, 8);
  EXPECT_EQ(wait_.lastTotal, 8);
  EXPECT_TRUE(loader.PriceListOpen());
  EXPECT_TRUE(boxes().empty());
}

TEST_F(CostDb, NothingWithoutASelection) {
  makeDatabase(kTree);
  TCostDatabase loader;
  TQXNDBRegistry reg(root(), "", "", "", "");
  EXPECT_FALSE(reg.Select("Test DB", "No Such List"));  // database alone is not enough
  loader.LoadDatabase(1, reg);
  EXPECT_EQ(loader.CostOutline().ItemCount(), 0);
  EXPECT_TRUE(wait_.calls.empty());
  loader.ClearLoadedDb();  // on a loader that never loaded
  EXPECT_EQ(loader.CostItemCount(), 0);
}

TEST_F(CostDb, EmptyRepairTableGivesStartValues) {
  makeDatabase({});
  TCostDatabase loader;
  load(loader);
  ASSERT_NE(loader.Header(), nullptr);
  EXPECT_EQ(loader.Header()->Level1Count, 0);
  EXPECT_EQ(loader.Header()->MaxOrder, 0);
  EXPECT_EQ(loader.Header()->MinOrder, 99999999);
  EXPECT_EQ(loader.Header()->MaxUnique, 0);
  EXPECT_EQ(loader.CostOutline().ItemCount(), 1);
  EXPECT_EQ(wait_.lastCurrent, 0);
}

TEST_F(CostDb, CorruptedLineItemIsDroppedAndLoadingGoesOn) {
  makeDatabase({
      {10, 50, 2, 0, "Orphan Group"},   // no level-1 item before it
      {20, 1000, 1, 0, "Drywall"},
      {30, 1001, 3, 0, "Orphan Item"},  // no level-2 item since the last level-1 item
      {40, 1100, 2, 1000, "Wall Board"},
      {50, 1101, 3, 1100, "Hang Tape"},
  });
  TCostDatabase loader;
  load(loader);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"Corrupted Line Item [Orphan Group]. Call Varnok\u00AE",
                                               "Corrupted Line Item [Orphan Item]. Call Varnok\u00AE"}));
  ASSERT_EQ(loader.CostItemCount(), 3);
  EXPECT_EQ(loader.CostOutline().ItemCount(), 4);
  EXPECT_EQ(loader.CostItems(2)->Unique, 1101);
  EXPECT_EQ(loader.CostItems(2)->OutlineIndex, 4);
  EXPECT_EQ(loader.CostOutline().Items(4).Parent, 3);
  int hint = 0;
  EXPECT_EQ(loader.FindCostItem(50, 0, hint), nullptr);
}

TEST_F(CostDb, EveryItemBeyondTheLimitShowsItsBox) {
  std::vector<Rep> reps;
  for (int i = 1; i <= kMaxCostItems + 3; ++i) reps.push_back({double(i), i, 1, 0, "Item"});
  makeDatabase(reps);
  TCostDatabase loader;
  load(loader);
  EXPECT_EQ(loader.CostItemCount(), kMaxCostItems);
  EXPECT_EQ(loader.CostOutline().ItemCount(), kMaxCostItems + 1);
  ASSERT_EQ(scriptedUi().events().size(), 3u);
  for (const auto& box : scriptedUi().events()) {
    EXPECT_EQ(box.text, "Database is To Large - Call Varnok");
    EXPECT_EQ(box.kind, qx::base::MsgKind::Information);
  }
  EXPECT_EQ(loader.Header()->MaxUnique, kMaxCostItems + 3);  // statistics see every row
  int hint = 0;
  EXPECT_EQ(loader.FindCostItem(kMaxCostItems + 1, 0, hint), nullptr);
  ASSERT_NE(loader.FindCostItem(kMaxCostItems, 0, hint), nullptr);
  EXPECT_EQ(hint, kMaxCostItems + 1);
}

TEST_F(CostDb, MissingPriceTableEndsTheLoadAfterItsBox) {
  makeDatabase(kTree);
  tables_.drop(gmtDir() / "ITEMS.DB");
  TCostDatabase loader;
  registry_ = std::make_unique<TQXNDBRegistry>(root(), "", "", "", "");
  ASSERT_TRUE(registry_->Select("Test DB", "Test List"));
  try {
    loader.LoadDatabase(1, *registry_);
    FAIL() << "no abort";
  } catch (const qx::paradox::DatabaseError& e) {
    EXPECT_TRUE(e.silent());
  }
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].rfind("Common:LoadDatabase\nOpen Table Name : Items.db\r\n", 0), 0u) << boxes()[0];
  EXPECT_EQ(loader.CostOutline().ItemCount(), 0);
  EXPECT_FALSE(loader.PriceListOpen());
  EXPECT_TRUE(wait_.calls.empty());
}

TEST_F(CostDb, FindCostItemUsesAltIdAndHint) {
  makeDatabase({{10, 1, 1, 0, "A"}, {20, 57, 1, 0, "B"}, {30, 200000, 1, 0, "C"}, {40, 9, 1, 0, "D"}});
  TCostDatabase loader;
  load(loader);
  int hint = 0;
  const TDBRepair* r = loader.FindCostItem(200001, 57, hint);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Unique, 57);
  EXPECT_EQ(hint, 3);
  r = loader.FindCostItem(200000, 57, hint);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Unique, 200000);
  EXPECT_EQ(hint, 4);

  hint = 5;  // right hint: taken without a search
  EXPECT_EQ(loader.FindCostItem(9, 0, hint), loader.CostItems(3));
  EXPECT_EQ(hint, 5);
  for (int wrong : {1, 2, 6, -3, 999}) {  // wrong or out of range: searched, hint corrected
    hint = wrong;
    EXPECT_EQ(loader.FindCostItem(9, 0, hint), loader.CostItems(3)) << wrong;
    EXPECT_EQ(hint, 5);
  }
  hint = 7;
  EXPECT_EQ(loader.FindCostItem(12345, 0, hint), nullptr);
  EXPECT_EQ(hint, 7);
}

TEST_F(CostDb, UnitPricesWithLocationFactors) {
  makeDatabase({{10, 1, 1, 0, "Cat"}, {20, 5, 2, 1, "Item"}},
               {{5, 2, 10.004, 3.333, 0.5, "CARP"},
                {5, 3, 10.004, 3.333, 0.5, "CARP", true, true, true},
                {5, 4, 1, 0, 2, "NONE"}},
               {{"CARP", {40, 30}}});
  estimateRow(110, 105, 150, true);
  TCostDatabase loader;
  load(loader);
  const TDBRepair* item = loader.CostItems(1);

  EXPECT_DOUBLE_EQ(loader.GetItemMaterialCost(item, 2), 11.00);    // 11.0044
  EXPECT_DOUBLE_EQ(loader.GetItemEquipmentCost(item, 2), 5.00);    // 4.9995
  EXPECT_DOUBLE_EQ(loader.GetItemLaborCost(item, 2), 21.00);       // 0.5 x 42
  EXPECT_DOUBLE_EQ(loader.GetItemUnitCost(item, 2), 37.00);
  // Fixed prices ignore the factors.
  EXPECT_DOUBLE_EQ(loader.GetItemMaterialCost(item, 3), 10.00);
  EXPECT_DOUBLE_EQ(loader.GetItemEquipmentCost(item, 3), 3.33);
  EXPECT_DOUBLE_EQ(loader.GetItemLaborCost(item, 3), 20.00);
  // An unknown crew prices the labour at 0.
  EXPECT_DOUBLE_EQ(loader.GetItemLaborCost(item, 4), 0);
  EXPECT_DOUBLE_EQ(loader.GetItemUnitCost(item, 4), 1.10);
  for (int scope : {0, 1, 10, -2}) EXPECT_EQ(loader.GetItemUnitCost(item, scope), 0) << scope;
  EXPECT_EQ(loader.GetItemUnitCost(loader.CostItems(0), 2), 0);  // no price row
  EXPECT_EQ(loader.GetItemUnitCost(nullptr, 2), 0);
  EXPECT_DOUBLE_EQ(loader.GetCrewRate("CARP"), 40);
  EXPECT_EQ(loader.GetCrewRate("carpx"), 0);
}

TEST_F(CostDb, LabourRoundsTheFactoredRateFirst) {
  // 33.33 x 1.07 = 35.6631 -> 35.66; x 1.5 = 53.49 (53.4947 without the inner rounding).
  makeDatabase({{10, 1, 1, 0, "Cat"}}, {{1, 2, 0, 0, 1.5, "C"}}, {{"C", {33.33, 20}}});
  estimateRow(100, 107, 100, true);
  TCostDatabase loader;
  load(loader);
  EXPECT_DOUBLE_EQ(loader.GetItemLaborCost(loader.CostItems(0), 2), 53.49);
}

TEST_F(CostDb, BurdenAndMissingEstimate) {
  makeDatabase({{10, 1, 1, 0, "Cat"}}, {{1, 2, 10.004, 0, 1, "C"}}, {{"C", {40, 30}}});
  TCostDatabase loader;
  load(loader);
  // No estimate table: factors 1, burden included.
  EXPECT_DOUBLE_EQ(loader.GetCrewRate("C"), 40);
  EXPECT_DOUBLE_EQ(loader.GetItemUnitCost(loader.CostItems(0), 2), 10.00 + 40);
  estimateRow(100, 100, 100, false);
  EXPECT_DOUBLE_EQ(loader.GetCrewRate("C"), 30);
  estimate_->close();  // closed counts as missing
  EXPECT_DOUBLE_EQ(loader.GetCrewRate("C"), 40);
  loader.ClearLoadedDb();
  EXPECT_EQ(loader.GetCrewRate("C"), 0);
  EXPECT_EQ(loader.GetItemUnitCost(nullptr, 2), 0);
  EXPECT_FALSE(loader.PriceListOpen());
}

TEST_F(CostDb, CaptionsByDepthAndOptions) {
  makeDatabase({
      {10, 1, 1, 0, "Drywall"},
      {20, 2, 2, 1, "Board", 0, 0x01},
      {30, 3, 3, 2, "Patch", 1 << 2, 0x81},
      {40, 4, 3, 2, "Tape", 1 << 2, 0x80},
      {50, 5, 3, 2, "Float", 1 << 2, 0x01},
      {60, 6, 2, 1, "Plain", 0, 0x80},
  });
  TCostDatabase loader;
  load(loader);
  struct Case {
    int position, scope;
    const char* caption;
  };
  const Case cases[] = {
      {2, 2, "Replace Patch Board Drywall"}, {2, 9, "Patch Board Drywall"}, {2, 0, "Patch Board Drywall"},
      {3, 8, "Min. Charge Tape Board"},      {4, 1, "Remove Float Drywall"}, {1, 3, "R/R Board Drywall"},
      {5, 4, "Repair Plain"},                {0, 6, "Clean Drywall"},
  };
  for (const auto& c : cases) {
    std::string caption = "stale";
    const TDBRepair* item = loader.CostItems(c.position);
    loader.GetCostItemCaption(item, c.scope, item->OutlineIndex, caption);
    EXPECT_EQ(caption, c.caption);
  }
  std::string caption;
  loader.GetCostItemCaption(loader.CostItems(2), 2, 999, caption);  // index outside the outline
  EXPECT_EQ(caption, "Replace Patch");
}

TEST_F(CostDb, ScopeNamesComeFromTheScopeTable) {
  makeDatabase({{10, 1, 1, 0, "Cat"}});
  addRow(dbDir(), "SCOPES.DB", {{"ScopeIndex", N(2)}, {"Description", S("Install New")}});
  addRow(dbDir(), "SCOPES.DB", {{"ScopeIndex", N(0)}, {"Description", S("Ignored")}});
  addRow(dbDir(), "SCOPES.DB", {{"ScopeIndex", N(10)}, {"Description", S("Ignored")}});
  TCostDatabase loader;
  EXPECT_EQ(loader.ScopeNames()[1], "Replace");
  load(loader);
  EXPECT_EQ(loader.ScopeNames()[0], "Remove");
  EXPECT_EQ(loader.ScopeNames()[1], "Install New");
  EXPECT_EQ(loader.ScopeNames()[8], "If Selected");
}

TEST_F(CostDb, SearchTableIsBuiltFromTheTemplateOnce) {
  makeDatabase({
      {10, 1000, 1, 0, "Drywall"},
      {20, 1100, 2, 1000, "Board", 1 << 2, 0},
      {30, 1101, 3, 1100, "Patch", 1 << 2, 0x80},
      {40, 2000, 1, 0, "Paint"},
      {50, 2001, 2, 2000, "Walls", 1 << 3, 0},
  });
  makeSearchTemplate();
  auto store = tables_.store(dbDir() / "dbsearch.db");

  TCostDatabase loader;
  load(loader);
  EXPECT_TRUE(boxes().empty()) << boxes().front();
  ASSERT_TRUE(fs::exists(dbDir() / "dbsearch.db"));
  auto rows = store->loadRows();
  ASSERT_EQ(rows.size(), 3u);
  auto text = [](const qx::paradox::Value& v) { return qx::paradox::scalarOf(v).text; };
  auto num = [](const qx::paradox::Value& v) { return qx::paradox::scalarOf(v).number; };
  EXPECT_EQ(text(rows[0].values[0]), "Board");
  EXPECT_EQ(text(rows[1].values[0]), "Patch Board");
  EXPECT_EQ(num(rows[1].values[1]), 1101);
  EXPECT_EQ(num(rows[1].values[2]), 4);
  EXPECT_EQ(num(rows[1].values[3]), 3);
  EXPECT_EQ(num(rows[1].values[4]), 7);
  EXPECT_EQ(num(rows[1].values[5]), 1000);
  EXPECT_EQ(num(rows[2].values[5]), 2000);

  // Newer than REPS.DB: neither deleted nor refilled.
  qx::test::writeFile(dbDir() / "REPS.DB", "reps");
  fs::last_write_time(dbDir() / "REPS.DB", fs::last_write_time(dbDir() / "dbsearch.db") - std::chrono::hours(1));
  const int writes = store->writes();
  loader.LoadDatabase(1, *registry_);
  EXPECT_EQ(store->writes(), writes);
  EXPECT_EQ(store->loadRows().size(), 3u);

  // Older than REPS.DB: deleted and made again from the template.
  fs::last_write_time(dbDir() / "REPS.DB", fs::last_write_time(dbDir() / "dbsearch.db") + std::chrono::hours(1));
  store->clear();
  loader.LoadDatabase(1, *registry_);
  EXPECT_EQ(qx::test::readFile(dbDir() / "dbsearch.db"), "template");
  EXPECT_EQ(store->loadRows().size(), 3u);
}

TEST_F(CostDb, ItemWhoseSearchRowFailsIsDroppedAndTheSearchTableGoesOn) {
  makeDatabase({
      {10, 1000, 1, 0, "Drywall"},
      {20, 1100, 2, 1000, "Board", 1 << 2, 0},
      {30, 2000, 1, 0, "Paint"},
      {40, 2100, 2, 2000, "Board", 1 << 2, 0},  // its caption is taken: the row is refused
      {50, 2101, 2, 2000, "Walls", 1 << 3, 0},
  });
  makeSearchTemplate(true);
  auto store = tables_.store(dbDir() / "dbsearch.db");
  TCostDatabase loader;
  load(loader);
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("Post Table Name : "), std::string::npos) << shown[0];  // the guarded post's box
  EXPECT_EQ(shown[1], "Corrupted Line Item [Board]. Call Varnok\u00AE");
  ASSERT_EQ(loader.CostItemCount(), 4);
  int hint = 0;
  EXPECT_EQ(loader.FindCostItem(2100, 0, hint), nullptr);
  ASSERT_NE(loader.FindCostItem(2101, 0, hint), nullptr);
  EXPECT_EQ(hint, 5);  // the outline keeps no gap where the item was
  const auto rows = store->loadRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(qx::paradox::scalarOf(rows[1].values[0]).text, "Walls");
}

// Two claims open side by side each price from the cost database loaded for them.
TEST_F(CostDb, EachClaimSessionHoldsItsOwnCostDatabase) {
  makeDatabase({{10, 1, 1, 0, "Cat"}, {20, 5, 2, 1, "Item"}}, {{5, 2, 12.5, 0, 0, "C"}}, {{"C", {40, 30}}});
  TQXNDBRegistry reg(root(), "Varnok", "Varnok", "Varnok", "Varnok");
  ASSERT_TRUE(reg.Select("test db", "TEST LIST"));
  auto first = std::make_unique<qx::db::ClaimSession>();
  qx::db::ClaimSession second;
  TCostDatabase& loaded = SessionCostDatabase(*first);
  loaded.LoadDatabase(1, reg);
  EXPECT_EQ(&SessionCostDatabase(*first), &loaded);
  int hint = 0;
  const TDBRepair* item = loaded.FindCostItem(5, 0, hint);
  ASSERT_NE(item, nullptr);
  EXPECT_DOUBLE_EQ(GetItemUnitCost(loaded, nullptr, item, 2), 12.5);
  std::string caption;
  loaded.GetCostItemCaption(item, 2, hint, caption);
  EXPECT_EQ(caption, "Replace Item");

  TCostDatabase& other = SessionCostDatabase(second);
  EXPECT_NE(&other, &loaded);
  EXPECT_EQ(other.CostItemCount(), 0);
  hint = 0;
  EXPECT_EQ(other.FindCostItem(5, 0, hint), nullptr);
  EXPECT_TRUE(loaded.PriceListOpen());
  EXPECT_FALSE(other.PriceListOpen());
  // A claim opened after the first closed starts with nothing loaded.
  first.reset();
  qx::db::ClaimSession third;
  EXPECT_EQ(SessionCostDatabase(third).CostItemCount(), 0);
}

TEST_F(CostDb, SampleDatabaseLoadsAndPrices) {
  const auto sample = FillSamplePriceDatabase(root(), tables_);
  EXPECT_GE(sample.repairItems, 300);
  TQXNDBRegistry reg(root(), "Varnok", "Varnok", "Varnok", "Varnok");
  ASSERT_EQ(reg.BuildingList().size(), 1u);
  std::vector<std::string> gmts;
  reg.GetGMTNames(gmts, sample.name);
  EXPECT_EQ(gmts, (std::vector<std::string>{"Current Prices", "Prior Prices"}));
  EXPECT_EQ(reg.BuildingList()[0]->MaxTrade, 8);
  EXPECT_TRUE(boxes().empty());

  ASSERT_TRUE(reg.Select(sample.name, "Current Prices"));
  TCostDatabase loader;
  loader.LoadDatabase(1, reg);
  EXPECT_EQ(loader.CostItemCount(), sample.repairItems);
  EXPECT_EQ(loader.Header()->Level1Count, 8);
  EXPECT_EQ(loader.CostOutline().Items(1).Text,
            sample.name + " - " + std::to_string(sample.repairItems) + " Items / " +
                std::to_string(sample.pricedItems) + " Scopes Available");

  // Item 2101 (Electrical, outlets, GFCI... the first item of its group): price by hand.
  int hint = 0;
  const TDBRepair* item = loader.FindCostItem(2101, 0, hint);
  ASSERT_NE(item, nullptr);
  qx::paradox::Table items;
  items.setDatabaseName(sample.gmtFolders[0].string());
  items.setTableName("ITEMS.DB");
  items.open();
  ASSERT_TRUE(items.findKey({Scalar::ofNumber(2101), Scalar::ofNumber(2)}));
  const double material = items.fieldByName("Material").asFloat();
  const double equipment = items.fieldByName("Equipment").asFloat();
  const double umh = items.fieldByName("UMH").asFloat();
  const double expected = material + equipment + qx::db::RoundToDecimals(2, umh * 72.25);
  EXPECT_DOUBLE_EQ(loader.GetItemUnitCost(item, 2), expected);
  EXPECT_GT(expected, 0);
  std::string caption;
  loader.GetCostItemCaption(item, 2, item->OutlineIndex, caption);
  EXPECT_EQ(caption, "Replace Standard Duplex Outlets");

  // The prior list is cheaper.
  ASSERT_TRUE(reg.Select(sample.name, "Prior Prices"));
  loader.LoadDatabase(1, reg);
  item = loader.FindCostItem(2101, 0, hint);
  EXPECT_LT(loader.GetItemUnitCost(item, 2), expected);
}

}  // namespace
