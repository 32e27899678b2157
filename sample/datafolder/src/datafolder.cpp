/*
 * Builds a complete data folder on disk and writes the ini file that points to one. MakeDataFolder
 * is the main path: it refuses an existing data folder, creates the claim templates and the
 * folder's own tables, then adds prices, the valuation year, help, print templates, the diagram
 * library and merge fields. Tables without a built-in definition are laid out here by hand and
 * written through TableWriter, while the others come from definition lists and a shared builder.
 * Tables have to be created before the step that fills them.
 */
#include "qx/sample/datafolder.h"

#include "disclaimer.h"

#include <cstdlib>
#include <string>

#include <stdexcept>

#include "qx/base/format.h"
#include "qx/base/ini.h"
#include "qx/base/paths.h"
#include "qx/base/sharedfolder.h"
#include "qx/db/paradox_builder.h"
#include "qx/db/maketable.h"
#include "qx/db/tabledefs.h"
#include "qx/estimate/sampleprices.h"
#include "qx/estimate/valuation_reference.h"
#include "qx/paradox/writer.h"

namespace qx::sample {

namespace fs = std::filesystem;
using qx::paradox::FieldType;
using qx::paradox::TableDefinition;
using qx::paradox::TableWriter;

void CreateScanDocTable(const fs::path& tablePath) {
  TableDefinition def;
  def.fields = {{"UniqueTransaction", FieldType::Long, 0},
                {"Description", FieldType::Alpha, 24},
                {"ImageData", FieldType::Binary, 0}};
  // The key is made of the leading fields, so UniqueTransaction has to stay first.
  def.keyFields = 1;
  TableWriter::create(tablePath, def, false);
}

void CreateSubEstimateTable(const fs::path& tablePath) {
  TableDefinition def;
  def.fields = {{"EstimateID", FieldType::Long, 0},
                {"SubEstimateType", FieldType::Long, 0},
                {"Description", FieldType::Alpha, 40}};
  for (const char* name : {"RCV", "Recoverable", "Nonrecoverable", "ACV"}) def.fields.push_back({name, FieldType::Money, 0});
  // The two loops join each group with each part, from "Mat_RCV" to "ST_ACV", which gives 40 money
  // fields. With the 7 before and the 4 after them, the table has 51 fields.
  for (const char* group : {"Mat_", "Lab_", "Equip_", "MCA_", "O_", "P_", "ADD_", "ADDT_", "ADDN_", "ST_"})
    for (const char* part : {"RCV", "REC", "NON", "ACV"})
      def.fields.push_back({std::string(group) + part, FieldType::Money, 0});
  for (const char* name : {"STAmount", "STRDep", "STNRDep", "STACV"}) def.fields.push_back({name, FieldType::Money, 0});
  TableWriter::create(tablePath, def, false);
}

namespace {

// The help topics of the screens: "screen" and its "HelpTopic".
void createHelpTable(const fs::path& folder) {
  TableDefinition def;
  def.fields = {{"screen", FieldType::Alpha, 40}, {"HelpTopic", FieldType::Long, 0}};
  def.keyFields = 1;
  TableWriter::create(folder / "qxnhelp.db", def, false);
}

// The print templates of the Global Print Screen: one "PGT.db" row per template (its
// key filled by the table), one "PGTI.db" row per stored print-list entry.
void createTemplateTablesIn(const fs::path& folder) {
  TableDefinition pgt;
  pgt.fields = {{"PGTID", FieldType::AutoInc, 0}, {"Description", FieldType::Alpha, 60}};
  pgt.keyFields = 1;
  pgt.indexes = {{"DescrIndex", {"Description"}, true, 0}};
  TableWriter::create(folder / "PGT.db", pgt, false);
  TableDefinition pgti;
  // PGTID is a plain number here, not a counter, because an entry repeats the key of its template
  // in PGT.db.
  pgti.fields = {{"PGTID", FieldType::Long, 0},
                 {"Description", FieldType::Alpha, 100},
                 {"PrtType", FieldType::Short, 0},
                 {"StoredOptions", FieldType::Binary, 0}};
  TableWriter::create(folder / "PGTI.db", pgti, false);
}

// The north arrow the diagram print shows beside a diagram's heading: a black arrow
// pointing up on white, as a 24-bit Windows bitmap.
std::string northArrowBitmap() {
  constexpr int w = 32, h = 48;
  // Bitmap rows are padded to a multiple of four bytes. At 32 pixels a row is 96 bytes and needs
  // no padding; 33 pixels would take 99 bytes and be padded to 100.
  constexpr int rowBytes = (w * 3 + 3) / 4 * 4;
  std::string bmp;
  // Bitmap numbers are stored low byte first, whatever the byte order of the machine.
  auto u16 = [&](std::uint16_t v) { bmp.push_back(char(v & 0xFF)), bmp.push_back(char(v >> 8)); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  bmp += "BM";
  // The pixels start at byte 54, after a 14-byte file header and a 40-byte info header. The file
  // size is 54 + 96 * 48 = 4662 bytes.
  u32(54 + rowBytes * h), u32(0), u32(54);
  // The positive height tells readers that the bottom row comes first, which the loop below has to
  // match. 2835 pixels per metre is about 72 per inch.
  u32(40), u32(w), u32(h), u16(1), u16(24), u32(0), u32(rowBytes * h), u32(2835), u32(2835), u32(0), u32(0);
  // Rows are stored bottom-up; y counts from the top.
  for (int row = h - 1; row >= 0; --row) {
    std::string line(rowBytes, '\0');
    for (int x = 0; x < w; ++x) {
      // The head widens by one pixel on each side per row: row 0 blackens columns 15 and 16, and
      // row 15 all 32. The shaft below it is 8 pixels wide and centred.
      const bool head = row < 16 && std::abs(2 * x + 1 - w) <= 2 * row + 1;
      const bool shaft = row >= 16 && x >= 12 && x < 20;
      const char v = head || shaft ? '\0' : '\xFF';
      line[x * 3] = line[x * 3 + 1] = line[x * 3 + 2] = v;
    }
    bmp += line;
  }
  return bmp;
}

}  // namespace

void CreateTemplateTables(const fs::path& folder) { createTemplateTablesIn(folder); }

void MakeDataFolder(const fs::path& folder) {
  // This check comes before anything is created, so a refused folder is left untouched.
  if (qx::base::fileExistsCI(qx::base::resolveUnder(folder, "EMPTY\\CLAIMS.DB")))
    throw std::runtime_error("\"" + folder.string() + "\" already holds a data folder");
  // The folder has to exist before SharedFolder is set up on it; that object then lives until the
  // function returns.
  fs::create_directories(folder);
  // A folder an administrator made for a group gives its group the rights to all of it.
  const qx::base::SharedFolder shared(folder);
  qx::db::ParadoxTableFileBuilder builder;

  const fs::path empty = folder / "EMPTY";
  qx::base::makeFolders(empty);
  for (const auto& def : qx::db::tableDefs(qx::db::DefNamespace::Claim))
    qx::db::MakeEmptyTable(empty, def.fileName, true, builder);
  CreateScanDocTable(empty / "SCNDOC.DB");
  CreateSubEstimateTable(empty / "SubEst.db");

  for (const auto& def : qx::db::tableDefs(qx::db::DefNamespace::DataFolder))
    qx::db::MakeMainTable(folder, def.fileName, true, builder);

  qx::estimate::FillSamplePriceDatabase(folder, builder);

  const fs::path year = folder / std::string(qx::estimate::kSampleValuationYear);
  qx::base::makeFolders(year);
  // Only the definitions named in this list become tables, and names are compared without regard
  // to case. The tables must exist before FillSampleValuationYear runs.
  const auto wanted = qx::estimate::sampleValuationYearTables();
  for (const auto& def : qx::estimate::valuationYearTableDefs())
    for (const auto& name : wanted)
      if (qx::base::SameText(name, def.fileName)) builder.createTable(def, year / def.fileName);
  qx::estimate::FillSampleValuationYear(year.string());
  detail::WriteValuationDisclaimer(folder);

  const fs::path help = folder / "Help";
  qx::base::makeFolders(help);
  createHelpTable(help);
  // StoreSampleTemplates writes into these tables, so they are created first.
  CreateTemplateTables(folder);
  StoreSampleTemplates(folder);
  CreateDiagramLibraryTables(folder);
  qx::base::writeFileAtomic(folder / "MTarrow.bmp", northArrowBitmap());
  FillSampleMergeCatalogue(folder);

  qx::base::IniDocument user;
  user.writeString("MANAGER", "Created", "qxdatafolder");
  qx::base::writeFileAtomic(folder / "UserP.ini", user.text());
}

void WritePrinterIni(const fs::path& iniPath, const fs::path& dataFolder) {
  qx::base::IniDocument ini;
  // The path is made absolute so that it doesn't depend on the directory a later program starts
  // in. Normalizing removes detours: "work/../data" ends as "data" under the current directory.
  ini.writeString("BDEAlias", "QXNCLAIMSDB", fs::absolute(dataFolder).lexically_normal().string());
  ini.writeBool("BDEAlias", "BRENMOOR", false);
  qx::base::writeFileAtomic(iniPath, ini.text());
}

}  // namespace qx::sample
