/*
 * Runs the filling of a form against in-memory tables, with a callback that stands in for the
 * source of the values. FillInForm asks the callback for each answer field of the form's computed
 * texts, joins the results into the Text field and stores the computed and lock bits beside it.
 * The tests check which answers survive, which rows are written at all, and that an error in the
 * callback or in a write leaves the rows as they were. Integer1 holds the computed bits and
 * Integer3 the lock bits, one for each of the first 32 answers.
 */
#include "qx/forms/fillin.h"

#include <gtest/gtest.h>

#include <map>

#include "form_tables.h"
#include "qx/base/ui.h"
#include "qx/forms/drawing.h"
#include "qx/forms/interpreter.h"
#include "qx/report/canvas.h"
#include "qx/report/query.h"
#include "qx/paradox/dberror.h"

namespace qx::forms {
namespace {

using qx::base::ScriptedUi;
using qx::paradox::Scalar;
using testing::FormTables;

// A callback answering the names of a map; others it leaves alone. It marks what it
// computes in the computed bits, the way the claim's value callback does.
struct MapCallback {
  MapCallback() = default;
  MapCallback(std::map<std::string, std::string> v) : values(std::move(v)) {}
  std::map<std::string, std::string> values;
  std::vector<std::string> titles;
  void operator()(const std::string& name, const std::string& title, int index, SubfieldFont&,
                  std::array<double, 3>&, std::array<bool, 3>&, std::array<std::int32_t, 3>& integers, bool& changed,
                  std::optional<std::string>& pValue, std::string& sValue) {
    // Recorded before anything else, so titles has an entry for each call, including those that
    // give no value.
    titles.push_back(title);
    // The third integer holds the locks. A locked answer is left alone here, and since changed
    // stays false the stored text is kept.
    if (AnswerBit(integers[2], index)) return;
    const auto it = values.find(name);
    if (it == values.end()) return;
    changed = true;
    // A value of several lines goes out through the optional text and a value of one line through
    // the plain string, so both ways of returning are used.
    if (it->second.find('\n') != std::string::npos) pValue = it->second;
    else sValue = it->second;
    // The first integer holds the computed bits, and index is the position of the field in its
    // prompt.
    SetAnswerBit(integers[0], index, true);
  }
};

class FillIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.install();
    db_.add("FORM.DB", {{"UniqueTransaction", 1}, {"Description", "Proof of Loss"}, {"LockForm", false}});
    db_.pageAndMargins();
  }
  void computed(int item, const std::string& prompt, const std::string& text, int locks = 0) {
    db_.item({{"ItemIndex", item}, {"ItemName", "F" + std::to_string(item)}, {"ParentIndex", 2}, {"ItemType", 5},
              {"Prompt", prompt}, {"Text", text}, {"Integer3", locks}, {"X2", 2}, {"Y2", 1}});
  }
  std::string field(int item, const char* name) {
    auto t = db_.open("FORMITEM.DB");
    EXPECT_TRUE(t->findKey({Scalar::ofNumber(1), Scalar::ofNumber(item)}));
    return t->fieldByName(name).asString();
  }
  void fill(MapCallback& cb, bool keepLocks = true, int form = 1) {
    // std::ref keeps the call on the test's own object. Passing it by value would store a copy,
    // and the recorded titles would be lost.
    FillInForm(FormTables::kFolder, form, keepLocks, std::ref(cb));
  }

  ScriptedUi ui_;
  FormTables db_;
};

TEST_F(FillIn, KeepsWhatTheCallbackDoesNotComputeAndDropsSurplusAnswers) {
  // Three answers for two fields: the third is dropped. Y is field 1, so its computed bit gives
  // Integer1 the value 2.
  computed(3, "GET('X') + GET('Y')", "A\\\r\nB\\\r\nC\\\r\n");
  computed(4, "GET('X') + GET('Y') + GETMONEY('Z')", "only\\");  // fewer answers than fields
  MapCallback cb{{{"Y", "computed"}}};
  fill(cb);
  EXPECT_EQ(field(3, "Text"), "A\\\r\ncomputed\\\r\n");
  EXPECT_EQ(field(3, "Integer1"), "2");
  // Fields without a stored or computed answer still get an empty one with its terminator, which
  // keeps the positions in line with the prompt.
  EXPECT_EQ(field(4, "Text"), "only\\\r\ncomputed\\\r\n\\\r\n");
  // The form's title reached the callback.
  ASSERT_FALSE(cb.titles.empty());
  EXPECT_EQ(cb.titles[0], "Proof of Loss");
}

TEST_F(FillIn, LockedAnswersKeepTheirValueOnlyWithKeepLocks) {
  // A lock value of 1 is bit 0, the answer for X. The second run starts from what the first one
  // stored and clears that bit, so X is computed again.
  computed(3, "GET('X') + GET('Y')", "typed\\\r\nold\\\r\n", 1);
  MapCallback cb{{{"X", "x"}, {"Y", "y"}}};
  fill(cb);
  EXPECT_EQ(field(3, "Text"), "typed\\\r\ny\\\r\n");
  EXPECT_EQ(field(3, "Integer3"), "1");
  fill(cb, false);
  EXPECT_EQ(field(3, "Text"), "x\\\r\ny\\\r\n");
  EXPECT_EQ(field(3, "Integer3"), "0");
}

TEST_F(FillIn, RowsTheCallbackLeavesAloneAreNotWritten) {
  computed(3, "GET('X')", "keep\\\r\n");
  db_.item({{"ItemIndex", 4}, {"ParentIndex", 2}, {"ItemType", 4}, {"Text", "fixed"}});
  const int before = db_.items->writes();
  MapCallback nothing;
  fill(nothing);
  EXPECT_EQ(db_.items->writes(), before);
  // Without KeepLocks a computed text without answer fields loses its locks; one with
  // answer fields whose text and font come out as they were is not written again, and
  // other rows stay.
  computed(5, "'no answers'", "", 7);
  // Read after row 5 was added, so that only the writes of the filling itself are counted.
  const int added = db_.items->writes();
  fill(nothing, false);
  EXPECT_EQ(db_.items->writes(), added + 1);
  EXPECT_EQ(field(5, "Integer3"), "0");
  EXPECT_EQ(field(3, "Text"), "keep\\\r\n");
  EXPECT_EQ(field(4, "Text"), "fixed");
}

TEST_F(FillIn, ABackslashInAValueNeverShiftsLaterAnswers) {
  computed(3, "GET('PATH') + ' | ' + GET('NEXT')", "");
  MapCallback cb{{{"PATH", "C:\\CLAIMS\\A"}, {"NEXT", "second"}}};
  fill(cb);
  const std::string text = field(3, "Text");
  // The backslash ends an answer, so those inside a value are stored as forward slashes. Left as
  // they were, they would break the path into extra answers and move "second" to a later position.
  EXPECT_EQ(text, "C:/CLAIMS/A\\\r\nsecond\\\r\n");
  std::string answer;
  TInterpreter2::GetAnswer(answer, 1, text);
  EXPECT_EQ(answer, "second");
  EXPECT_EQ(StoredAnswer("a\\b"), "a/b");
  // And it prints so.
  auto items = db_.open("FORMITEM.DB");
  std::unique_ptr<TDrawRoot> root;
  LoadFormTree(root, *items, 1);
  qx::report::PageList pages;
  qx::report::Canvas canvas(pages);
  canvas.beginJob();
  root->Print({&canvas});
  canvas.endJob();
  EXPECT_TRUE(qx::report::findText(pages, 0, "C:/CLAIMS/A | second"));
}

TEST_F(FillIn, AnswersFrom32OnAreFilledAndNeverMarkedOrLocked) {
  std::string prompt;
  // Builds 34 fields joined by plus signs, two more than a 32-bit word has bits for.
  for (int i = 0; i < 34; ++i) prompt += (i ? " + GET('A" : "GET('A") + std::to_string(i) + "')";
  // Every lock bit set: answers 0 to 31 stay, answers 32 and 33 have no lock.
  computed(3, prompt, "", -1);
  MapCallback cb;
  for (int i = 0; i < 34; ++i) cb.values["A" + std::to_string(i)] = "v" + std::to_string(i);
  fill(cb);
  const std::string text = field(3, "Text");
  std::string answer;
  TInterpreter2::GetAnswer(answer, 31, text);
  // Answer 31 is the last one with a lock. It was empty and locked, so it stays empty although the
  // callback knows a value for it.
  EXPECT_EQ(answer, "");
  TInterpreter2::GetAnswer(answer, 32, text);
  EXPECT_EQ(answer, "v32");
  TInterpreter2::GetAnswer(answer, 33, text);
  EXPECT_EQ(answer, "v33");
  EXPECT_EQ(field(3, "Integer3"), "-1");
  // The bit helpers ignore positions without a bit.
  std::int32_t word = 0;
  SetAnswerBit(word, 33, true);
  SetAnswerBit(word, -1, true);
  EXPECT_EQ(word, 0);
  EXPECT_FALSE(AnswerBit(-1, 33));
  // Bit 31 is the sign bit of the word, so it needs its own check next to the positions that are
  // ignored.
  SetAnswerBit(word, 31, true);
  EXPECT_TRUE(AnswerBit(word, 31));
  EXPECT_FALSE(AnswerBit(word, 1));
}

TEST_F(FillIn, AFormMissingFromTheFormTableHasAnEmptyTitle) {
  db_.add("FORM.DB", {{"UniqueTransaction", 9}, {"Description", "Other Form"}, {"LockForm", true}});
  db_.pageAndMargins(5);
  // The item belongs to form 5, which has no row in the form table. Its field is still filled,
  // with one call and an empty title.
  db_.add("FORMITEM.DB", {{"Index", 5}, {"ItemIndex", 3}, {"ParentIndex", 2}, {"ItemType", 5}, {"Prompt", "GET('X')"}});
  MapCallback cb;
  fill(cb, true, 5);
  ASSERT_EQ(cb.titles.size(), 1u);
  EXPECT_EQ(cb.titles[0], "");
  auto forms = db_.open("FORM.DB");
  // Leaves the table on the row of form 9. The failed lookup must not pick up the title or the
  // lock of the row the table happens to stand on.
  forms->last();
  const FormHeader header = LookupFormHeader(*forms, 5);
  EXPECT_FALSE(header.found);
  EXPECT_EQ(header.title, "");
  EXPECT_FALSE(header.locked);
  const FormHeader other = LookupFormHeader(*forms, 9);
  EXPECT_TRUE(other.found);
  EXPECT_EQ(other.title, "Other Form");
  EXPECT_TRUE(other.locked);
}

TEST_F(FillIn, AFailingCallbackChangesNothing) {
  // This row comes before the failing one and does get a new value. It stays unwritten because all
  // values are worked out before the first row is stored.
  computed(3, "GET('X')", "one\\\r\n");
  computed(4, "GET('BAD')", "two\\\r\n");
  const int before = db_.items->writes();
  TSubfieldValueProc cb = [](const std::string& name, const std::string&, int, SubfieldFont&, std::array<double, 3>&,
                             std::array<bool, 3>&, std::array<std::int32_t, 3>&, bool& changed,
                             std::optional<std::string>&, std::string& sValue) {
    if (name == "BAD") throw std::runtime_error("Invalid Phone Book Field - Contractor");
    changed = true;
    sValue = "new";
  };
  EXPECT_THROW(FillInForm(FormTables::kFolder, 1, true, cb), std::runtime_error);
  EXPECT_EQ(db_.items->writes(), before);
  EXPECT_EQ(field(3, "Text"), "one\\\r\n");
}

// A store whose update number *budget (from 0) fails once, as a row another user
// holds would.
class FailingStore : public qx::paradox::testing::ProxyStore {
 public:
  FailingStore(std::shared_ptr<qx::paradox::MemoryStore> s, int* budget) : ProxyStore(std::move(s)), budget_(budget) {}
  void update(qx::paradox::RecordId id, std::vector<qx::paradox::Value>& v) override {
    // Counts down on each update and throws when it finds 0. With a budget of 2, two updates pass,
    // the third fails and leaves -1, and from then on everything passes, so the rows can be put
    // back.
    if (*budget_ >= 0 && (*budget_)-- == 0) throw qx::paradox::DatabaseError("Record locked by another user");
    ProxyStore::update(id, v);
  }

 private:
  int* budget_;
};

TEST_F(FillIn, AFailedWritePutsBackTheRowsAlreadyWritten) {
  computed(3, "GET('X')", "one\\\r\n");
  computed(4, "GET('X')", "two\\\r\n");
  computed(5, "GET('X')", "three\\\r\n");
  int budget = -1;
  const auto previous = qx::paradox::storeFactory();
  qx::paradox::setStoreFactory([&](const std::filesystem::path& p) -> std::unique_ptr<qx::paradox::TableStore> {
    // Only the item table gets the failing store, laid over the same data that field() reads
    // later; other tables come from the previous factory.
    if (p.filename() == "FORMITEM.DB") return std::make_unique<FailingStore>(db_.items, &budget);
    return previous(p);
  });
  budget = 2;  // the third row's write fails
  MapCallback cb{{{"X", "new"}}};
  EXPECT_THROW(fill(cb), qx::paradox::DatabaseError);
  budget = -1;
  // The factory is global and refers to local variables, so it must be replaced before the test
  // ends and before field() opens the table again.
  qx::paradox::setStoreFactory(previous);
  EXPECT_EQ(field(3, "Text"), "one\\\r\n");
  EXPECT_EQ(field(4, "Text"), "two\\\r\n");
  EXPECT_EQ(field(5, "Text"), "three\\\r\n");
  // The computed bits are put back along with the text: the field was blank before the run and is
  // blank again.
  EXPECT_EQ(field(3, "Integer1"), "");
  // The failed post showed its box.
  ASSERT_FALSE(ui_.events().empty());
  EXPECT_NE(ui_.events().back().text.find("Record locked by another user"), std::string::npos);
}

}  // namespace
}  // namespace qx::forms
