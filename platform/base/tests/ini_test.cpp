#include <gtest/gtest.h>

#include <sys/stat.h>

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

TEST(IniDocument, PrivateProfileValueRules) {
  struct Case {
    const char* raw;
    const char* value;
  } cases[] = {
      {"1 ", "1"},
      {" \t value\t ", "value"},
      {"\"quoted\"", "quoted"},
      {"'single'", "single"},
      {"  \" inner blanks stay \"  ", " inner blanks stay "},
      {"\"\"", ""},
      {"\"", "\""},                    // one quote alone is not a pair
      {"\"mixed'", "\"mixed'"},         // the quotes must match
      {"\"\"twice\"\"", "\"twice\""},  // one pair only
      {"\"a\" b\"", "a\" b"},          // first and last character decide
      {"x \"y\"", "x \"y\""},
      {"C:\\Data=1 ", "C:\\Data=1"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrivateProfileValue(c.raw), c.value) << c.raw;
    const IniDocument doc(std::string("[S]\r\nKey=") + c.raw + "\r\n", IniValues::PrivateProfile);
    EXPECT_EQ(doc.readString("S", "Key", "def"), c.value) << c.raw;
  }
}

TEST(IniFile, ValuesFollowThePrivateProfileRules) {
  qx::test::TempDir dir;
  const auto path = dir / "QXRCMD.ini";
  qx::test::writeFile(path, "[BDEAlias]\r\nQXNCLAIMSDB= \"/srv/claims data\" \r\nBRENMOOR = 1 \r\n"
                            "[S]\r\nBarcode-FieldName=1 \r\nName='x'\r\n");
  const IniFile ini(path);
  EXPECT_EQ(ini.readString("BDEAlias", "QXNCLAIMSDB", ""), "/srv/claims data");
  EXPECT_TRUE(ini.readBool("BDEAlias", "BRENMOOR", false));
  EXPECT_EQ(ini.readInteger("S", "Barcode-FieldName", 0), 1);
  EXPECT_EQ(ini.load().sectionValues("S"), (std::vector<std::string>{"Barcode-FieldName=1", "Name=x"}));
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

TEST(IniDocument, SectionsAreFoundByNameAfterErasingAndCopying) {
  IniDocument doc("[A]\r\nk=1\r\n[b]\r\nk=2\r\n[C]\r\nk=3\r\n[d]\r\nk=4\r\n");
  doc.eraseSection("B");
  doc.eraseSection("missing");
  IniDocument copy = doc;
  for (IniDocument* d : {&doc, &copy}) {
    d->writeString("c", "k", "30");
    d->writeString("D", "new", "x");
    EXPECT_FALSE(d->sectionExists("b"));
    EXPECT_EQ(d->readString("a", "K", ""), "1");
    EXPECT_EQ(d->text(), "[A]\r\nk=1\r\n\r\n[C]\r\nk=30\r\n\r\n[d]\r\nk=4\r\nnew=x\r\n\r\n");
  }
  doc.clear();
  EXPECT_FALSE(doc.sectionExists("A"));
  doc.writeString("a", "k", "5");
  EXPECT_EQ(doc.text(), "[a]\r\nk=5\r\n\r\n");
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

// A write of what the file already says leaves it as it is: its rights (read-only
// too), owner, bytes, even its line ends and its time; one that changes it keeps its
// rights, and one this account may not write fails and leaves it.  A key deleted from a
// missing file makes no file.
TEST(IniFile, AWriteThatChangesNothingLeavesTheFileAsItIs) {
  qx::test::TempDir dir;
  const std::filesystem::path file = dir / "UserP.ini";
  const std::string bytes = "[MANAGER]\nEst_Print_Shading=2\nFont=Arial\n";
  qx::test::writeFile(file, bytes);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  IniFile ini(file);
  ini.writeString("manager", "EST_PRINT_SHADING", "2");
  ini.writeInteger("MANAGER", "Est_Print_Shading", 2);
  ini.deleteKey("MANAGER", "Missing");
  ini.eraseSection("No Such Section");
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(qx::test::readFile(file), bytes);

  // Root may write any file; an account the file's bits govern may not.
  if (::geteuid() != 0) {
    EXPECT_THROW(ini.writeString("MANAGER", "Est_Print_Shading", "3"), PathError);
    EXPECT_EQ(qx::test::readFile(file), bytes);
  }
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ini.writeString("MANAGER", "Est_Print_Shading", "3");
  EXPECT_EQ(ini.readInteger("MANAGER", "Est_Print_Shading", 0), 3);
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);

  IniFile missing(dir / "none.ini");
  missing.deleteKey("MANAGER", "R-Memo");
  EXPECT_FALSE(std::filesystem::exists(missing.path()));
}
