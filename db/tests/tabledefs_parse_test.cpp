#include <gtest/gtest.h>

#include "qx/db/tabledefs.h"

namespace qx::db {
namespace {

TEST(TableDefsParse, ReadsASmallFile) {
  const std::string text =
      "# comment\r\n"
      "namespace datafolder\r\n"
      "\r\n"
      "  table T1.DB\r\n"
      "  blocksize 4096\r\n"
      "  field Key Part | A10\r\n"
      "  field  No.  |  +  \r\n"
      "  field Amount % | N | min 0 | max 100 | default 12.5\r\n"
      "  field Flag | L | default True | picture \"[T,F]\"\r\n"
      "  field Who | A8 | required | default \"Adj | X\"\r\n"
      "  field Count | S | default -3\r\n"
      "  primary Key Part | No.\r\n"
      "  index ByWho | ci | Who | Key Part\r\n"
      "  index Second | ci | Count\r\n"
      "end\r\n"
      "table T2.DB\n"
      "field A | I\n"
      "field B | D\n"
      "index B | cs | B\n"
      "end";
  const std::vector<TableDef> defs = parseTableDefs(text, DefNamespace::DataFolder, "t.txt");
  ASSERT_EQ(defs.size(), 2u);
  const TableDef& t = defs[0];
  EXPECT_EQ(t.fileName, "T1.DB");
  EXPECT_EQ(t.sourceLine, 4);
  EXPECT_EQ(t.blockSize, 4096);
  ASSERT_EQ(t.fields.size(), 6u);
  EXPECT_EQ(t.fields[0].name, "Key Part");
  EXPECT_EQ(t.fields[1].name, "No.");
  EXPECT_EQ(t.fields[2].name, "Amount %");
  ASSERT_EQ(t.indexes.size(), 3u);
  EXPECT_EQ(t.indexes[0].keyLength, 14);
  EXPECT_EQ(t.indexes[1].id, 257);
  EXPECT_EQ(t.indexes[1].keyFields, (std::vector<int>{5, 1}));
  EXPECT_EQ(t.indexes[1].keyLength, 18);
  EXPECT_EQ(t.indexes[2].id, 256);
  EXPECT_EQ(t.indexes[2].restructureNumber, 3);
  ASSERT_EQ(t.checks.size(), 4u);
  EXPECT_EQ(t.checks[0].fieldNumber, 3);
  EXPECT_EQ(t.checks[0].defaultValue, CheckValue(12.5));
  EXPECT_EQ(t.checks[1].picture, "[T,F]");
  EXPECT_TRUE(t.checks[2].required);
  EXPECT_EQ(t.checks[2].defaultValue, CheckValue(std::string("Adj | X")));
  EXPECT_EQ(t.checks[3].defaultValue, CheckValue(std::int32_t{-3}));
  EXPECT_EQ(t.checks[3].defaultArea[0], 0xFD);
  EXPECT_EQ(t.checks[3].defaultArea[1], 0xFF);

  const TableDef& t2 = defs[1];
  EXPECT_EQ(t2.blockSize, 2048);
  ASSERT_EQ(t2.indexes.size(), 1u);
  EXPECT_EQ(t2.indexes[0].id, 2);
  EXPECT_EQ(t2.indexes[0].restructureNumber, 1);
  EXPECT_FALSE(t2.indexes[0].caseInsensitive);
}

struct BadCase {
  const char* what;
  std::string body;  // the lines after "namespace datafolder" (line 1)
  int line;
  const char* message;
};

TEST(TableDefsParse, ReportsErrorsWithTheirLine) {
  const std::string head = "namespace datafolder\n";
  const BadCase cases[] = {
      {"unknown statement", "table A.DB\nfeld X | I\nend\n", 3, "unknown statement"},
      {"statement outside a table", "field X | I\n", 2, "outside a table"},
      {"table without .DB", "table ABC\n", 2, "must end in"},
      {"lower-case table name", "table abc.DB\n", 2, "upper case"},
      {"duplicate table", "table A.DB\nfield X | I\nend\ntable A.DB\n", 5, "defined twice"},
      {"missing end", "table A.DB\nfield X | I\n", 3, "has no end"},
      {"table with no fields", "table A.DB\nend\n", 3, "no fields"},
      {"unknown type", "table A.DB\nfield X | Q\nend\n", 3, "unknown field type"},
      {"alpha without size", "table A.DB\nfield X | A\nend\n", 3, "needs a size"},
      {"alpha too long", "table A.DB\nfield X | A256\nend\n", 3, "1 to 255"},
      {"alpha of zero", "table A.DB\nfield X | A0\nend\n", 3, "1 to 255"},
      {"memo too long", "table A.DB\nfield X | M241\nend\n", 3, "1 to 240"},
      {"size on a number", "table A.DB\nfield X | N8\nend\n", 3, "takes no size"},
      {"field name too long", "table A.DB\nfield ABCDEFGHIJKLMNOPQRSTUVWXYZ | I\nend\n", 3, "longer than 25"},
      {"duplicate field in any case", "table A.DB\nfield Name | I\nfield NAME | I\nend\n", 4, "defined twice"},
      {"empty part", "table A.DB\nfield X | | I\nend\n", 3, "empty part"},
      {"missing type", "table A.DB\nfield X\nend\n", 3, "name and a type"},
      {"bad Logical default", "table A.DB\nfield X | L | default 1\nend\n", 3, "True or False"},
      {"number with a trailing point", "table A.DB\nfield X | N | default 1.\nend\n", 3, "not a number"},
      {"number with a plus", "table A.DB\nfield X | N | default +1\nend\n", 3, "not a number"},
      {"Short out of range", "table A.DB\nfield X | S | default 40000\nend\n", 3, "out of the field's range"},
      {"fraction for an integer", "table A.DB\nfield X | I | default 1.5\nend\n", 3, "not a valid"},
      {"unquoted Alpha default", "table A.DB\nfield X | A5 | default Arial\nend\n", 3, "quoted"},
      {"Alpha default too long", "table A.DB\nfield X | A3 | default \"Arial\"\nend\n", 3, "longer than the field"},
      {"default on a Date", "table A.DB\nfield X | D | default 1\nend\n", 3, "takes no minimum"},
      {"min above max", "table A.DB\nfield X | N | min 5 | max 1\nend\n", 3, "minimum above maximum"},
      {"default out of range", "table A.DB\nfield X | N | min 0 | max 100 | default 101\nend\n", 3, "outside"},
      {"check given twice", "table A.DB\nfield X | N | default 1 | default 2\nend\n", 3, "given twice"},
      {"unknown check", "table A.DB\nfield X | N | dflt 1\nend\n", 3, "unknown check"},
      {"unterminated quote", "table A.DB\nfield X | A5 | default \"Ar\nend\n", 3, "unterminated"},
      {"bad block size", "table A.DB\nblocksize 1000\nfield X | I\nend\n", 3, "2048, 4096 or 16384"},
      {"block size after a field", "table A.DB\nfield X | I\nblocksize 4096\nend\n", 4, "before the first field"},
      {"primary not leading", "table A.DB\nfield X | I\nfield Y | I\nprimary Y\nend\n", 5, "leading fields"},
      {"primary out of order", "table A.DB\nfield X | I\nfield Y | I\nprimary Y | X\nend\n", 5, "leading fields"},
      {"primary after an index", "table A.DB\nfield X | I\nindex I1 | ci | X\nprimary X\nend\n", 5,
       "before the indexes"},
      {"key field unknown", "table A.DB\nfield X | I\nindex I1 | ci | Y\nend\n", 4, "not a field"},
      {"key field in other case", "table A.DB\nfield X | I\nprimary x\nend\n", 4, "not a field"},
      {"memo in a key", "table A.DB\nfield X | M5\nindex I1 | ci | X\nend\n", 4, "cannot be keyed"},
      {"field twice in a key", "table A.DB\nfield X | I\nindex I1 | ci | X | X\nend\n", 4, "twice in one key"},
      {"unknown index kind", "table A.DB\nfield X | I\nindex I1 | up | X\nend\n", 4, "ci or cs"},
      {"cs index named otherwise", "table A.DB\nfield X | I\nindex I1 | cs | X\nend\n", 4, "named as its field"},
      {"cs index of two fields", "table A.DB\nfield X | I\nfield Y | I\nindex X | cs | X | Y\nend\n", 5,
       "exactly one field"},
      {"ci and cs mixed", "table A.DB\nfield X | I\nfield Y | I\nindex X | cs | X\nindex Q | ci | Y\nend\n", 6,
       "not both"},
      {"duplicate index name", "table A.DB\nfield X | I\nindex Q | ci | X\nindex q | ci | X\nend\n", 5,
       "defined twice"},
      {"field after the key", "table A.DB\nfield X | I\nprimary X\nfield Y | I\nend\n", 5, "before the keys"},
      {"non-ASCII character", "table A.DB\nfield Caf\xc3\xa9 | I\nend\n", 3, "printable ASCII"},
      {"end with trailing text", "table A.DB\nfield X | I\nend now\n", 4, "takes nothing"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      parseTableDefs(head + c.body, DefNamespace::DataFolder, "bad.txt");
      ADD_FAILURE() << "no error";
    } catch (const DefinitionError& e) {
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("bad.txt:" + std::to_string(c.line) + ": ", 0), 0u) << e.what();
    }
  }
}

TEST(TableDefsParse, NamespaceStatementIsChecked) {
  const std::pair<std::string, const char*> cases[] = {
      {"table A.DB\nfield X | I\nend\n", "first statement"},
      {"namespace claim\n", "expected \"datafolder\""},
      {"namespace nowhere\n", "unknown namespace"},
      {"namespace datafolder\nnamespace datafolder\n", "second namespace"},
      {"# only a comment\n", "no namespace"},
      {"", "no namespace"},
  };
  for (const auto& [text, message] : cases) {
    try {
      parseTableDefs(text, DefNamespace::DataFolder, "ns.txt");
      ADD_FAILURE() << "no error for " << text;
    } catch (const DefinitionError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(TableDefsParse, NameSpaceLimitsAreEnforced) {
  // Price-list definitions have no validity checks and at most 20 fields.
  EXPECT_THROW(parseTableDefs("namespace pricelist\ntable A.DB\nfield X | N | default 0\nend\n",
                              DefNamespace::PriceList, "p.txt"),
               DefinitionError);
  std::string wide = "namespace pricelist\ntable A.DB\n";
  for (int i = 0; i < 21; ++i) wide += "field F" + std::to_string(i) + " | I\n";
  wide += "end\n";
  try {
    parseTableDefs(wide, DefNamespace::PriceList, "p.txt");
    ADD_FAILURE() << "no error";
  } catch (const DefinitionError& e) {
    EXPECT_EQ(e.line(), 24);
    EXPECT_NE(std::string(e.what()).find("more fields"), std::string::npos) << e.what();
  }
  // Claim definitions take at most 4 indexes.
  std::string many = "namespace claim\ntable A.DB\nfield X | I\nprimary X\n";
  for (int i = 0; i < 4; ++i) many += "index I" + std::to_string(i) + " | ci | X\n";
  many += "end\n";
  EXPECT_THROW(parseTableDefs(many, DefNamespace::Claim, "c.txt"), DefinitionError);
}

}  // namespace
}  // namespace qx::db
