// The enclosure outline over crafted component tables: estimate kinds, page items,
// chains of earlier versions (also ones that loop), rows without an id, missing tables.
#include <gtest/gtest.h>

#include "qx/claimrun/outline.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/paradox_builder.h"
#include "qx/db/maketable.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/writer.h"
#include "qx/test/support.h"

namespace {

using namespace qx::claimrun;
namespace fs = std::filesystem;

// Builds small estimate tables in temporary folders, has ProcessDatabase turn them into outline
// nodes, and compares the result as plain text. writeEstimates puts the crafted rows on disk;
// groupItems then hangs the named table on a group node, runs ProcessDatabase on that node and
// flattens what appeared below it into indented lines. Tests that need rows must therefore write
// the table before they ask for the items. The unreadable-table test also records the message
// shown, and the last test drives the tree directly without a table.
struct EstimateRow {
  int id, type, parent;
  const char* description;
};

// An estimate table with the fields a current claim carries (ParentID among them).
void writeEstimates(const fs::path& folder, const std::vector<EstimateRow>& rows) {
  qx::db::ParadoxTableFileBuilder builder;
  // MakeEmptyTable's layout comes first and ParentID is added to the finished file, so both must
  // be done before the table below is opened and its fields are looked up by name.
  qx::db::MakeEmptyTable(folder, "ESTIMATE", true, builder);
  qx::paradox::TableWriter::open(folder / "ESTIMATE.DB")->addFields({{"ParentID", qx::paradox::FieldType::Long, 0}});
  qx::paradox::Table t;
  t.setDatabaseName(folder.string());
  t.setTableName("ESTIMATE.DB");
  t.open();
  for (const auto& r : rows) {
    t.append();
    t.fieldByName("UniqueTransaction").setAsInteger(r.id);
    t.fieldByName("EstimateType").setAsInteger(r.type);
    t.fieldByName("ParentID").setAsInteger(r.parent);
    t.fieldByName("Description").setAsString(r.description);
    t.post();
  }
}

// The items under one component group for tag, as "text [code]" lines with indents.
std::string groupItems(const fs::path& folder, const char* file, int tag) {
  ClaimOutlineTree outline;
  const int root = outline.add(0, "Claim Enclosures");
  const int group = outline.add(root, "GROUP");
  auto table = std::make_unique<qx::paradox::Table>();
  table->setDatabaseName(folder.string());
  table->setTableName(file);
  // The outline item takes ownership of the table, which is still unopened and carries just its
  // folder and file name.
  outline.item(group).table = std::move(table);
  outline.item(group).tag = tag;
  ProcessDatabase(outline, group);
  std::string out;
  // Items are numbered from 1 in display order. The root is 1 and the group, added last, is 2, so
  // whatever ProcessDatabase adds starts at 3.
  for (int i = group + 1; i <= outline.itemCount(); ++i) {
    const auto& n = outline.item(i);
    EXPECT_EQ(outline.item(n.parent).level, n.level - 1);
    // Direct items of the group are at level 3 and get no indent; a page item below an estimate is
    // at level 4 and gets one space.
    out += std::string(static_cast<std::size_t>(n.level - 3), ' ') + n.text + " [" + std::to_string(n.code()) + "]\n";
  }
  // Releases what the items hold while the outline still exists; the block count check in the
  // first test depends on it.
  ClearClaimOutline(outline);
  return out;
}

// The tag selects rows by EstimateType, and the number in brackets is the row's id for an
// estimate. Tag 2 finds three rows, but those with ids 0 and -3 are left out, so just "Dwelling
// [1]" remains. Type 9 gets inventory pages instead of the scope and total pages, and type 10 gets
// none.
TEST(ClaimOutline, EstimateGroupsTakeTheirKindWithPageItems) {
  qx::test::TempDir dir;
  writeEstimates(dir.path(), {{1, 2, 0, "Dwelling"},
                              {2, 8, 0, "Fence"},
                              {3, 9, 0, "Contents"},
                              {4, 10, 0, "Hotel"},
                              {5, 7, 0, "Odd kind"},
                              {0, 2, 0, "No id"},
                              {-3, 2, 0, "Negative id"}});
  // Taken before the groups are built, so that the comparison at the end shows a block one of them
  // kept.
  const std::size_t blocks = qx::db::TrackedBlockCount();
  struct Case {
    int tag;
    const char* items;
  };
  const Case cases[] = {
      {2, "Dwelling [1]\n Scope of Damage [2]\n Total Page [3]\n"},
      {8, "Fence [2]\n Scope of Damage [2]\n Total Page [3]\n"},
      {9, "Contents [3]\n Inventory of Items [2]\n Inventory Summary [3]\n"},
      {10, "Hotel [4]\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(groupItems(dir.path(), "estimate.db", c.tag), c.items) << c.tag;
  EXPECT_EQ(qx::db::TrackedBlockCount(), blocks);
}

// ParentID names the UniqueTransaction of the earlier version, and the chain goes on only through
// rows of type 1000. In the first case row 1 leads to 7, 7 to 8, and parent 0 ends it. Earlier
// versions stand beside the estimate, after its page items, and have no page items themselves. A
// parent of type 2 is listed once, as an estimate of its own.
TEST(ClaimOutline, EarlierVersionChains) {
  struct Case {
    const char* label;
    std::vector<EstimateRow> rows;
    const char* items;
  };
  const Case cases[] = {
      {"chain of two", {{1, 2, 7, "Now"}, {7, 1000, 8, "Second"}, {8, 1000, 0, "First"}},
       "Now [1]\n Scope of Damage [2]\n Total Page [3]\nSecond [7]\nFirst [8]\n"},
      {"missing row ends it", {{1, 2, 7, "Now"}, {7, 1000, 9, "Second"}},
       "Now [1]\n Scope of Damage [2]\n Total Page [3]\nSecond [7]\n"},
      {"only superseded rows count", {{1, 2, 3, "Now"}, {3, 2, 0, "Current too"}},
       "Now [1]\n Scope of Damage [2]\n Total Page [3]\nCurrent too [3]\n Scope of Damage [2]\n Total Page [3]\n"},
      {"loop of two stops", {{1, 2, 7, "Now"}, {7, 1000, 8, "A"}, {8, 1000, 7, "B"}},
       "Now [1]\n Scope of Damage [2]\n Total Page [3]\nA [7]\nB [8]\n"},
      {"row naming itself stops", {{1, 2, 7, "Now"}, {7, 1000, 7, "Self"}},
       "Now [1]\n Scope of Damage [2]\n Total Page [3]\nSelf [7]\n"},
      {"loop back to the estimate stops", {{1, 2, 7, "Now"}, {7, 1000, 1, "Back"}, {1000, 1000, 0, "Unused"}},
       "Now [1]\n Scope of Damage [2]\n Total Page [3]\nBack [7]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh folder for each case keeps the rows of one chain out of the next.
    qx::test::TempDir dir;
    writeEstimates(dir.path(), c.rows);
    EXPECT_EQ(groupItems(dir.path(), "estimate.db", 2), c.items);
  }
}

TEST(ClaimOutline, MissingTableGivesAnEmptyGroup) {
  qx::test::TempDir dir;
  EXPECT_EQ(groupItems(dir.path(), "books.db", 11), "");
}

TEST(ClaimOutline, UnreadableTableShowsTheGuardedBoxAndAbortsSilently) {
  qx::test::TempDir dir;
  // The file exists but its bytes are no table, which takes a different path from the missing file
  // above: an abort instead of an empty group.
  qx::test::writeFile(dir / "BOOKS.DB", std::string(3000, '\x7f'));
  qx::base::ScriptedUi ui;
  ui.install();
  try {
    groupItems(dir.path(), "books.db", 11);
    ADD_FAILURE() << "no abort";
  } catch (const qx::paradox::DatabaseError& e) {
    EXPECT_TRUE(e.silent());
  }
  // The box has been shown once by the time the silent exception arrives, so the two together mean
  // one message for the user.
  EXPECT_EQ(ui.events().size(), 1u);
}

TEST(ClaimOutline, TreeKeepsDisplayOrderWhenChildrenAreAddedLater) {
  // Item numbers are positions, not lasting handles. Here a, b and c get 1, 2 and 3; adding b1
  // below b gives it 3 and moves c to 4, so the variable c is out of date from then on.
  ClaimOutlineTree t;
  const int a = t.add(0, "a");
  const int b = t.add(a, "b");
  const int c = t.add(a, "c");
  t.add(b, "b1");  // goes between b and c
  EXPECT_EQ(t.itemCount(), 4);
  EXPECT_EQ(t.item(3).text, "b1");
  EXPECT_EQ(t.item(4).text, "c");
  EXPECT_EQ(t.item(4).parent, a);
  EXPECT_EQ(t.children(a), (std::vector<int>{2, 4}));
  EXPECT_EQ(t.firstChild(b), 3);
  // c + 1 is 4, the number c has after the insertion; 0 means that it has no children.
  EXPECT_EQ(t.firstChild(c + 1), 0);
  EXPECT_EQ(qx::db::GetChildCount(t, a), 2);
  EXPECT_THROW(t.item(5), std::out_of_range);
}

}  // namespace
