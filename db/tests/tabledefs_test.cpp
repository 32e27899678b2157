#include "qx/db/tabledefs.h"

#include <gtest/gtest.h>

#include <set>

#include "qx/base/format.h"

namespace qx::db {
namespace {

std::string nsName(DefNamespace ns) { return std::string(namespaceName(ns)); }

const TableDef& def(DefNamespace ns, std::string_view name) {
  const TableDef* d = findTableDef(ns, name);
  if (!d) throw std::runtime_error("no definition " + std::string(name) + " in " + nsName(ns));
  return *d;
}

// Name and type text of every field, for comparing whole layouts.
std::vector<std::pair<std::string, std::string>> layout(const TableDef& d) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const FieldDesc& f : d.fields) out.emplace_back(f.name, typeText(f.pxType, f.size));
  return out;
}

using Layout = std::vector<std::pair<std::string, std::string>>;

// ---------------------------------------------------------------------------
// Totals and structural rules over every built-in definition

struct Totals {
  DefNamespace ns;
  int tables, fields, checks, primaryKeys, secondaryIndexes;
};

TEST(TableDefs, TotalsPerNamespace) {
  const Totals expected[] = {
      {DefNamespace::Claim, 50, 1247, 215, 39, 19},
      {DefNamespace::DataFolder, 50, 751, 100, 43, 41},
      {DefNamespace::PriceList, 6, 55, 0, 5, 2},
      {DefNamespace::CostDatabase, 12, 55, 0, 11, 2},
  };
  int allTables = 0, allFields = 0, allChecks = 0, allKeys = 0, allSecondary = 0;
  for (const Totals& t : expected) {
    SCOPED_TRACE(nsName(t.ns));
    const auto& defs = tableDefs(t.ns);
    int fields = 0, checks = 0, keys = 0, secondary = 0;
    for (const TableDef& d : defs) {
      fields += static_cast<int>(d.fields.size());
      checks += static_cast<int>(d.checks.size());
      keys += d.primaryIndex() ? 1 : 0;
      secondary += static_cast<int>(d.indexes.size()) - (d.primaryIndex() ? 1 : 0);
    }
    EXPECT_EQ(static_cast<int>(defs.size()), t.tables);
    EXPECT_EQ(fields, t.fields);
    EXPECT_EQ(checks, t.checks);
    EXPECT_EQ(keys, t.primaryKeys);
    EXPECT_EQ(secondary, t.secondaryIndexes);
    allTables += t.tables, allFields += fields, allChecks += checks, allKeys += keys, allSecondary += secondary;
  }
  EXPECT_EQ(allTables, 118);
  EXPECT_EQ(allFields, 2108);
  EXPECT_EQ(allChecks, 315);
  EXPECT_EQ(allKeys, 98);
  EXPECT_EQ(allSecondary, 64);
}

TEST(TableDefs, EveryDefinitionKeepsTheRules) {
  for (DefNamespace ns : kAllNamespaces) {
    for (const TableDef& d : tableDefs(ns)) {
      SCOPED_TRACE(nsName(ns) + " " + d.fileName);
      EXPECT_EQ(d.nameSpace, ns);
      EXPECT_EQ(d.driverType, "PARADOX");
      EXPECT_TRUE(d.pack);
      EXPECT_EQ(d.fileName, base::UpperCase(d.fileName));
      EXPECT_EQ(d.fileName, d.key() + ".DB");

      std::set<std::string> names;
      for (std::size_t i = 0; i < d.fields.size(); ++i) {
        const FieldDesc& f = d.fields[i];
        EXPECT_EQ(f.position, static_cast<int>(i));
        EXPECT_FALSE(f.name.empty());
        EXPECT_LE(f.name.size(), 25u) << f.name;
        EXPECT_TRUE(names.insert(base::UpperCase(f.name)).second) << "duplicate field " << f.name;
        EXPECT_EQ(f.logical, logicalTypeOf(f.pxType, f.size));
        EXPECT_EQ(f.logical.units2, 0);
      }

      std::set<std::string> indexNames;
      int ciSeen = 0;
      const int ciTotal = static_cast<int>(std::count_if(d.indexes.begin(), d.indexes.end(),
                                                         [](const IndexDesc& x) { return x.caseInsensitive; }));
      for (std::size_t i = 0; i < d.indexes.size(); ++i) {
        const IndexDesc& ix = d.indexes[i];
        SCOPED_TRACE("index " + ix.name);
        EXPECT_EQ(ix.primary, i == 0 && d.primaryIndex() != nullptr) << "the primary index comes first";
        EXPECT_EQ(ix.restructureNumber, static_cast<int>(i) + 1);
        EXPECT_EQ(ix.blockSize, d.blockSize);
        EXPECT_TRUE(ix.maintained);
        ASSERT_FALSE(ix.keyFields.empty());
        EXPECT_LE(ix.keyFields.size(), 16u);
        int length = 0;
        for (int pos : ix.keyFields) {
          ASSERT_GE(pos, 1);
          ASSERT_LE(pos, static_cast<int>(d.fields.size()));
          const FieldDesc& f = d.fields[static_cast<std::size_t>(pos - 1)];
          EXPECT_GT(keyBytes(f.pxType, f.size), 0) << f.name;
          length += keyBytes(f.pxType, f.size);
        }
        EXPECT_EQ(ix.keyLength, length);
        if (ix.primary) {
          EXPECT_TRUE(ix.name.empty());
          EXPECT_TRUE(ix.unique);
          EXPECT_FALSE(ix.caseInsensitive);
          EXPECT_EQ(ix.id, 0);
          for (std::size_t k = 0; k < ix.keyFields.size(); ++k) {
            EXPECT_EQ(ix.keyFields[k], static_cast<int>(k) + 1) << "primary key must be the leading fields";
          }
        } else {
          EXPECT_FALSE(ix.name.empty());
          EXPECT_FALSE(ix.unique);
          EXPECT_TRUE(indexNames.insert(base::UpperCase(ix.name)).second) << "duplicate index name";
          if (ix.caseInsensitive) {
            EXPECT_EQ(ix.id, 256 + (ciTotal - 1 - ciSeen));
            ++ciSeen;
          } else {
            ASSERT_EQ(ix.keyFields.size(), 1u);
            EXPECT_EQ(ix.id, ix.keyFields[0]);
            EXPECT_EQ(ix.name, d.fields[static_cast<std::size_t>(ix.id - 1)].name);
            EXPECT_EQ(ciTotal, 0) << "case-sensitive and case-insensitive indexes mixed";
          }
        }
      }

      int lastField = 0;
      for (const CheckDesc& c : d.checks) {
        ASSERT_GE(c.fieldNumber, 1);
        ASSERT_LE(c.fieldNumber, static_cast<int>(d.fields.size()));
        EXPECT_GT(c.fieldNumber, lastField) << "checks in field order, one per field";
        lastField = c.fieldNumber;
        EXPECT_TRUE(c.required || c.hasMin || c.hasMax || c.hasDefault || !c.picture.empty());
        EXPECT_TRUE(c.lookupTable.empty());
        EXPECT_EQ(c.lookupType, 0);
        const FieldDesc& f = d.fields[static_cast<std::size_t>(c.fieldNumber - 1)];
        if (c.hasDefault) {
          EXPECT_EQ(c.defaultArea, encodeValueArea(f.pxType, c.defaultValue));
        }
        if (c.hasMin) {
          EXPECT_EQ(c.minArea, encodeValueArea(f.pxType, c.minValue));
        }
        if (c.hasMax) {
          EXPECT_EQ(c.maxArea, encodeValueArea(f.pxType, c.maxValue));
        }
        if (ns == DefNamespace::Claim) {
          EXPECT_FALSE(c.required);
          EXPECT_TRUE(c.picture.empty());
        } else {
          EXPECT_FALSE(c.hasMin || c.hasMax) << "data-folder checks carry no range";
        }
      }
    }
  }
}

// The largest definitions are the ones that size each name space's work arrays.
TEST(TableDefs, LargestDefinitionsFitTheirWorkArrays) {
  struct Largest {
    DefNamespace ns;
    int fields;
    std::set<std::string> byFields;
    int indexes;
    std::set<std::string> byIndexes;
    int checks;
    std::set<std::string> byChecks;
  };
  const Largest cases[] = {
      {DefNamespace::Claim, 157, {"ESTIMATE.DB"}, 4, {"REPAIRS.DB"}, 48, {"VALUE.DB"}},
      {DefNamespace::DataFolder, 120, {"CLAIMS.DB"}, 14, {"RPTFIELD.DB"}, 27, {"ZFORMITM.DB"}},
      {DefNamespace::PriceList, 20, {"ITEMS.DB"}, 3, {"LOCFACS.DB"}, 0, {}},
      {DefNamespace::CostDatabase, 12, {"REPS.DB"}, 2, {"REPS.DB", "GSPECS.DB"}, 0, {}},
  };
  for (const Largest& c : cases) {
    SCOPED_TRACE(nsName(c.ns));
    int maxFields = 0, maxIndexes = 0, maxChecks = 0;
    std::set<std::string> byFields, byIndexes, byChecks;
    for (const TableDef& d : tableDefs(c.ns)) {
      auto track = [&](int n, int& best, std::set<std::string>& who) {
        if (n > best) best = n, who.clear();
        if (n == best && n > 0) who.insert(d.fileName);
      };
      track(static_cast<int>(d.fields.size()), maxFields, byFields);
      track(static_cast<int>(d.indexes.size()), maxIndexes, byIndexes);
      track(static_cast<int>(d.checks.size()), maxChecks, byChecks);
    }
    EXPECT_EQ(maxFields, c.fields);
    EXPECT_EQ(byFields, c.byFields);
    EXPECT_EQ(maxIndexes, c.indexes);
    EXPECT_EQ(byIndexes, c.byIndexes);
    EXPECT_EQ(maxChecks, c.checks);
    EXPECT_EQ(byChecks, c.byChecks);
    const DefLimits lim = limitsOf(c.ns);
    EXPECT_LE(maxFields, lim.fields);
    EXPECT_LE(maxIndexes, lim.indexes);
    EXPECT_LE(maxChecks, lim.checks);
  }
}

// ---------------------------------------------------------------------------
// Lookup

TEST(TableDefs, DefinitionKey) {
  const std::pair<const char*, const char*> cases[] = {
      {"mtinv", "MTINV"}, {"MtInv.db", "MTINV"}, {"MTINV.DB", "MTINV"},
      {"queue.Db", "QUEUE"}, {".db", ""}, {"db", "DB"}, {"A.DB.DB", "A.DB"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(definitionKey(in), out) << in;
}

TEST(TableDefs, LookupIgnoresCaseAndExtension) {
  for (const char* name : {"mtinv", "MTINV", "MtInv.db", "MTINV.DB"}) {
    const TableDef* d = findTableDef(DefNamespace::Claim, name);
    ASSERT_NE(d, nullptr) << name;
    EXPECT_EQ(d->fileName, "MTINV.DB");
  }
  for (const char* name : {"queue", "Queue.DB", "QUEUE.db"}) {
    const TableDef* d = findTableDef(DefNamespace::DataFolder, name);
    ASSERT_NE(d, nullptr) << name;
    EXPECT_EQ(d->fileName, "QUEUE.DB");
  }
  EXPECT_EQ(findTableDef(DefNamespace::Claim, "SUBEST"), nullptr);
  EXPECT_EQ(findTableDef(DefNamespace::Claim, "HISTORY.DB"), nullptr);
  EXPECT_EQ(findTableDef(DefNamespace::Claim, "MTINV.DBX"), nullptr);
  EXPECT_EQ(findTableDef(DefNamespace::Claim, ""), nullptr);
  // A name of another unit selects nothing.
  EXPECT_EQ(findTableDef(DefNamespace::PriceList, "TRADES"), nullptr);
  EXPECT_NE(findTableDef(DefNamespace::CostDatabase, "TRADES"), nullptr);
}

TEST(TableDefs, EveryKeyOfEachUnitSelectsItsTable) {
  const std::pair<DefNamespace, std::vector<std::string>> units[] = {
      {DefNamespace::DataFolder,
       {"ADDONS", "AUTOINCS", "BOXES", "CHAOSDEF", "CHAOSRPT", "CLAIMS", "CONTROL", "COVS", "CUSTOM",
        "DELDIR", "EPOPTS", "HEADER", "IMGLIB", "INIDATA", "MACRON", "MACROS", "MGCOLSEL", "MGRPTCOL",
        "MTACTION", "MTADDONS", "MTADDS", "MTADHOCD", "MTADHOCF", "MTADHOCS", "MTAPPT", "MTDIARYL",
        "MTDIARYP", "MTDIARYS", "MTREAD", "MTSCHDAT", "MTSCHIDX", "MTTIPS", "POLICIES", "QDATA",
        "QUERIES", "QUEUE", "RESTTEM1", "RFGROUPS", "RPTFIELD", "RPTTMPGR", "RPTTMPL0", "RPTTMPL2",
        "VKRTMPL", "STATES", "ZFMITMNA", "ZFMMAP", "ZFORMGRP", "ZFORMITM", "ZFORMS", "ZFORMTMP"}},
      {DefNamespace::PriceList, {"SUBCREWS", "HOURLY", "ID", "ITEMS", "LOCFACS", "CREWS"}},
      {DefNamespace::CostDatabase,
       {"UOM", "DEPTABLE", "DEPS", "FLOOD", "GSPECS", "ID", "LSUBS", "LTRADES", "REPS", "SCOPES",
        "SUBTRADE", "TRADES"}},
      {DefNamespace::Claim,
       {"CLAIMS", "LOCALPB", "AUTOINCS", "BOXES", "INIDATA", "MASTER", "ESTIMATE", "ADDONS", "TRADES",
        "DEPS", "MTJOBCST", "AREAS", "ROOFS", "REPAIRS", "SROOMS", "COVERAGE", "SOL", "ALECATS",
        "ALEITEMS", "VALUE", "MVALUE", "STRUVALU", "STADDON", "STBUILT", "STEXTRA", "STRPTTMP",
        "RPTXXX01", "SFLOOR", "K7MSECTS", "K7MUNITS", "MASSM1", "SELECT", "SMADDIN", "SMALTERN",
        "SMBLTIN", "SMASSM", "SMUSRDEF", "SMVALU", "FORM", "FORMITEM", "FORMEDIT", "DIAGS", "IMAGE",
        "BLKPHOTO", "BOOKS", "REPORT", "MTTS", "MTINV", "MTDIARY", "MTBILL"}},
  };
  for (const auto& [ns, keys] : units) {
    EXPECT_EQ(keys.size(), tableDefs(ns).size()) << nsName(ns);
    for (const std::string& key : keys) {
      const TableDef* d = findTableDef(ns, key);
      ASSERT_NE(d, nullptr) << nsName(ns) << " " << key;
      EXPECT_EQ(d->key(), key);
    }
  }
}

TEST(TableDefs, IdTableDiffersBetweenPriceListAndCatalogue) {
  const Layout gmt = {{"Name", "A60"}, {"Type", "A16"}, {"Owner", "A16"},
                      {"Version", "N"}, {"Parent", "A60"}, {"ReadOnly", "L"}};
  const Layout dbn = {{"Name", "A60"}, {"Type", "A16"}, {"Owner", "A16"}, {"Version", "N"}, {"ReadOnly", "L"}};
  EXPECT_EQ(layout(def(DefNamespace::PriceList, "id.db")), gmt);
  EXPECT_EQ(layout(def(DefNamespace::CostDatabase, "id.db")), dbn);
  EXPECT_TRUE(def(DefNamespace::PriceList, "ID").indexes.empty());
  EXPECT_TRUE(def(DefNamespace::CostDatabase, "ID").indexes.empty());
}

// ---------------------------------------------------------------------------
// Field-by-field spot checks, one table or more of each group

TEST(TableDefs, ClaimRecordAndPhoneBook) {
  const TableDef& ini = def(DefNamespace::Claim, "INIDATA");
  EXPECT_EQ(layout(ini), (Layout{{"Group", "A30"}, {"Item", "A30"}, {"Unique", "+"}, {"Data", "A255"}}));
  ASSERT_NE(ini.primaryIndex(), nullptr);
  EXPECT_EQ(ini.primaryIndex()->keyFields, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ini.primaryIndex()->keyLength, 30 + 30 + 4);
  EXPECT_TRUE(ini.checks.empty());

  const TableDef& claims = def(DefNamespace::Claim, "CLAIMS");
  ASSERT_EQ(claims.fields.size(), 119u);
  EXPECT_TRUE(claims.indexes.empty());
  EXPECT_EQ(claims.fields[52].name, "Primary Ins Last Name");
  EXPECT_EQ(claims.fields[67].name, "Secondary Ins First name");
  EXPECT_EQ(typeText(claims.fields[42].pxType, claims.fields[42].size), "M20");  // LStreet
  EXPECT_EQ(claims.fields[112].name, "Contents_CLaim");
  EXPECT_EQ(claims.fields[118].name, "CLVerDate");
  EXPECT_EQ(claims.checks.size(), 8u);
  const CheckDesc* phone = claims.checkOf("Total Phone Bill");
  ASSERT_NE(phone, nullptr);
  EXPECT_EQ(phone->fieldNumber, 100);
  EXPECT_TRUE(phone->hasDefault);
  EXPECT_EQ(phone->defaultValue, CheckValue(0.0));

  const TableDef& pb = def(DefNamespace::Claim, "LOCALPB");
  ASSERT_EQ(pb.fields.size(), 81u);
  EXPECT_EQ(pb.fields[46].name, "Assistant's Name");
  EXPECT_EQ(pb.fields[52].name, "Spouse's name");
  EXPECT_EQ(pb.fields[3].pxType, PxType::LongInt);  // MTIndex: I in the claim copy
  EXPECT_EQ(pb.blockSize, 16384);
  ASSERT_EQ(pb.indexes.size(), 3u);
  EXPECT_EQ(pb.indexes[0].keyLength, 24 + 18 + 1 + 4);
  EXPECT_EQ(pb.indexes[1].name, "Company Name");
  EXPECT_EQ(pb.indexes[1].id, 257);
  EXPECT_EQ(pb.indexes[1].keyFields, (std::vector<int>{8, 9, 1, 2}));
  EXPECT_EQ(pb.indexes[2].name, "LastName");
  EXPECT_EQ(pb.indexes[2].id, 256);
  EXPECT_TRUE(pb.indexes[2].caseInsensitive);
  for (const IndexDesc& ix : pb.indexes) EXPECT_EQ(ix.blockSize, 16384);
  EXPECT_EQ(pb.checks.size(), 7u);
  EXPECT_EQ(pb.checkOf("MT Bool")->defaultValue, CheckValue(false));
  EXPECT_EQ(pb.checkOf("Mortgagee"), nullptr);
}

TEST(TableDefs, EstimateTables) {
  const TableDef& jc = def(DefNamespace::Claim, "MTJOBCST");
  EXPECT_EQ(layout(jc), (Layout{{"EstimateID", "I"}, {"Trade", "I"}, {"Subtrade", "I"},
                                {"ScreenName", "A30"}, {"ActualCost", "$"}, {"EstimatedCost", "$"}}));
  EXPECT_EQ(jc.primaryKeyFieldCount(), 3);
  ASSERT_EQ(jc.checks.size(), 2u);
  for (const CheckDesc& c : jc.checks) {
    EXPECT_TRUE(c.hasMin);
    EXPECT_FALSE(c.hasMax);
    EXPECT_TRUE(c.hasDefault);
    EXPECT_EQ(c.minValue, CheckValue(0.0));
    EXPECT_EQ(c.defaultValue, CheckValue(0.0));
  }
  EXPECT_EQ(jc.checks[0].fieldNumber, 5);
  EXPECT_EQ(jc.checks[1].fieldNumber, 6);

  const TableDef& est = def(DefNamespace::Claim, "ESTIMATE");
  EXPECT_EQ(est.blockSize, 16384);
  EXPECT_EQ(est.checks.size(), 4u);
  EXPECT_EQ(est.checkOf("RCCApplies")->defaultValue, CheckValue(false));
  EXPECT_EQ(est.checkOf("RemovalProtection")->defaultValue, CheckValue(0.0));
}

TEST(TableDefs, AreaAndLineItemTables) {
  const TableDef& rooms = def(DefNamespace::Claim, "SROOMS");
  EXPECT_EQ(layout(rooms), (Layout{{"UniqueId", "I"}, {"RoomName", "A16"}, {"Width", "N"}, {"Length", "N"}}));
  EXPECT_EQ(rooms.primaryIndex()->keyLength, 4 + 16);

  const TableDef& rep = def(DefNamespace::Claim, "REPAIRS");
  ASSERT_EQ(rep.fields.size(), 93u);
  ASSERT_EQ(rep.indexes.size(), 4u);
  const auto pos = [&](const char* n) { return rep.findField(n)->position + 1; };
  EXPECT_EQ(rep.indexes[0].keyFields, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(rep.indexes[0].keyLength, 4 + 4 + 2);  // Unique I, Area I, Scope S
  struct Ix {
    const char* name;
    int id;
    std::vector<int> fields;
    int length;
  };
  const Ix expected[] = {
      {"TradeOrder", 258, {pos("Area"), pos("Trade"), pos("SubTrade"), pos("Unique"), pos("Scope")}, 18},
      {"UserOrder", 257, {pos("Area"), pos("OrderPicked"), pos("Scope"), pos("Unique")}, 18},
      {"ScreenOrder", 256, {pos("Area"), pos("LastTreeIndex"), pos("Scope")}, 10},
  };
  for (int i = 0; i < 3; ++i) {
    const IndexDesc& ix = rep.indexes[static_cast<std::size_t>(i) + 1];
    EXPECT_EQ(ix.name, expected[i].name);
    EXPECT_EQ(ix.id, expected[i].id);
    EXPECT_EQ(ix.keyFields, expected[i].fields);
    EXPECT_EQ(ix.keyLength, expected[i].length);
    EXPECT_EQ(ix.restructureNumber, i + 2);
    EXPECT_TRUE(ix.caseInsensitive);
    EXPECT_FALSE(ix.unique);
  }
  EXPECT_EQ(rep.findField("RepUniqueID")->pxType, PxType::AutoInc);
  EXPECT_EQ(rep.checks.size(), 5u);
}

TEST(TableDefs, CoverageTables) {
  EXPECT_EQ(layout(def(DefNamespace::Claim, "ALEITEMS")),
            (Layout{{"CatID", "I"}, {"EstID", "I"}, {"Title", "A50"}, {"Normal", "$"}, {"Actual", "$"}}));
  EXPECT_TRUE(def(DefNamespace::Claim, "ALEITEMS").indexes.empty());
  const TableDef& cov = def(DefNamespace::Claim, "COVERAGE");
  ASSERT_EQ(cov.checks.size(), 1u);
  EXPECT_EQ(cov.checks[0].fieldNumber, 18);
  EXPECT_EQ(cov.fields[17].name, "InUse");
}

TEST(TableDefs, SquareFootValuationTables) {
  const TableDef& fl = def(DefNamespace::Claim, "SFLOOR");
  EXPECT_EQ(layout(fl), (Layout{{"UniqueIdentifier", "I"}, {"FloorNumber", "I"}, {"FloorArea", "N"}}));
  EXPECT_EQ(fl.checkOf("FloorArea")->defaultValue, CheckValue(0.0));

  const TableDef& v = def(DefNamespace::Claim, "VALUE");
  EXPECT_EQ(v.blockSize, 4096);
  EXPECT_EQ(v.checks.size(), 48u);
  const CheckDesc* stucco = v.checkOf("Stucco %");
  ASSERT_NE(stucco, nullptr);
  EXPECT_EQ(stucco->fieldNumber, 47);
  EXPECT_EQ(stucco->minValue, CheckValue(0.0));
  EXPECT_EQ(stucco->maxValue, CheckValue(100.0));
  EXPECT_EQ(stucco->defaultValue, CheckValue(0.0));
  EXPECT_EQ(v.checkOf("QualityIndex")->defaultValue, CheckValue(-1.0));
  EXPECT_EQ(v.checkOf("HVAC")->defaultValue, CheckValue(std::int32_t{-1}));
  EXPECT_EQ(v.checkOf("Building Stories")->defaultValue, CheckValue(std::int32_t{1}));
  EXPECT_EQ(v.checkOf("NewCategoryTypeClass")->defaultValue, CheckValue(true));
  EXPECT_NE(v.findField("Wood Shingles/Shakes %"), nullptr);
  EXPECT_NE(v.findField("Building Slab Size is Pct"), nullptr);
  EXPECT_EQ(v.findIndex("ByDescription")->id, 256);
  EXPECT_EQ(def(DefNamespace::Claim, "MVALUE").checks.size(), 38u);
}

TEST(TableDefs, ComponentValuationTables) {
  const TableDef& u = def(DefNamespace::Claim, "SMUSRDEF");
  EXPECT_EQ(layout(u), (Layout{{"Valuationid", "I"}, {"UniqueIdentifier", "+"}, {"Description", "A75"},
                               {"Quantity", "N"}, {"Cost", "$"}}));
  EXPECT_EQ(u.checkOf("Quantity")->defaultValue, CheckValue(1.0));
  EXPECT_EQ(u.checkOf("Cost")->defaultValue, CheckValue(0.0));

  // Add-ins, alternates and built-ins share one layout.
  const TableDef& addin = def(DefNamespace::Claim, "SMADDIN");
  for (const char* other : {"SMALTERN", "SMBLTIN"}) {
    const TableDef& o = def(DefNamespace::Claim, other);
    EXPECT_EQ(layout(o), layout(addin)) << other;
    EXPECT_EQ(o.checks.size(), addin.checks.size());
    EXPECT_EQ(o.primaryIndex()->keyFields, addin.primaryIndex()->keyFields);
  }
  const TableDef& massm = def(DefNamespace::Claim, "MASSM1");
  EXPECT_EQ(massm.primaryKeyFieldCount(), 7);
  EXPECT_EQ(massm.findIndex("ValuationDivision")->id, 257);
  EXPECT_EQ(massm.findIndex("GroupIndex")->id, 256);
}

TEST(TableDefs, DocumentTables) {
  const TableDef& d = def(DefNamespace::Claim, "DIAGS");
  EXPECT_EQ(layout(d), (Layout{{"UniqueTransaction", "I"}, {"Description", "A24"}, {"Scale", "N"},
                               {"DiagramBlob", "B"}, {"PicX", "N"}, {"PicY", "N"}, {"Zoom", "N"},
                               {"ItemCount", "A6"}, {"Orientation", "A10"}, {"Comment", "M1"},
                               {"FontSize", "A3"}, {"FontColor", "A3"}, {"FontName", "A50"},
                               {"Calc", "M1"}, {"Waste", "N"}, {"Fl/Sq", "L"}, {"UOM", "L"}, {"SToG", "L"}}));
  EXPECT_EQ(d.checkOf("Fl/Sq")->defaultValue, CheckValue(true));
  EXPECT_EQ(d.fields[3].logical, (LogicalType{fldtype::Blob, fldsub::Binary, 0, 0}));

  const TableDef& fi = def(DefNamespace::Claim, "FORMITEM");
  EXPECT_EQ(fi.checks.size(), 17u);
  const CheckDesc* color = fi.checkOf("Color");
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->defaultValue, CheckValue(std::int32_t{989265920}));
  EXPECT_EQ(color->defaultArea[0], 0x00);
  EXPECT_EQ(color->defaultArea[1], 0x00);
  EXPECT_EQ(color->defaultArea[2], 0xF7);
  EXPECT_EQ(color->defaultArea[3], 0x3A);
  EXPECT_EQ(fi.checkOf("Font")->defaultValue, CheckValue(std::string("Arial")));
  EXPECT_EQ(fi.checkOf("PenWidth")->defaultValue, CheckValue(std::int32_t{1}));
  EXPECT_EQ(def(DefNamespace::Claim, "IMAGE").checkOf("TakenBy")->defaultValue,
            CheckValue(std::string("Adjuster")));
}

TEST(TableDefs, ActivityLogAndDiaryTables) {
  const TableDef& d = def(DefNamespace::Claim, "MTDIARY");
  EXPECT_EQ(layout(d), (Layout{{"Index", "+"}, {"Due Date", "D"}, {"Start Day", "A15"},
                               {"Number of Days", "N"}, {"Start Date", "D"}, {"Description", "M1"},
                               {"Comments", "M1"}, {"Completed", "L"}, {"Completed Date", "D"},
                               {"SecIndex", "N"}}));
  ASSERT_EQ(d.indexes.size(), 2u);
  EXPECT_EQ(d.indexes[1].name, "duedate");
  EXPECT_EQ(d.indexes[1].keyFields, (std::vector<int>{2, 10}));
  EXPECT_EQ(d.indexes[1].keyLength, 4 + 8);
  EXPECT_EQ(d.checkOf("Start Day")->defaultValue, CheckValue(std::string("Manual")));
  EXPECT_EQ(d.checkOf("Completed")->defaultValue, CheckValue(false));

  const TableDef& ts = def(DefNamespace::Claim, "MTTS");
  EXPECT_EQ(ts.checks.size(), 13u);
  EXPECT_EQ(ts.findIndex("MtDate")->id, 256);
  EXPECT_EQ(def(DefNamespace::Claim, "MTINV").checks.size(), 12u);
}

TEST(TableDefs, DataFolderRegisterAndReports) {
  // The register is the claim's table plus AssignmentID, with a key and indexes.
  const TableDef& reg = def(DefNamespace::DataFolder, "CLAIMS");
  Layout expected = layout(def(DefNamespace::Claim, "CLAIMS"));
  expected.emplace_back("AssignmentID", "A30");
  EXPECT_EQ(layout(reg), expected);
  EXPECT_EQ(reg.blockSize, 16384);
  EXPECT_EQ(reg.indexes.size(), 11u);
  EXPECT_EQ(reg.findIndex("Insured")->id, 265);
  EXPECT_EQ(reg.findIndex("Client Claim #")->keyFields, (std::vector<int>{7}));
  EXPECT_EQ(reg.findIndex("ByAdjCompany")->id, 256);
  EXPECT_EQ(reg.checks.size(), def(DefNamespace::Claim, "CLAIMS").checks.size());

  const TableDef& hdr = def(DefNamespace::DataFolder, "HEADER");
  EXPECT_EQ(layout(hdr), (Layout{{"UserID", "I"}, {"HeaderIndex", "+"}, {"Contents", "B"}}));
  ASSERT_EQ(hdr.indexes.size(), 2u);
  EXPECT_EQ(hdr.indexes[1].name, "HeaderIndex");
  EXPECT_EQ(hdr.indexes[1].id, 2);
  EXPECT_FALSE(hdr.indexes[1].caseInsensitive);
  EXPECT_FALSE(hdr.indexes[1].unique);
  EXPECT_TRUE(hdr.indexes[1].maintained);

  const TableDef& rf = def(DefNamespace::DataFolder, "RPTFIELD");
  const std::vector<std::string> order = {"Justify", "DisplayWidth", "MemoFieldLine", "DatabaseFieldSize",
                                          "DatabaseFieldType", "DatabaseField", "Table", "Database",
                                          "FieldName", "FieldCode", "UniqueIndex", "KMVOrder", "KMVGroup"};
  ASSERT_EQ(rf.indexes.size(), 14u);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(rf.indexes[i + 1].name, order[i]);
    EXPECT_EQ(rf.indexes[i + 1].id, rf.findField(order[i])->position + 1);
    EXPECT_EQ(rf.indexes[i + 1].restructureNumber, static_cast<int>(i) + 2);
  }
  EXPECT_EQ(rf.indexes[1].id, 14);  // Justify
  EXPECT_EQ(rf.checkOf("DisplayWidth")->defaultValue, CheckValue(1.0));
  EXPECT_EQ(rf.checkOf("InQXN")->defaultValue, CheckValue(true));

  const TableDef& q = def(DefNamespace::DataFolder, "QUEUE");
  EXPECT_EQ(layout(q), (Layout{{"MTKey", "+"}, {"MTName", "A100"}, {"MTFile", "B1"},
                               {"MTDate", "D"}, {"MTTime", "T"}, {"UserID", "I"}}));
  EXPECT_EQ(q.fields[2].logical, (LogicalType{fldtype::Blob, fldsub::Binary, 1, 0}));
  EXPECT_TRUE(q.indexes.empty());
  EXPECT_TRUE(q.checks.empty());

  const TableDef& del = def(DefNamespace::DataFolder, "DELDIR");
  ASSERT_EQ(del.checks.size(), 1u);
  EXPECT_TRUE(del.checks[0].required);
  EXPECT_FALSE(del.checks[0].hasDefault);

  EXPECT_EQ(def(DefNamespace::DataFolder, "MTADHOCS").checkOf("ReportName")->defaultValue,
            CheckValue(std::string("AdHoc Report")));
  EXPECT_EQ(def(DefNamespace::DataFolder, "RPTTMPL2").checkOf("TemplateGroupIndex")->defaultValue,
            CheckValue(std::int32_t{2}));
}

TEST(TableDefs, DataFolderOfficeAndFormTables) {
  const TableDef& act = def(DefNamespace::DataFolder, "MTACTION");
  EXPECT_EQ(act.checks.size(), 10u);
  EXPECT_EQ(act.checkOf("Activity by")->defaultValue, CheckValue(std::string("Adjuster")));
  EXPECT_EQ(act.checkOf("Billable")->defaultValue, CheckValue(true));
  for (const char* f : {"Hours", "Miles", "Phone", "Tolls", "Parking", "Official Reports", "Other"}) {
    ASSERT_NE(act.checkOf(f), nullptr) << f;
    EXPECT_EQ(act.checkOf(f)->picture, "[*#][.][#][#]") << f;
    EXPECT_FALSE(act.checkOf(f)->hasDefault) << f;
  }
  EXPECT_EQ(act.checkOf("Photos")->picture, "[*#]");

  const TableDef& appt = def(DefNamespace::DataFolder, "MTAPPT");
  EXPECT_EQ(appt.blockSize, 4096);
  const IndexDesc* dt = appt.findIndex("Date/Time");
  ASSERT_NE(dt, nullptr);
  EXPECT_EQ(dt->keyFields, (std::vector<int>{3, 4}));
  EXPECT_EQ(dt->keyLength, 8);  // Date 4 + Time 4
  EXPECT_EQ(appt.checkOf("AAllocated Time")->defaultValue, CheckValue(1.0));

  const TableDef& zf = def(DefNamespace::DataFolder, "ZFORMS");
  EXPECT_EQ(zf.checkOf("GridSpacing")->defaultValue, CheckValue(0.25));
  EXPECT_EQ(zf.checkOf("Name")->defaultValue, CheckValue(std::string("Undefined")));

  // RESTTEM1 has exactly the fields of ZFORMITM but no key, index or check.
  const TableDef& itm = def(DefNamespace::DataFolder, "ZFORMITM");
  const TableDef& rest = def(DefNamespace::DataFolder, "RESTTEM1");
  EXPECT_EQ(layout(rest), layout(itm));
  EXPECT_TRUE(rest.indexes.empty());
  EXPECT_TRUE(rest.checks.empty());
  EXPECT_EQ(itm.checks.size(), 27u);

  const TableDef& custom = def(DefNamespace::DataFolder, "CUSTOM");
  EXPECT_EQ(custom.fields.size(), 94u);
  EXPECT_EQ(custom.findField("Unique")->pxType, PxType::AutoInc);
  EXPECT_EQ(custom.findField("RepUniqueID")->pxType, PxType::AutoInc);

  const TableDef& adds = def(DefNamespace::DataFolder, "MTADDS");
  EXPECT_EQ(adds.findField("MTIndex")->pxType, PxType::AutoInc);
  EXPECT_EQ(adds.findIndex("LastName")->id, 258);
  EXPECT_EQ(adds.findIndex("City")->id, 257);
  EXPECT_EQ(adds.findIndex("Company Name")->id, 256);
}

TEST(TableDefs, CostDatabaseTables) {
  const TableDef& loc = def(DefNamespace::PriceList, "LOCFACS");
  EXPECT_EQ(layout(loc), (Layout{{"UniqueTransaction", "+"}, {"State", "A30"}, {"City", "A50"},
                                 {"StateAbb", "A2"}, {"Material", "N"}, {"Labor", "N"},
                                 {"Equipment", "N"}, {"Average", "N"}, {"Zip", "A5"}}));
  ASSERT_EQ(loc.indexes.size(), 3u);
  EXPECT_EQ(loc.indexes[0].keyLength, 4 + 30 + 50);
  EXPECT_EQ(loc.indexes[1].name, "byZip");
  EXPECT_EQ(loc.indexes[1].id, 257);
  EXPECT_EQ(loc.indexes[2].name, "By State");
  EXPECT_EQ(loc.indexes[2].id, 256);

  const TableDef& reps = def(DefNamespace::CostDatabase, "REPS");
  EXPECT_EQ(reps.blockSize, 4096);
  EXPECT_EQ(reps.fields[0].pxType, PxType::Number);
  EXPECT_EQ(reps.primaryIndex()->keyLength, 8);
  EXPECT_EQ(reps.findIndex("ByUnique")->blockSize, 4096);
  EXPECT_EQ(layout(def(DefNamespace::CostDatabase, "SUBTRADE")),
            (Layout{{"Trade", "I"}, {"Subtrade", "I"}, {"Name", "A40"}}));
}

// ---------------------------------------------------------------------------
// Type map and value areas

TEST(TypeMap, EveryParadoxType) {
  struct Row {
    PxType px;
    int size;
    LogicalType logical;
    int key;
    const char* text;
  };
  const Row rows[] = {
      {PxType::Alpha, 24, {1, 0, 24, 0}, 24, "A24"},   {PxType::Date, 0, {2, 0, 1, 0}, 4, "D"},
      {PxType::Memo, 20, {3, 22, 20, 0}, 0, "M20"},    {PxType::Binary, 0, {3, 23, 0, 0}, 0, "B"},
      {PxType::Binary, 1, {3, 23, 1, 0}, 0, "B1"},     {PxType::Logical, 0, {4, 0, 1, 0}, 1, "L"},
      {PxType::Short, 0, {5, 0, 1, 0}, 2, "S"},        {PxType::LongInt, 0, {6, 0, 1, 0}, 4, "I"},
      {PxType::AutoInc, 0, {6, 29, 1, 0}, 4, "+"},     {PxType::Number, 0, {7, 0, 1, 0}, 8, "N"},
      {PxType::Money, 0, {7, 21, 1, 0}, 8, "$"},       {PxType::Time, 0, {10, 0, 1, 0}, 4, "T"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(logicalTypeOf(r.px, r.size), r.logical);
    EXPECT_EQ(pxTypeOf(r.logical.type, r.logical.subType), r.px);
    EXPECT_EQ(keyBytes(r.px, r.size), r.key);
    EXPECT_EQ(typeText(r.px, r.size), r.text);
  }
  EXPECT_EQ(pxTypeOf(3, 0), std::nullopt);
  EXPECT_EQ(pxTypeOf(1, 21), std::nullopt);
  EXPECT_EQ(pxTypeOf(99, 0), std::nullopt);
}

TEST(ValueArea, EncodesLittleEndianZeroFilled) {
  struct Case {
    PxType type;
    CheckValue value;
    std::vector<std::uint8_t> head;
  };
  const Case cases[] = {
      {PxType::Number, 1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {PxType::Money, -2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}},
      {PxType::Short, std::int32_t{-1}, {0xFF, 0xFF}},
      {PxType::Short, std::int32_t{1}, {0x01, 0x00}},
      {PxType::LongInt, std::int32_t{989265920}, {0x00, 0x00, 0xF7, 0x3A}},
      {PxType::Logical, true, {0x01, 0x00}},
      {PxType::Logical, false, {0x00, 0x00}},
      {PxType::Alpha, std::string("Arial"), {'A', 'r', 'i', 'a', 'l'}},
  };
  for (const Case& c : cases) {
    const ValueArea a = encodeValueArea(c.type, c.value);
    for (std::size_t i = 0; i < a.size(); ++i) {
      const std::uint8_t want = i < c.head.size() ? c.head[i] : 0;
      ASSERT_EQ(a[i], want) << "type " << static_cast<char>(c.type) << " byte " << i;
    }
  }
}

TEST(ValueArea, RejectsValuesThatDoNotSuitTheType) {
  struct Case {
    PxType type;
    CheckValue value;
  };
  const Case cases[] = {
      {PxType::Number, std::int32_t{1}}, {PxType::Short, std::int32_t{40000}},
      {PxType::Short, 1.0},              {PxType::Logical, std::int32_t{1}},
      {PxType::Alpha, 1.0},              {PxType::Alpha, std::string(256, 'x')},
      {PxType::Date, 1.0},               {PxType::Memo, std::string("x")},
      {PxType::LongInt, CheckValue{}},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(encodeValueArea(c.type, c.value), std::invalid_argument) << static_cast<char>(c.type);
  }
  EXPECT_NO_THROW(encodeValueArea(PxType::Alpha, std::string(255, 'x')));
}

}  // namespace
}  // namespace qx::db
