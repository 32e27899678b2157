#include <gtest/gtest.h>

#include "qx/base/ini.h"
#include "qx/base/paths.h"
#include "qx/test/support.h"

using namespace qx::base;

TEST(IniDocument, WindowsReadingRules) {
  IniDocument doc("junk before\r\n[BDEAlias]\r\nQXNCLAIMSDB=C:\\Data=1 \r\nqxnclaimsdb=second\r\n"
                  "  BRENMOOR = 1\r\nno equals line\r\n[Empty]\r\n[bdealias]\r\nExtra=x\r\n");
  struct Case {
    std::string section, key, expected;
  } cases[] = {
      {"bdealias", "QXNCLAIMSDB", "C:\\Data=1 "},  // everything after the first "=", first key wins
      {"BDEALIAS", "brenmoor", " 1"},
      {"BDEAlias", "Extra", "x"},                  // a repeated section joins the first
      {"BDEAlias", "missing", "def"},
      {"Nope", "x", "def"},
  };
  for (const auto& c : cases) EXPECT_EQ(doc.readString(c.section, c.key, "def"), c.expected) << c.key;
  EXPECT_TRUE(doc.readBool("BDEAlias", "BRENMOOR", false));
  EXPECT_TRUE(doc.sectionExists("empty"));
  EXPECT_EQ(doc.sections().size(), 2u);
}

TEST(IniDocument, TypedValues) {
  IniDocument doc("[S]\nA=12\nB=$10\nC=abc\nD=0\nE=1.5\nF=\n");
  EXPECT_EQ(doc.readInteger("S", "A", -1), 12);
  EXPECT_EQ(doc.readInteger("S", "B", -1), 16);
  EXPECT_EQ(doc.readInteger("S", "C", -1), -1);
  EXPECT_FALSE(doc.readBool("S", "D", true));
  EXPECT_TRUE(doc.readBool("S", "C", true));  // not a number: the default
  EXPECT_EQ(doc.readFloat("S", "E", 0), 1.5);
  EXPECT_EQ(doc.readInteger("S", "F", 9), 9);
}

TEST(IniDocument, WritesInOrderWithCrLfAndAnEmptyLineAfterEachSection) {
  IniDocument doc;
  doc.writeString("Canvas", "Width", "8.5");
  doc.writeInteger("0", "Kind", 2);
  doc.writeBool("Canvas", "Grid", true);
  doc.writeString("Canvas", "width", "9");
  doc.writeString("0", "Text", "two\r\nlines");
  EXPECT_EQ(doc.text(), "[Canvas]\r\nWidth=9\r\nGrid=1\r\n\r\n[0]\r\nKind=2\r\nText=two  lines\r\n\r\n");
  doc.deleteKey("canvas", "GRID");
  doc.eraseSection("0");
  EXPECT_EQ(doc.text(), "[Canvas]\r\nWidth=9\r\n\r\n");
  EXPECT_EQ(IniDocument(doc.text()).text(), doc.text());
}

TEST(IniFile, MissingFileReadsDefaultsAndFirstWriteCreatesIt) {
  qx::test::TempDir dir;
  IniFile ini(dir / "UserP.ini");
  EXPECT_EQ(ini.readString("MANAGER", "Barcode-Use", "0"), "0");
  EXPECT_FALSE(std::filesystem::exists(ini.path()));
  ini.writeString("MANAGER", "Barcode-Use", "1");
  ini.writeString("MANAGER", "Name", "Caf\xC3\xA9");
  EXPECT_TRUE(ini.readBool("manager", "barcode-use", false));
  // Stored as code page 1252 for Windows readers; read back as UTF-8.
  EXPECT_EQ(qx::test::readFile(ini.path()), "[MANAGER]\r\nBarcode-Use=1\r\nName=Caf\xE9\r\n\r\n");
  EXPECT_EQ(ini.readString("MANAGER", "Name", ""), "Caf\xC3\xA9");
  // Text code page 1252 cannot hold keeps UTF-8.
  ini.writeString("MANAGER", "Name", "\xE4\xB8\xAD");
  EXPECT_EQ(ini.readString("MANAGER", "Name", ""), "\xE4\xB8\xAD");
}

TEST(IniFile, WriteToAnUnwritablePlaceRaises) {
  qx::test::TempDir dir;
  IniFile ini(dir / "missing-folder" / "x.ini");
  EXPECT_THROW(ini.writeString("A", "B", "C"), PathError);
}
