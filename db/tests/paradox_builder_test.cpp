// Every built-in definition made into a real table file and read back: fields, primary
// key, secondary index files with their identifiers, validity checks; then made again
// (the rebuild keeps records and a field the definition lacks).
#include "qx/db/paradox_builder.h"

#include <gtest/gtest.h>

#include <map>

#include "qx/paradox/expr.h"
#include "qx/paradox/index.h"
#include "qx/paradox/table.h"
#include "qx/paradox/validity.h"
#include "qx/test/support.h"

namespace qx::db {
namespace {

namespace px = qx::paradox;

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A value read back from the .VAL against the definition's value, by what it means
// (a whole number may be stored in the field's own type).
void expectCheckValue(const std::optional<px::Value>& got, bool present, const CheckValue& want,
                      const std::string& what) {
  ASSERT_EQ(got.has_value(), present) << what;
  if (!present) return;
  const px::Scalar s = px::scalarOf(*got);
  std::visit(
      [&](const auto& w) {
        using W = std::decay_t<decltype(w)>;
        if constexpr (std::is_same_v<W, std::monostate>) {
          ADD_FAILURE() << what << ": the definition gives no value";
        } else if constexpr (std::is_same_v<W, bool>) {
          EXPECT_EQ(s.kind, px::Scalar::Kind::Bool) << what;
          EXPECT_EQ(s.boolean, w) << what;
        } else if constexpr (std::is_same_v<W, std::string>) {
          EXPECT_EQ(s.text, w) << what;
        } else {
          EXPECT_DOUBLE_EQ(s.number, static_cast<double>(w)) << what;
        }
      },
      want);
}

void expectMatchesDefinition(const TableDef& def, const std::filesystem::path& path) {
  SCOPED_TRACE(def.fileName);
  px::TableReader t = px::TableReader::open(path);
  ASSERT_EQ(t.fields().size(), def.fields.size());
  const auto pd = paradoxDefinition(def);
  for (size_t i = 0; i < def.fields.size(); ++i) {
    EXPECT_EQ(t.fields()[i].name, def.fields[i].name);
    EXPECT_EQ(t.fields()[i].type, pd.fields[i].type);
    EXPECT_EQ(t.fields()[i].declaredSize, def.fields[i].size) << def.fields[i].name;
  }
  EXPECT_EQ(t.header().keyFieldCount, def.primaryKeyFieldCount());
  EXPECT_GE(t.header().blockSize, def.blockSize);
  px::TableIndexes ix = px::readIndexes(path, t.header());
  EXPECT_EQ(ix.primary.has_value(), def.primaryKeyFieldCount() > 0);
  std::map<std::string, const px::SecondaryIndex*> byExt;
  for (const auto& s : ix.secondary) byExt[upper(s.data.path.extension().string())] = &s;
  size_t secondaries = 0;
  for (const auto& d : def.indexes) {
    if (d.primary) continue;
    ++secondaries;
    const bool composite = d.caseInsensitive || d.keyFields.size() > 1;
    char ext[8];
    if (composite) std::snprintf(ext, sizeof ext, ".XG%X", d.id - 256);
    else std::snprintf(ext, sizeof ext, ".X%02X", d.keyFields.front());
    ASSERT_TRUE(byExt.count(ext)) << d.name << " " << ext;
    const auto* s = byExt[ext];
    EXPECT_TRUE(s->tree);
    if (composite) {
      EXPECT_EQ(s->name, d.name);
    }
    ASSERT_EQ(s->fieldNumbers.size(), d.keyFields.size());
    for (size_t k = 0; k < d.keyFields.size(); ++k) EXPECT_EQ(s->fieldNumbers[k], d.keyFields[k]);
  }
  EXPECT_EQ(ix.secondary.size(), secondaries);
  const auto val = path.parent_path() / (path.stem().string() + ".VAL");
  if (def.checks.empty()) {
    EXPECT_FALSE(std::filesystem::exists(val));
    return;
  }
  px::ValidityChecks vc = px::readValidityChecks(val, 1252);
  ASSERT_EQ(vc.checks.size(), def.checks.size());
  for (const auto& c : def.checks) {
    const px::FieldCheck* got = vc.find(c.fieldNumber);
    ASSERT_TRUE(got) << "check of field " << c.fieldNumber;
    const std::string& field = def.fields[static_cast<size_t>(c.fieldNumber - 1)].name;
    EXPECT_EQ(got->required, c.required) << field;
    EXPECT_EQ(got->picture, c.picture) << field;
    expectCheckValue(got->minimum, c.hasMin, c.minValue, field + " minimum");
    expectCheckValue(got->maximum, c.hasMax, c.maxValue, field + " maximum");
    expectCheckValue(got->defaultValue, c.hasDefault, c.defaultValue, field + " default");
  }
}

TEST(ParadoxBuilder, MakesEveryDefinedTableOfEveryNameSpace) {
  ParadoxTableFileBuilder builder;
  for (DefNamespace ns : kAllNamespaces) {
    test::TempDir dir;
    for (const auto& def : tableDefs(ns)) {
      makeTable(ns, dir.path(), def.key(), true, builder);
      const auto path = dir / def.fileName;
      ASSERT_TRUE(std::filesystem::exists(path)) << def.fileName;
      expectMatchesDefinition(def, path);
    }
  }
}

TEST(ParadoxBuilder, MakeEmptyTableRebuildsAnExistingTableKeepingRecordsAndFields) {
  ParadoxTableFileBuilder builder;
  test::TempDir dir;
  const TableDef* def = findTableDef(DefNamespace::Claim, "MTINV");
  ASSERT_TRUE(def);
  MakeEmptyTable(dir.path(), "mtinv.db", false, builder);
  EXPECT_FALSE(std::filesystem::exists(dir / "MTINV.DB"));  // missing and not forced
  MakeEmptyTable(dir.path(), "mtinv.db", true, builder);
  const auto path = dir / "MTINV.DB";
  // A field the definition lacks (as the Update pass adds them), and some records.
  auto w = px::TableWriter::open(path);
  w->addFields({{"Added Later", px::FieldType::Alpha, 10}});
  for (int i = 0; i < 30; ++i) {
    std::vector<px::Value> v;
    for (const auto& f : w->schema().fields) v.emplace_back(f.type, std::monostate{});
    const auto& key = w->schema().fields[0];
    if (key.type == px::FieldType::Alpha) v[0] = px::Value(key.type, "k" + std::to_string(i));
    else if (key.type == px::FieldType::AutoInc) v[0] = px::Value(key.type, std::monostate{});
    else v[0] = px::Value(key.type, int32_t(i + 1));
    v.back() = px::Value(px::FieldType::Alpha, std::string("later ") + std::to_string(i));
    w->append(v);
  }
  auto ids = w->recordIds();
  w->remove(ids[3]);
  w.reset();
  MakeEmptyTable(dir.path(), "MTINV", false, builder);
  px::TableReader t = px::TableReader::open(path);
  EXPECT_EQ(t.recordCount(), 29u);
  EXPECT_EQ(t.fields().back().name, "Added Later");
  EXPECT_EQ(t.value(0, t.fields().size() - 1).text().rfind("later ", 0), 0u);
}

}  // namespace
}  // namespace qx::db
