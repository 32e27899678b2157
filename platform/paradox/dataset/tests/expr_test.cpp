#include <gtest/gtest.h>

#include "qx/paradox/testing/memory_tables.h"
#include "qx/base/format.h"
#include "qx/paradox/expr.h"

using namespace qx::paradox;
using namespace qx::paradox::testing;

namespace {
TableSchema schema() {
  return makeSchema({{"EstimateID", FieldType::Long, 0},
                     {"SubEstimateType", FieldType::Short, 0},
                     {"remprot", FieldType::Logical, 0},
                     {"screen", FieldType::Alpha, 40},
                     {"Assistant's Name", FieldType::Alpha, 20},
                     {"CLVerDate", FieldType::Timestamp, 0},
                     {"Amount", FieldType::Money, 0}});
}

std::vector<Value> row() {
  return {integer(12),
          Value(FieldType::Short, std::int32_t{2}),
          logical(false),
          text("Global Print Screen"),
          null(FieldType::Alpha),
          valueFor(FieldType::Timestamp, 0, Scalar::ofDateTime(qx::base::EncodeDate(2024, 3, 5))),
          Value(FieldType::Money, 10.5)};
}

bool eval(const std::string& filter) {
  const auto s = schema();
  const auto r = row();
  const Expression e = parseFilterLine(filter, s);
  EvalContext ctx;
  ctx.fieldValue = [&](int f) { return scalarOf(r[static_cast<std::size_t>(f)]); };
  ctx.partialCompare = true;
  return e.test(ctx);
}
}  // namespace

TEST(Filter, EngineAndGridSyntax) {
  struct Case {
    const char* filter;
    bool expected;
  } cases[] = {
      {"(EstimateID = 12) and (SubEstimateType = 2 )", true},
      {"(EstimateID = 12) and (SubEstimateType <> 2)", false},
      {"(EstimateID =12) and (remprot = False)", true},
      {"remprot = True", false},
      {"not (remprot = True)", true},
      {"EstimateID > 11 or Amount < 0", true},
      {"EstimateID >= 13 or Amount <= 10", false},
      {"screen = 'Global Print Screen'", true},
      {"screen = \"Global Print Screen\"", true},
      {"screen = Global Print Screen", true},  // the grid pack's unquoted value
      {"screen = Global Print", false},
      {"screen = 'Global*'", true},             // partial compare
      {"[Assistant's Name] IS NULL", true},
      {"[Assistant's Name] = ''", true},
      {"[Assistant's Name] = NULL", true},
      {"screen <> NULL", true},
      {"CLVerDate = '3/5/2024'", true},
      {"CLVerDate > '3/6/2024'", false},
      {"EstimateID = '12'", true},
      {"Amount = 10.5", true},
      {"Amount = 10.50", true},
      {"Amount < 9.5", false},
      {"(Amount > 10.25) and (EstimateID = 12)", true},
      {"Amount * 2 = 21", true},
      {"estimateid = 12", true},               // field names ignore case
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.filter), c.expected) << c.filter;
}

TEST(Filter, BadExpressionsRaiseClearErrors) {
  const auto s = schema();
  for (const char* bad : {"(EstimateID = 12", "Nope = 1", "EstimateID = 'open", "EstimateID = = 1", "EstimateID # 2"}) {
    try {
      parseFilterLine(bad, s);
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const DatabaseError& e) {
      EXPECT_FALSE(std::string(e.what()).empty()) << bad;
    }
  }
  // Deep nesting is refused, not a stack overflow.
  std::string deep(5000, '(');
  deep += "EstimateID = 1";
  deep += std::string(5000, ')');
  EXPECT_THROW(Expression::parse(deep, s), DatabaseError);
}

TEST(Scalars, ValuesForFieldTypes) {
  EXPECT_EQ(valueFor(FieldType::Alpha, 3, S("abcdef")).text(), "abc");
  EXPECT_TRUE(valueFor(FieldType::Alpha, 3, S("")).isNull());
  EXPECT_EQ(valueFor(FieldType::Long, 0, S(" 42")).integer(), 42);
  EXPECT_THROW(valueFor(FieldType::Long, 0, S("4x")), DatabaseError);
  EXPECT_THROW(valueFor(FieldType::Short, 0, N(40000)), DatabaseError);
  EXPECT_EQ(valueFor(FieldType::Logical, 0, S("true")).logical(), true);
  EXPECT_EQ(valueFor(FieldType::Bcd, 2, N(1.235)).bcd().text, "1.24");
  const Value d = valueFor(FieldType::Date, 0, S("12/31/2024"));
  EXPECT_EQ(formatDate(d.date()), "2024-12-31");
  const Value ts = valueFor(FieldType::Timestamp, 0, S("12/17/2026 1:05:00 AM"));
  EXPECT_EQ(formatTimestamp(ts.timestamp()), "2026-12-17 01:05:00.000");
}
