/*
 * Creates the two empty tables of the diagram library, one for categories and one for the stored
 * diagrams. Both number their own rows through an auto-increment key, and a diagram row names its
 * category by number.
 */
#include "qx/sample/datafolder.h"

#include "qx/paradox/writer.h"

namespace qx::sample {

namespace fs = std::filesystem;
using qx::paradox::FieldType;
using qx::paradox::TableDefinition;
using qx::paradox::TableWriter;

void CreateDiagramLibraryTables(const fs::path& folder) {
  // The keys are filled by the tables: the library's insert statements leave them out.
  TableDefinition categories;
  categories.fields = {{"Unique", FieldType::AutoInc, 0},
                       {"Name", FieldType::Alpha, 40},
                       {"UserID", FieldType::Long, 0},
                       {"OrderNo", FieldType::Long, 0},
                       {"SystemCategory", FieldType::Short, 0}};
  // The key covers the first field only, so Unique must stay at the front of the list.
  categories.keyFields = 1;
  TableWriter::create(folder / "DiagLibCat.db", categories, false);

  TableDefinition items;
  items.fields = {{"Unique", FieldType::AutoInc, 0},
                  {"Name", FieldType::Alpha, 40},
                  {"Category", FieldType::Long, 0},
                  {"SystemDiagram", FieldType::Short, 0},
                  {"DiagramBlob", FieldType::Binary, 0},
                  {"Calc", FieldType::Memo, 1}};
  items.keyFields = 1;
  TableWriter::create(folder / "DiagLib.db", items, false);
}

}  // namespace qx::sample
