#pragma once
// A claim work folder for the engine's tests: the claim tables live in memory, laid
// out by their built-in definitions plus the fields the Update pass appends, with an
// empty placeholder file each so that the engine's file-existence checks see them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "qx/db/testing/def_tables.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/testing/memory_tables.h"
#include "qx/test/support.h"

namespace qx::estimate::testing {

using qx::db::PxType;
using qx::db::testing::ExtraField;

using qx::db::testing::Row;
using qx::db::testing::setFields;
using qx::db::testing::V;

// The fields the Update pass appends to the tables these tests use.
inline std::vector<ExtraField> updateFields(const std::string& table) {
  if (table == "ESTIMATE.DB")
    return {{"DateOfEstimate", PxType::Date}, {"TessaryID", PxType::Alpha, 30}, {"TrackMold", PxType::Logical},
            {"ParentID", PxType::LongInt},    {"DateOfSupplement", PxType::Date}, {"Locked", PxType::Logical},
            {"isSupplement", PxType::Logical}, {"OrigEstType", PxType::LongInt},  {"ClmBrkOut", PxType::Alpha, 20}};
  if (table == "AREAS.DB")
    return {{"IsElevation", PxType::Logical}, {"DrawMe", PxType::Logical}, {"Pic1", PxType::LongInt},
            {"Pic2", PxType::LongInt}};
  if (table == "REPAIRS.DB") {
    std::vector<ExtraField> out{{"MQuantity", PxType::Number}};
    for (const char* n : {"MRCV", "MDepreciation", "MACV", "MMat_RCV", "MMat_DEP", "MMat_ACV", "MLab_RCV", "MLab_DEP",
                          "MLab_ACV", "MEquip_RCV", "MEquip_Dep", "MEquip_ACV", "MSTAmount", "MSTRDep", "MSTNRDep",
                          "MSTACV"})
      out.push_back({n, PxType::Money});
    out.push_back({"Condition", PxType::LongInt});
    return out;
  }
  if (table == "ADDONS.DB")
    return {{"Mitigation", PxType::LongInt}, {"IsInMold", PxType::Logical}, {"ComputeAmt", PxType::Logical},
            {"HrsLabor", PxType::Number}, {"MatAmt", PxType::Money}};
  if (table == "CLAIMS.DB") {
    std::vector<ExtraField> out{{"SRVClaimID", PxType::LongInt}};
    for (const char* n : {"MBuilding_RCV", "MAPS_RCV", "MContents_RCV", "MBuilding_Claim", "MAPS_Claim",
                          "MContents_Claim"})
      out.push_back({n, PxType::Money});
    return out;
  }
  return {};
}

// The money fields of a sub-estimate row, in the order the remainder sums them.
inline const std::vector<std::string>& subEstimateMoneyFields() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n{"RCV", "Recoverable", "Nonrecoverable", "ACV"};
    for (const char* g : {"Mat_", "Lab_", "Equip_", "MCA_", "O_", "P_", "ADD_", "ADDT_", "ADDN_", "ST_"})
      for (const char* e : {"RCV", "REC", "NON", "ACV"}) n.push_back(std::string(g) + e);
    for (const char* s : {"STAmount", "STRDep", "STNRDep", "STACV"}) n.push_back(s);
    return n;
  }();
  return names;
}

// A data folder (the temporary folder) holding the claim's work folder
// "claim.qxe/claim.qxn" and the claims table at its root.
class ClaimFolder {
 public:
  ClaimFolder() { std::filesystem::create_directories(work_); }

  const std::filesystem::path& root() const { return dir_.path(); }
  const std::filesystem::path& path() const { return work_; }
  std::string folder() const { return work_.string(); }

  // A claim table from its definition (plus the Update pass's fields).
  std::shared_ptr<qx::paradox::MemoryStore> addTable(const std::string& name) {
    auto extra = updateFields(name);
    auto store = qx::db::testing::addDefinedTable(tables_, qx::db::DefNamespace::Claim, name, extra);
    placeholder(name);
    // The claims table of a run sits at the data folder's root.
    if (name == "CLAIMS.DB") qx::test::writeFile(dir_.path() / name, "");
    return store;
  }

  // subest.db, which has no built-in definition: its key fields and money fields.
  std::shared_ptr<qx::paradox::MemoryStore> addSubEstimates() {
    std::vector<std::tuple<std::string, qx::paradox::FieldType, int>> fields{
        {"EstimateID", qx::paradox::FieldType::Long, 0},
        {"SubEstimateType", qx::paradox::FieldType::Long, 0},
        {"Description", qx::paradox::FieldType::Alpha, 40}};
    for (const auto& n : subEstimateMoneyFields()) fields.emplace_back(n, qx::paradox::FieldType::Money, 0);
    auto store = tables_.add("SUBEST.DB", qx::paradox::makeSchema(fields, 0));
    placeholder("subest.db");
    return store;
  }

  // A table of this folder, opened.
  std::unique_ptr<qx::paradox::Table> open(const std::string& name, const std::string& index = {},
                                           const std::filesystem::path& in = {}) {
    auto t = std::make_unique<qx::paradox::Table>();
    t->setDatabaseName(in.empty() ? folder() : in.string());
    t->setTableName(name);
    if (!index.empty()) t->setIndexName(index);
    t->open();
    return t;
  }

  void append(const std::string& table, const Row& row) {
    auto t = open(table);
    t->append();
    setFields(*t, row);
    t->post();
  }

  // Reads a field of the first row of table that has field key == value.
  double read(const std::string& table, const std::string& keyField, double key, const std::string& field) {
    auto t = open(table);
    for (t->first(); !t->eof(); t->next())
      if (t->fieldByName(keyField).asFloat() == key) return t->fieldByName(field).asFloat();
    ADD_FAILURE() << "no row " << keyField << "=" << key << " in " << table;
    return 0;
  }

 private:
  void placeholder(const std::string& name) { qx::test::writeFile(work_ / name, ""); }

  qx::test::TempDir dir_;
  std::filesystem::path work_ = dir_.path() / "claim.qxe" / "claim.qxn";
  qx::paradox::testing::MemoryTables tables_;
};

}  // namespace qx::estimate::testing

#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/estimate/engine.h"
#include "qx/estimate/session.h"

namespace qx::estimate::testing {

// The claim session of an opened claim: the data folder, ClaimsTable at the root
// standing on the claim (ClaimDir "claim.qxe", ClaimSubdir "claim.qxn") and
// EstimateTable in the work folder.  Everything is put back at the end.
class EngineRun {
 public:
  explicit EngineRun(ClaimFolder& claim) : claim_(claim) {
    session_.DataFolderPath = claim.root().string();
    claim.append("CLAIMS.DB", {{"ClaimId", 1}, {"Claimdir", "claim.qxe"}, {"ClaimSubdir", "claim.qxn"}});
    claims_ = claim.open("CLAIMS.DB", {}, claim.root());
    claims_->first();
    session_.ClaimsTable = claims_.get();
  }
  ~EngineRun() {
    session_.EstimatePart.reset();
  }
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;

  // Opens EstimateTable on the estimate.
  qx::paradox::Table& estimate(int id) {
    if (!estimate_) estimate_ = claim_.open("ESTIMATE.DB");
    EXPECT_TRUE(estimate_->findKey({qx::paradox::Scalar::ofNumber(id)})) << "estimate " << id;
    session_.EstimateTable = estimate_.get();
    return *estimate_;
  }
  qx::paradox::Table& claims() { return *claims_; }
  qx::db::ClaimSession& session() { return session_; }

 private:
  ClaimFolder& claim_;
  qx::db::ClaimSession session_;
  std::unique_ptr<qx::paradox::Table> claims_, estimate_;
};

}  // namespace qx::estimate::testing
