// The Global Print Screen's model over the sample claim: available items, the print
// list and its rules, the options panel, templates and the event order of a print run.
#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "gprint_fixture.h"
#include "qx/base/format.h"
#include "qx/base/ini.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/components.h"
#include "qx/db/settings.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/paradox/dump.h"
#include "qx/report/canvas.h"
#include "qx/report/page.h"
#include "qx/report/query.h"

namespace {

using namespace qx::app;
using namespace qx::claimrun;
using namespace qx::app::testing;
using qx::base::MsgResult;
using qx::base::ScriptedUi;

// A print form that writes down every call; its body fills `pages` pages.
struct Log {
  std::vector<std::string> lines;
  std::string joined() const {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
};

class RecordingForm : public TForm_VKRPrint {
 public:
  RecordingForm(Log& log, std::string name, int pages) : log_(log), name_(std::move(name)), pages_(pages) {}
  void SaveOptions(qx::paradox::Field& field) override {
    qx::base::IniDocument ini;
    ini.writeString("VKRPrint", "Option", option);
    WriteStoredOptions(field, ini);
  }
  void LoadOptions(qx::paradox::Field& field) override {
    option = ReadStoredOptions(field).readString("VKRPrint", "Option", "default");
  }
  void BeginPrint() override { log_.lines.push_back("begin " + name_); }
  void EndPrint() override { log_.lines.push_back("end " + name_); }
  void NewPage(qx::report::Canvas&) override { log_.lines.push_back("newpage " + name_ + " " + page()); }
  void PrintHeader(qx::report::Canvas& r) override {
    log_.lines.push_back("header " + name_ + " " + page());
    r.printXY(1, 0.5, "Header " + name_);
  }
  void PrintFooter(qx::report::Canvas& r) override {
    log_.lines.push_back("footer " + name_ + " " + page());
    r.printXY(1, 10.5, "Page: " + page());
  }
  void PrintBody(qx::report::Canvas& r) override {
    log_.lines.push_back("body " + name_);
    for (int i = 1; i <= pages_; ++i) {
      if (i > 1) r.newPage();
      r.printXY(1, 2, name_ + " body " + std::to_string(i));
    }
  }
  std::string option = "default";

 private:
  std::string page() const { return std::to_string(PageNumber); }
  Log& log_;
  std::string name_;
  int pages_;
};

// Makes recording forms for every kind; a source's text decides nothing, so forms are
// named by kind and row id.
PrintFormFactory recordingFactory(Log& log, std::map<int, int> pagesByKind = {}) {
  PrintFormFactory f;
  f.create = [&log, pagesByKind](const TSourceIdent* s, qx::db::ClaimSession*) -> std::unique_ptr<TForm_VKRPrint> {
    if (!s) return nullptr;
    const auto it = pagesByKind.find(s->Kind);
    auto form = std::make_unique<RecordingForm>(log, std::to_string(s->Kind) + ":" + std::to_string(s->ID),
                                                it == pagesByKind.end() ? 1 : it->second);
    form->ItemID = s->ID;
    form->PrintKind = s->Kind;
    return form;
  };
  f.built = [](int) { return true; };
  return f;
}

// The factory f, but kind's form is a Form named name, logging nowhere.
template <class Form>
PrintFormFactory replacingForm(PrintFormFactory f, int kind, const char* name) {
  auto inner = f.create;
  f.create = [inner, kind, name](const TSourceIdent* s, qx::db::ClaimSession* session) -> std::unique_ptr<TForm_VKRPrint> {
    static Log sink;
    if (s && s->Kind == kind) return std::make_unique<Form>(sink, name, 1);
    return inner(s, session);
  };
  return f;
}

// A form whose body fails as a damaged phone book makes it fail.
struct FailingBody : RecordingForm {
  using RecordingForm::RecordingForm;
  void PrintBody(qx::report::Canvas&) override { throw std::runtime_error("Invalid Phone Book Field - Agent"); }
};

std::string dumpSources(const GPrintScreen& s) {
  std::ostringstream out;
  for (int top : s.sourceChildren(-1)) {
    const auto& n = s.sources()[static_cast<std::size_t>(top)];
    out << n.text << (n.ident ? " [" + std::to_string(n.ident->Kind) + "]" : std::string(" {group}")) << "\n";
    for (int c : s.sourceChildren(top)) out << "  " << s.sources()[static_cast<std::size_t>(c)].text << "\n";
  }
  return out.str();
}

std::vector<std::string> listTexts(const GPrintScreen& s) {
  std::vector<std::string> out;
  for (const auto& e : s.printList()) out.push_back(e.text);
  return out;
}

ScriptedUi& scripted() { return dynamic_cast<ScriptedUi&>(qx::base::ui()); }

class GPrintModelTest : public SampleClaimSuite {
 protected:
  std::unique_ptr<GPrintScreen> screen(PrintFormFactory factory) {
    auto s = std::make_unique<GPrintScreen>(run_->outline(), rig.rs, std::move(factory));
    s->FormShow();
    return s;
  }
  int source(GPrintScreen& s, std::string_view text) {
    const int i = s.findSource(text);
    EXPECT_GE(i, 0) << text;
    return i;
  }

  ScreenRig rig;
  Log log;
};

TEST_F(GPrintModelTest, AvailableItemsFollowTheClaimInTheFixedOrder) {
  auto s = screen(recordingFactory(log));
  const std::string dump = dumpSources(*s);
  // Claim-wide items first and last, groups of the claim's rows in between.
  const std::vector<std::string> order = {"Statement Of Loss [14]", "Building Estimate [7]",
                                          "Contents Estimate [8]", "APS Estimate [9]",
                                          "ALE Estimates [10]", "SF Valuations {group}", "Reports {group}",
                                          "Forms {group}", "Diagrams {group}",
                                          "Photo Sheets [4]", "Scanned Document [17]",
                                          "NoteBooks {group}", "Loss Control Sheet [3]",
                                          "Activity Log Summary [12]", "Invoice [13]"};
  std::size_t at = 0;
  for (const auto& line : order) {
    const std::size_t found = dump.find(line + "\n", at);
    ASSERT_NE(found, std::string::npos) << line << " after " << at << " in\n" << dump;
    at = found + line.size();
  }
  // Groups are expanded, their rows carry their row ids, estimates the first estimate.
  const int books = source(*s, "NoteBooks");
  EXPECT_TRUE(s->sources()[static_cast<std::size_t>(books)].expanded);
  ASSERT_FALSE(s->sourceChildren(books).empty());
  for (int c : s->sourceChildren(books)) EXPECT_GE(s->sources()[static_cast<std::size_t>(c)].ident->ID, 0);
  EXPECT_EQ(s->sources()[static_cast<std::size_t>(source(*s, "Building Estimate"))].ident->ID,
            s->firstRowOf(kPrintBuildingEstimate));
  EXPECT_GT(s->firstRowOf(kPrintBuildingEstimate), 0);
  EXPECT_EQ(s->sourceSelected(), 0);
}

TEST_F(GPrintModelTest, OnlyKindsWithAPrintFormAreOffered) {
  PrintFormFactory f = recordingFactory(log);
  f.built = [](int kind) { return kind == kPrintNotebook || kind == kPrintLossControl; };
  auto s = screen(f);
  const std::string dump = dumpSources(*s);
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "NoteBooks {group}");
  EXPECT_NE(dump.find("\nLoss Control Sheet [3]\n"), std::string::npos);
  EXPECT_EQ(s->sourceChildren(-1).size(), 2u) << dump;
}

// The kind table and the outline name the claim's components by the same tags: each
// kind listed by an outline group finds that group (and lists the group's own table),
// an estimate kind lists the first row of an estimate group, and every group the
// outline builds is printed by exactly one kind (the photos by the claim file its
// group lists).
TEST(PrintKindTable, EveryKindHasItsOutlineGroupAndEveryGroupItsKind) {
  const std::vector<PrintKindRow>& kinds = PrintKindTable();
  const auto& groups = ClaimComponents();
  const auto sameFile = [](std::string_view a, std::string_view b) {
    return !a.empty() && qx::base::UpperCase(a) == qx::base::UpperCase(b);
  };
  for (const PrintKindRow& row : kinds) {
    if (row.outlineTag == 0) continue;
    const auto group =
        std::find_if(groups.begin(), groups.end(), [&](const ClaimComponent& c) { return c.tag == row.outlineTag; });
    ASSERT_NE(group, groups.end()) << row.caption;
    EXPECT_TRUE(group->enabled) << row.caption;
    if (!row.rowsTable.empty()) EXPECT_TRUE(sameFile(row.rowsTable, group->tableFile)) << row.caption;
    EXPECT_EQ(row.shape == KindShape::FirstRow, qx::db::IsEstimateComponent(row.outlineTag)) << row.caption;
  }
  for (const ClaimComponent& group : groups) {
    const auto printedBy = std::count_if(kinds.begin(), kinds.end(), [&](const PrintKindRow& row) {
      return row.outlineTag == group.tag || (row.outlineTag == 0 && sameFile(row.claimFile, group.tableFile));
    });
    EXPECT_EQ(printedBy, 1) << group.caption;
  }
}

TEST_F(GPrintModelTest, AddingGroupsItemsAndTwiceGivesIndependentEntries) {
  auto s = screen(recordingFactory(log));
  EXPECT_FALSE(s->excludeEnabled());
  const int diagrams = source(*s, "Diagrams");
  const auto children = s->sourceChildren(diagrams);
  ASSERT_GE(children.size(), 2u);
  s->AddToPrintList(diagrams, -1);
  ASSERT_EQ(s->printList().size(), children.size());
  for (std::size_t i = 0; i < children.size(); ++i)
    EXPECT_EQ(s->printList()[i].text, s->sources()[static_cast<std::size_t>(children[i])].text);
  EXPECT_EQ(s->selected(), static_cast<int>(children.size()) - 1);  // the last one added
  EXPECT_TRUE(s->excludeEnabled());

  const int loss = source(*s, "Loss Control Sheet");
  s->AddToPrintList(loss, 0);
  s->AddToPrintList(loss, -1);
  ASSERT_EQ(s->printList().front().text, "Loss Control Sheet");
  ASSERT_EQ(s->printList().back().text, "Loss Control Sheet");
  EXPECT_NE(s->printList().front().form.get(), s->printList().back().form.get());
  EXPECT_EQ(s->selected(), static_cast<int>(s->printList().size()) - 1);
  // Their options live apart.
  static_cast<RecordingForm*>(s->printList().front().form.get())->option = "changed";
  EXPECT_EQ(static_cast<RecordingForm*>(s->printList().back().form.get())->option, "default");
}

TEST_F(GPrintModelTest, IncludeMovesTheSelectionOnwardAndPastTheGroupAtItsEnd) {
  auto s = screen(recordingFactory(log));
  const int books = source(*s, "NoteBooks");
  const int lastBook = s->sourceChildren(books).back();
  s->selectSource(lastBook);
  s->IncludeBtnClick();
  EXPECT_EQ(s->sourceSelected(), source(*s, "Loss Control Sheet"));
  s->IncludeBtnClick();
  EXPECT_EQ(s->sourceSelected(), source(*s, "Activity Log Summary"));
  EXPECT_EQ(listTexts(*s).back(), "Loss Control Sheet");
  // The last top item stays selected.
  s->selectSource(source(*s, "Invoice"));
  s->IncludeBtnClick();
  EXPECT_EQ(s->sourceSelected(), source(*s, "Invoice"));
}

TEST_F(GPrintModelTest, RemovingAsksOnlyFromThePopUpAndTheDrop) {
  auto s = screen(recordingFactory(log));
  for (const char* t : {"Statement Of Loss", "Loss Control Sheet", "Activity Log Summary", "Invoice"})
    s->AddToPrintList(source(*s, t), -1);

  // The button asks nothing and selects the previous entry.
  s->selectEntry(2);
  s->ExcludeBtnClick();
  EXPECT_EQ(listTexts(*s), (std::vector<std::string>{"Statement Of Loss", "Loss Control Sheet", "Invoice"}));
  EXPECT_EQ(s->selected(), 1);
  EXPECT_EQ(s->shownForm(), s->printList()[1].form.get());
  EXPECT_TRUE(scripted().events().empty());

  // The pop-up asks; No keeps the entry.
  s->selectEntry(2);
  scripted().answer(MsgResult::No);
  s->RemovePrintItem1Click();
  ASSERT_EQ(scripted().texts().back(), "Remove Invoice from Print List");
  EXPECT_EQ(s->printList().size(), 3u);
  // Dropping on the available items asks too; Yes removes and selects the first entry.
  scripted().answer(MsgResult::Yes);
  s->DropOnSource(2);
  EXPECT_EQ(listTexts(*s), (std::vector<std::string>{"Statement Of Loss", "Loss Control Sheet"}));
  EXPECT_EQ(s->selected(), 0);
  EXPECT_EQ(s->labelGen(), "Generating Statement Of Loss");

  s->ExcludeBtnClick();
  s->ExcludeBtnClick();
  EXPECT_TRUE(s->printList().empty());
  EXPECT_FALSE(s->excludeEnabled());
  EXPECT_EQ(s->shownForm(), nullptr);
  EXPECT_EQ(s->labelGen(), "Generating...");
}

TEST_F(GPrintModelTest, DragRulesAndReordering) {
  struct Case {
    GPrintTree target, from;
    bool accepted;
  };
  for (const Case& c : {Case{GPrintTree::Dest, GPrintTree::Source, true}, Case{GPrintTree::Dest, GPrintTree::Dest, true},
                        Case{GPrintTree::Source, GPrintTree::Dest, true},
                        Case{GPrintTree::Source, GPrintTree::Source, false}})
    EXPECT_EQ(GPrintScreen::DragOver(c.target, c.from), c.accepted);

  auto s = screen(recordingFactory(log));
  for (const char* t : {"Statement Of Loss", "Loss Control Sheet", "Invoice"}) s->AddToPrintList(source(*s, t), -1);
  // An available item dropped on an entry goes before it; on no entry, at the end.
  s->DropOnDest(GPrintTree::Source, source(*s, "Activity Log Summary"), 1);
  EXPECT_EQ(listTexts(*s), (std::vector<std::string>{"Statement Of Loss", "Activity Log Summary",
                                                    "Loss Control Sheet", "Invoice"}));
  // An entry dropped on another moves before it.
  s->DropOnDest(GPrintTree::Dest, 3, 0);
  EXPECT_EQ(listTexts(*s), (std::vector<std::string>{"Invoice", "Statement Of Loss", "Activity Log Summary",
                                                    "Loss Control Sheet"}));
  s->DropOnDest(GPrintTree::Dest, 0, 2);
  EXPECT_EQ(listTexts(*s), (std::vector<std::string>{"Statement Of Loss", "Invoice", "Activity Log Summary",
                                                    "Loss Control Sheet"}));

  s->selectEntry(1);
  s->MoveUpClick();
  EXPECT_EQ(listTexts(*s)[0], "Invoice");
  EXPECT_EQ(s->selected(), 0);
  s->MoveUpClick();  // at the top: nothing
  EXPECT_EQ(listTexts(*s)[0], "Invoice");
  s->MoveDownClick();
  EXPECT_EQ(listTexts(*s)[1], "Invoice");
  EXPECT_EQ(s->selected(), 1);
  s->selectEntry(3);
  s->MoveDownClick();  // at the bottom: nothing
  EXPECT_EQ(listTexts(*s)[3], "Loss Control Sheet");
}

TEST_F(GPrintModelTest, MouseUpHidesTheGeneratingPanelAndSelects) {
  auto s = screen(recordingFactory(log));
  s->AddToPrintList(source(*s, "Invoice"), -1);
  s->TreeMouseUp(GPrintTree::Dest, -1);
  EXPECT_EQ(s->selected(), -1);
  EXPECT_EQ(s->shownForm(), nullptr);
  s->TreeMouseUp(GPrintTree::Dest, 0);
  EXPECT_EQ(s->shownForm(), s->printList()[0].form.get());
  EXPECT_EQ(s->labelGen(), "Generating Invoice");
}

TEST_F(GPrintModelTest, PrintRunCallsEachFormInOrderAndCountsItsPages) {
  auto s = screen(recordingFactory(log, {{kPrintStatementOfLoss, 2}, {kPrintInvoice, 3}}));
  for (const char* t : {"Statement Of Loss", "Loss Control Sheet", "Invoice"}) s->AddToPrintList(source(*s, t), -1);
  for (int round = 0; round < 2; ++round) {  // a second run counts from 1 again
    log.lines.clear();
    s->BitBtn_PrintClick();
    EXPECT_EQ(log.joined(),
              "begin 14:-1\n"
              "newpage 14:-1 1\nheader 14:-1 1\nbody 14:-1\nfooter 14:-1 1\n"
              "newpage 14:-1 2\nheader 14:-1 2\nfooter 14:-1 2\n"
              "end 14:-1\nbegin 3:-1\nnewpage 3:-1 1\nheader 3:-1 1\nbody 3:-1\nfooter 3:-1 1\n"
              "end 3:-1\nbegin 13:-1\nnewpage 13:-1 1\nheader 13:-1 1\nbody 13:-1\nfooter 13:-1 1\n"
              "newpage 13:-1 2\nheader 13:-1 2\nfooter 13:-1 2\n"
              "newpage 13:-1 3\nheader 13:-1 3\nfooter 13:-1 3\n"
              "end 13:-1\n");
  }
  ASSERT_EQ(rig.previewed.size(), 2u);
  const auto& pages = rig.previewed.back();
  ASSERT_EQ(pages.pageCount(), 6u);
  EXPECT_EQ(s->selected(), 0);
  EXPECT_FALSE(s->generatingVisible());
}

TEST_F(GPrintModelTest, EmptyListSaysNothingToPrint) {
  auto s = screen(recordingFactory(log));
  s->BitBtn_PrintClick();
  EXPECT_EQ(scripted().texts(), std::vector<std::string>{"Nothing to print"});
  EXPECT_TRUE(rig.previewed.empty());
}

TEST_F(GPrintModelTest, CancelledSetUpStillEndsTheFirstItem) {
  auto s = screen(recordingFactory(log));
  s->AddToPrintList(source(*s, "Invoice"), -1);
  s->AddToPrintList(source(*s, "Loss Control Sheet"), -1);
  rig.rs.SetupDialog = [](SetupModel&) { return false; };
  s->BitBtn_PrintClick();
  EXPECT_EQ(log.joined(), "begin 13:-1\nend 13:-1\n");
}

TEST_F(GPrintModelTest, AFailingEntryGivesWayToItsLineAndTheRestPrints) {
  PrintFormFactory f = replacingForm<FailingBody>(recordingFactory(log), kPrintLossControl, "failing");
  auto s = screen(f);
  s->AddToPrintList(source(*s, "Loss Control Sheet"), -1);
  s->AddToPrintList(source(*s, "Invoice"), -1);
  s->BitBtn_PrintClick();
  // One box, after the job, names the failed entry.
  ASSERT_EQ(scripted().events().size(), 1u);
  EXPECT_EQ(scripted().events()[0].kind, qx::base::MsgKind::Warning);
  EXPECT_EQ(scripted().texts(),
            std::vector<std::string>{"One entry could not be printed; a line in the output stands in for it:\r\n"
                                     "Loss Control Sheet cannot be printed: Invalid Phone Book Field - Agent"});
  ASSERT_EQ(rig.previewed.size(), 1u);
  const auto& pages = rig.previewed.back();
  ASSERT_EQ(pages.pageCount(), 2u);
  EXPECT_EQ(qx::report::pageText(pages, 0), "Loss Control Sheet cannot be printed: Invalid Phone Book Field - Agent");
  EXPECT_NE(qx::report::pageText(pages, 1).find("13:-1 body 1"), std::string::npos);
  EXPECT_EQ(log.joined(), "begin 13:-1\nnewpage 13:-1 1\nheader 13:-1 1\nbody 13:-1\nfooter 13:-1 1\nend 13:-1\n");
  EXPECT_FALSE(s->generatingVisible());
}

// The PDF cannot be written: the job ends with that box alone; the entry that failed
// before is not told as though a line in an output stood in for it.
TEST_F(GPrintModelTest, AnOutputThatCannotBeWrittenIsToldAloneAndNoEntryAsPrinted) {
  PrintFormFactory f = replacingForm<FailingBody>(recordingFactory(log), kPrintLossControl, "failing");
  auto s = screen(f);
  s->AddToPrintList(source(*s, "Loss Control Sheet"), -1);
  s->AddToPrintList(source(*s, "Invoice"), -1);
  const fs::path pdf = rig.dir.path() / "no such folder" / "job.pdf";
  rig.pdfTo(pdf);
  s->BitBtn_PrintClick();
  ASSERT_EQ(scripted().events().size(), 1u) << ::testing::PrintToString(scripted().texts());
  EXPECT_EQ(scripted().events()[0].kind, qx::base::MsgKind::Error);
  EXPECT_EQ(scripted().texts()[0].rfind("The report could not be written to ", 0), 0u) << scripted().texts()[0];
  EXPECT_TRUE(rig.rs.OutputFailed);
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_FALSE(s->generatingVisible());
}

// A picture that cannot be decoded when the PDF is made shows its corner marks; its entry
// is named with the page, and still counts as printed.
TEST_F(GPrintModelTest, APictureThatCannotBeDrawnIntoTheOutputNamesItsEntry) {
  struct Undecodable : qx::report::ImageSource {
    int width() const override { return 40; }
    int height() const override { return 30; }
    std::uint64_t key() const override { return 7; }
    bool equals(const qx::report::ImageSource& other) const override { return &other == this; }
    QImage decode() const override {
      failure_ = "Corrupt JPEG data: bad Huffman code";
      return {};
    }
    std::string failure() const override { return failure_; }
    mutable std::string failure_;
  };
  struct WithPicture : RecordingForm {
    using RecordingForm::RecordingForm;
    void PrintBody(qx::report::Canvas& r) override {
      r.printXY(1, 2, "invoice body");
      r.newPage();
      r.stretchDraw(1, 3, 3, 4.5, r.addImage(std::make_shared<Undecodable>()));
    }
  };
  PrintFormFactory f = replacingForm<WithPicture>(recordingFactory(log, {{kPrintInvoice, 2}}), kPrintInvoice, "invoice");
  auto s = screen(f);
  s->AddToPrintList(source(*s, "Loss Control Sheet"), -1);
  s->AddToPrintList(source(*s, "Invoice"), -1);
  const fs::path pdf = rig.dir.path() / "job.pdf";
  rig.pdfTo(pdf);
  s->BitBtn_PrintClick();
  EXPECT_TRUE(fs::exists(pdf));
  EXPECT_FALSE(rig.rs.OutputFailed);
  EXPECT_EQ(scripted().texts(),
            std::vector<std::string>{"A picture could not be drawn; corner marks stand in its place, and its entry is "
                                     "printed:\r\n"
                                     "Invoice: a picture on page 3 could not be drawn: Corrupt JPEG data: bad Huffman "
                                     "code"});
  EXPECT_EQ(scripted().events()[0].kind, qx::base::MsgKind::Warning);
  EXPECT_TRUE(s->printRun().Failures.empty());
  ASSERT_EQ(s->printRun().PicturesNotDrawn.size(), 1u);
  EXPECT_EQ(s->printRun().PicturesNotDrawn[0].index, 1);
  EXPECT_TRUE(s->printRun().PicturesNotDrawn[0].pictureLost);
  EXPECT_EQ(s->printRun().EntryOfPage(0), 0);
  EXPECT_EQ(s->printRun().EntryOfPage(2), 1);
}

TEST_F(GPrintModelTest, AFailureOfTheJobItselfStillEndsItWithItsBox) {
  struct FailingEnd : RecordingForm {
    using RecordingForm::RecordingForm;
    void EndPrint() override { throw std::runtime_error("The table could not be closed"); }
  };
  PrintFormFactory f = replacingForm<FailingEnd>(recordingFactory(log), kPrintLossControl, "failing");
  auto s = screen(f);
  s->AddToPrintList(source(*s, "Loss Control Sheet"), -1);
  s->AddToPrintList(source(*s, "Invoice"), -1);
  s->BitBtn_PrintClick();
  // The box names the entry that stopped the job and says that nothing went out.
  EXPECT_EQ(scripted().texts(),
            std::vector<std::string>{"Printing stopped at \"Loss Control Sheet\" (entry 1 of 2); nothing was "
                                     "printed or written.\r\nThe table could not be closed"});
  EXPECT_TRUE(rig.previewed.empty());
  EXPECT_FALSE(s->generatingVisible());
}

TEST_F(GPrintModelTest, ItemsWhoseDataCannotBeReadAreLeftOutWithTheirErrorShownOnce) {
  PrintFormFactory f = recordingFactory(log);
  auto inner = f.create;
  int failingNotebook = -1;
  f.create = [inner, &failingNotebook](const TSourceIdent* s,
                                       qx::db::ClaimSession* session) -> std::unique_ptr<TForm_VKRPrint> {
    if (s && s->Kind == kPrintNotebook && s->ID == failingNotebook) throw std::runtime_error("Invalid outline index");
    // A guarded operation that has shown its own box already.
    if (s && s->Kind == kPrintInvoice) qx::paradox::abortSilently();
    return inner(s, session);
  };
  auto s = screen(f);
  const int books = source(*s, "NoteBooks");
  const auto notebooks = s->sourceChildren(books);
  ASSERT_EQ(notebooks.size(), 2u);
  const SourceNode& first = s->sources()[static_cast<std::size_t>(notebooks[0])];
  const SourceNode& second = s->sources()[static_cast<std::size_t>(notebooks[1])];
  failingNotebook = first.ident->ID;

  // The failing item of a group is left out; the rest of the group still comes.
  s->AddToPrintList(books, -1);
  EXPECT_EQ(listTexts(*s), std::vector<std::string>{second.text});
  EXPECT_EQ(scripted().texts(),
            std::vector<std::string>{"\"" + first.text + "\" is left out: it could not be read.\r\nInvalid outline index"});
  // A silent abort adds no box of its own.
  s->AddToPrintList(source(*s, "Invoice"), -1);
  EXPECT_EQ(listTexts(*s), std::vector<std::string>{second.text});
  EXPECT_EQ(scripted().texts().size(), 1u);

  // A recalled template leaves the failing item out the same way.
  failingNotebook = -1;
  s->selectEntry(0);
  s->ExcludeBtnClick();
  s->AddToPrintList(books, -1);
  scripted().answerInput(std::string("Both notebooks"));
  s->BitBtn_NewClick();
  scripted().clear();
  failingNotebook = second.ident->ID;
  s->BitBtn_RecallClick();
  EXPECT_EQ(listTexts(*s), std::vector<std::string>{first.text});
  EXPECT_EQ(scripted().texts(),
            std::vector<std::string>{"\"" + second.text + "\" is left out: it could not be read.\r\nInvalid outline index"});
  EXPECT_EQ(s->recallFailures(), std::vector<std::string>{second.text});
}

// A template entry whose rows cannot be read when it is recalled fails alone: the
// entries after it still come, and it is named among the recall's failures.
TEST_F(GPrintModelTest, ATemplateEntryWhoseTableCannotBeReadFailsAloneOnRecall) {
  auto s = screen(recordingFactory(log));
  const int books = source(*s, "NoteBooks");
  std::vector<std::string> notebooks;
  for (int n : s->sourceChildren(books)) notebooks.push_back(s->sources()[static_cast<std::size_t>(n)].text);
  ASSERT_EQ(notebooks.size(), 2u);
  s->AddToPrintList(books, -1);
  s->AddToPrintList(source(*s, "Loss Control Sheet"), -1);
  scripted().answerInput(std::string("Notebooks and sheet"));
  s->BitBtn_NewClick();
  scripted().clear();

  const fs::path table = qx::base::findCaseInsensitive(workFolder(), "Books.DB");
  const std::string saved = qx::test::readFile(table);
  qx::test::writeFile(table, std::string(4096, '\x7f'));
  s->BitBtn_RecallClick();
  qx::test::writeFile(table, saved);
  EXPECT_EQ(listTexts(*s), std::vector<std::string>{"Loss Control Sheet"});
  EXPECT_EQ(s->recallFailures(), notebooks);
  EXPECT_FALSE(scripted().texts().empty());  // each failure's error was shown
  // Recalled again with the table whole, the template is all there.
  scripted().clear();
  s->BitBtn_RecallClick();
  EXPECT_EQ(listTexts(*s).size(), 3u);
  EXPECT_TRUE(s->recallFailures().empty());
}

TEST_F(GPrintModelTest, AGroupWhoseTableCannotBeReadIsLeftOutAndTheRestListed) {
  const fs::path books = qx::base::findCaseInsensitive(workFolder(), "Books.DB");
  const std::string saved = qx::test::readFile(books);
  qx::test::writeFile(books, std::string(4096, '\x7f'));
  std::unique_ptr<GPrintScreen> s;
  std::string dump;
  try {
    s = screen(recordingFactory(log));
    dump = dumpSources(*s);
  } catch (...) {
  }
  qx::test::writeFile(books, saved);
  EXPECT_EQ(dump.find("NoteBooks"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Diagrams {group}"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Invoice [13]"), std::string::npos) << dump;
  // The guarded open's own box, no other.
  EXPECT_EQ(scripted().events().size(), 1u) << ::testing::PrintToString(scripted().texts());
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->templateTable().active());
}

TEST_F(GPrintModelTest, CleanFileNamePart) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"AB/ 12.5", "AB_12_5"},
      {"O'Brien, John Q.", "O_Brien_John_Q_"},
      {"Smith & Sons", "Smith_AND_Sons"},
      {"_lead", "lead"},
      {"a<>:|b", "a_b"},
      {"x     y", "x__y"},  // two passes of "__" to "_" collapse runs of up to four only
  };
  for (const auto& c : cases) EXPECT_EQ(CleanFileNamePart(c.in), c.out) << c.in;
}

TEST_F(GPrintModelTest, OutputFileNameIsProposedOnlyWithAutoCreate) {
  auto s = screen(recordingFactory(log));
  s->AddToPrintList(source(*s, "Invoice"), -1);
  qx::base::IniFile defaults(rig.rs.DefaultsPath);

  qx::db::WriteUserString(run_->session(), "AutoCreateFN", "FALSE");
  defaults.writeString("MANAGER", "PrintDefault_OutFileName", "stale");
  s->BitBtn_PrintClick();
  EXPECT_EQ(defaults.readString("MANAGER", "PrintDefault_OutFileName", "x"), "");

  qx::db::WriteUserString(run_->session(), "AutoCreateFN", "TRUE");
  const QDateTime before = QDateTime::currentDateTime();
  s->BitBtn_PrintClick();
  const QDateTime after = QDateTime::currentDateTime();
  qx::db::WriteUserString(run_->session(), "AutoCreateFN", "FALSE");
  const std::string name = defaults.readString("MANAGER", "PrintDefault_OutFileName", "");
  // The sample claim "Osterhout - Wind/Hail", insured Martin J. Osterhout, and the time
  // of the run ("J." ends in "_", then the separator).
  std::vector<std::string> expected;
  for (QDateTime t = before; t.toSecsSinceEpoch() <= after.toSecsSinceEpoch(); t = t.addSecs(1))
    expected.push_back("Osterhout_Wind_Hail_Osterhout_Martin_J__" + t.toString("yyyyMMdd_HHmmss").toStdString());
  EXPECT_NE(std::find(expected.begin(), expected.end(), name), expected.end()) << name;
}

TEST_F(GPrintModelTest, TemplatesStoreRecallReplaceAndDelete) {
  auto s = screen(recordingFactory(log));
  const int books = source(*s, "NoteBooks");
  const std::string firstBook = s->sources()[static_cast<std::size_t>(s->sourceChildren(books).front())].text;
  for (int n : {source(*s, "Loss Control Sheet"), s->sourceChildren(books).front(), source(*s, "Scanned Document"),
                source(*s, "Photo Sheets")})
    s->AddToPrintList(n, -1);
  static_cast<RecordingForm*>(s->printList()[0].form.get())->option = "stored";

  // An empty name asks again; the template is made and its entries stored in list order.
  scripted().answerInput(std::string()).answerInput(std::string("Weekly"));
  s->BitBtn_NewClick();
  EXPECT_EQ(s->templateNames(), std::vector<std::string>{"Weekly"});
  {
    qx::paradox::Table pgti;
    pgti.setDatabaseName("QXNCLAIMSDB");
    pgti.setTableName("PGTI.db");
    pgti.open();
    ASSERT_EQ(pgti.recordCount(), 4);
    pgti.first();
    EXPECT_EQ(pgti.fieldByName("Description").asString(), "Loss Control Sheet");
    EXPECT_EQ(pgti.fieldByName("PrtType").asInteger(), kPrintLossControl);
  }

  // Recall rebuilds the list: the scanned document is dropped, options come back.
  s->ExcludeBtnClick();
  s->BitBtn_RecallClick();
  EXPECT_EQ(listTexts(*s), (std::vector<std::string>{"Loss Control Sheet", firstBook, "Photo Sheets"}));
  EXPECT_EQ(static_cast<RecordingForm*>(s->printList()[0].form.get())->option, "stored");
  // An option changed after the recall is what is stored.
  static_cast<RecordingForm*>(s->printList()[0].form.get())->option = "changed";
  scripted().answer(MsgResult::Yes);
  s->BitBtn_StoreClick();
  s->BitBtn_RecallClick();
  EXPECT_EQ(static_cast<RecordingForm*>(s->printList()[0].form.get())->option, "changed");
  EXPECT_EQ(s->printList()[1].form->ItemID,
            s->sources()[static_cast<std::size_t>(s->sourceChildren(books).front())].ident->ID);
  EXPECT_EQ(s->selected(), 0);

  // New under the same name in other letter case, confirmed: one template, named as
  // typed, a new key, and only the new entries.
  const std::string oldId = s->templateTable().fieldByName("PGTID").asString();
  s->ExcludeBtnClick();
  scripted().answerInput(std::string("WEEKLY")).answer(MsgResult::OK);
  s->BitBtn_NewClick();
  EXPECT_EQ(s->templateNames(), std::vector<std::string>{"WEEKLY"});
  EXPECT_NE(s->templateTable().fieldByName("PGTID").asString(), oldId);
  {
    qx::paradox::Table pgti;
    pgti.setDatabaseName("QXNCLAIMSDB");
    pgti.setTableName("PGTI.db");
    pgti.open();
    // Nothing of the replaced template is left; the scanned document the list never
    // takes was kept with the list.
    EXPECT_EQ(pgti.recordCount(), 3);
  }

  // Store asks before replacing; Delete asks and takes the entries along.
  s->AddToPrintList(source(*s, "Invoice"), -1);
  scripted().answer(MsgResult::No);
  s->BitBtn_StoreClick();
  scripted().answer(MsgResult::Yes);
  s->BitBtn_StoreClick();
  EXPECT_NE(scripted().texts().back().find("This will overwrite the existing template: WEEKLY"), std::string::npos);
  s->BitBtn_RecallClick();
  EXPECT_EQ(listTexts(*s).back(), "Invoice");
  scripted().answer(MsgResult::Yes);
  s->BitBtn_DeleteClick();
  EXPECT_TRUE(s->templateNames().empty());
  qx::paradox::Table pgti;
  pgti.setDatabaseName("QXNCLAIMSDB");
  pgti.setTableName("PGTI.db");
  pgti.open();
  EXPECT_EQ(pgti.recordCount(), 0);
  // Without templates recall and delete do nothing; store shows an empty name and writes
  // nothing.
  scripted().answer(MsgResult::Yes);
  s->BitBtn_StoreClick();
  EXPECT_EQ(scripted().texts().back(), "This will overwrite the existing template: \r\nDo you want to overwrite it?");
  pgti.refresh();
  EXPECT_EQ(pgti.recordCount(), 0);
}

TEST_F(GPrintModelTest, RecallBindsTheFirstRowOfAGivenDescriptionAndDropsUnknownRows) {
  auto s = screen(recordingFactory(log));
  // A template made by hand: a notebook of another claim, a form kind without rows here.
  qx::paradox::Table pgt;
  pgt.setDatabaseName("QXNCLAIMSDB");
  pgt.setTableName("PGT.db");
  pgt.open();
  pgt.append();
  pgt.fieldByName("Description").setAsString("Other");
  pgt.post();
  const int id = pgt.fieldByName("PGTID").asInteger();
  pgt.close();
  qx::paradox::Table pgti;
  pgti.setDatabaseName("QXNCLAIMSDB");
  pgti.setTableName("PGTI.db");
  pgti.open();
  struct Row {
    const char* text;
    int kind;
  };
  for (const Row& r : {Row{"Not a notebook of this claim", kPrintNotebook}, Row{"Loss Control Sheet", kPrintLossControl},
                       Row{"Nothing", 15}, Row{"Scanned Document", kPrintScannedDocument}}) {
    pgti.append();
    pgti.fieldByName("PGTID").setAsInteger(id);
    pgti.fieldByName("Description").setAsString(r.text);
    pgti.fieldByName("PrtType").setAsInteger(r.kind);
    pgti.post();
  }
  pgti.close();
  s->templateTable().refresh();
  s->selectTemplate(0);
  s->AddToPrintList(source(*s, "Invoice"), -1);
  s->BitBtn_RecallClick();
  EXPECT_EQ(listTexts(*s), std::vector<std::string>{"Loss Control Sheet"});
}

TEST_F(GPrintModelTest, RecallAndStoreKeepEveryEntryOfTheTemplateByteForByte) {
  // Every kind is offered, but only the notebook and the loss control sheet have print
  // forms: forms without options of their own store back exactly what they recalled.
  PrintFormFactory factory;
  factory.create = [](const TSourceIdent* source, qx::db::ClaimSession* session) -> std::unique_ptr<TForm_VKRPrint> {
    if (!source || (source->Kind != kPrintNotebook && source->Kind != kPrintLossControl)) return nullptr;
    return CreatePrintItemForm(source, session);
  };
  factory.built = [](int) { return true; };
  auto s = screen(factory);
  scripted().answerInput(std::string("Every kind"));
  s->BitBtn_NewClick();
  const int id = s->templateTable().fieldByName("PGTID").asInteger();

  // One entry per item of the claim, then kinds the list never takes; options of every
  // shape (none, empty, ini text with bytes outside UTF-8).
  qx::paradox::Table pgti;
  pgti.setDatabaseName("QXNCLAIMSDB");
  pgti.setTableName("PGTI.db");
  pgti.open();
  int n = 0;
  const auto add = [&](const std::string& text, int kind) {
    pgti.append();
    pgti.fieldByName("PGTID").setAsInteger(id);
    pgti.fieldByName("Description").setAsString(text);
    pgti.fieldByName("PrtType").setAsInteger(kind);
    if (n % 3 == 1) {
      const std::string ini = "[EstPrint]\r\nRGFormat=2\r\nEGMT=caf\xe9 " + std::to_string(n) + "\r\n";
      pgti.fieldByName("StoredOptions").setAsBytes(std::vector<std::uint8_t>(ini.begin(), ini.end()));
    }
    pgti.post();
    ++n;
  };
  std::set<int> kinds;
  for (const SourceNode& node : s->sources())
    if (node.ident && (kinds.insert(node.ident->Kind).second || node.ident->Kind == kPrintNotebook))
      add(node.text, node.ident->Kind);
  for (int kind : {static_cast<int>(kPrintScannedDocument), 15, 0}) add("Kind " + std::to_string(kind), kind);
  pgti.close();
  ASSERT_GE(kinds.size(), 8u);

  std::ostringstream before, after;
  qx::paradox::dumpTable(dataFolder() / "PGTI.db", before);
  s->BitBtn_RecallClick();
  ASSERT_FALSE(s->printList().empty());
  scripted().answer(MsgResult::Yes);
  s->BitBtn_StoreClick();
  qx::paradox::dumpTable(dataFolder() / "PGTI.db", after);
  EXPECT_EQ(after.str(), before.str());

  // Entries kept aside keep their places among the list's own when the list changes.
  const auto descriptions = [&] {
    std::vector<std::string> out;
    pgti.open();
    for (pgti.first(); !pgti.eof(); pgti.next()) out.push_back(pgti.fieldByName("Description").asString());
    pgti.close();
    return out;
  };
  std::vector<std::string> expected = descriptions();
  const std::string firstShown = listTexts(*s).front();
  expected.insert(std::find(expected.begin(), expected.end(), firstShown), "Loss Control Sheet");
  s->AddToPrintList(source(*s, "Loss Control Sheet"), 0);
  scripted().answer(MsgResult::Yes);
  s->BitBtn_StoreClick();
  EXPECT_EQ(descriptions(), expected);
  // Removing an entry leaves what followed it in place.
  const std::string lastShown = listTexts(*s).back();
  s->selectEntry(static_cast<int>(s->printList().size()) - 1);
  s->ExcludeBtnClick();
  expected.erase(std::find(expected.rbegin(), expected.rend(), lastShown).base() - 1);
  scripted().answer(MsgResult::Yes);
  s->BitBtn_StoreClick();
  EXPECT_EQ(descriptions(), expected);
}

// A kind the screen has never heard of, added only as rows of a factory's table: the
// screen lists it where its row stands and brings it back from a template; a screen
// whose factory lacks the rows keeps its entries aside.
TEST_F(GPrintModelTest, AKindAddedOnlyToTheFactoryTableIsListedAndRecalled) {
  constexpr int kSummary = 90, kBooksAgain = 91;
  const PrintFormMaker recording = [](const TSourceIdent&, qx::db::ClaimSession*) -> std::unique_ptr<TForm_VKRPrint> {
    static Log sink;
    return std::make_unique<RecordingForm>(sink, "added", 1);
  };
  std::vector<PrintKindRow> kinds = PrintKindTable();
  PrintKindRow summary;
  summary.kind = kSummary;
  summary.caption = "Claim Summary";
  summary.form = recording;
  kinds.insert(kinds.begin() + 1, summary);
  PrintKindRow books;
  books.kind = kBooksAgain;
  books.caption = "Books Again";
  books.outlineTag = 11;  // the notebooks' component
  books.shape = KindShape::Group;
  books.rowsTable = "Books.DB";
  books.form = recording;
  kinds.push_back(books);

  std::string templateId;
  std::vector<int> bookIds;
  {
    auto s = screen(PrintFormFactory::Over(kinds));
    const std::string dump = dumpSources(*s);
    EXPECT_EQ(dump.rfind("Statement Of Loss [14]\nClaim Summary [90]\nBuilding Estimate [7]\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("Invoice [13]\nBooks Again {group}\n  Inspection Notes\n  Insured's Statement\n"),
              std::string::npos)
        << dump;
    const int again = source(*s, "Books Again");
    for (int c : s->sourceChildren(again)) bookIds.push_back(s->sources()[static_cast<std::size_t>(c)].ident->ID);
    std::vector<int> notebookIds;
    for (int c : s->sourceChildren(source(*s, "NoteBooks")))
      notebookIds.push_back(s->sources()[static_cast<std::size_t>(c)].ident->ID);
    EXPECT_EQ(bookIds, notebookIds);

    s->AddToPrintList(source(*s, "Claim Summary"), -1);
    s->AddToPrintList(again, -1);
    s->AddToPrintList(source(*s, "Loss Control Sheet"), -1);
    static_cast<RecordingForm*>(s->printList()[0].form.get())->option = "stored";
    scripted().answerInput(std::string("Added kinds"));
    s->BitBtn_NewClick();
    scripted().clear();
    templateId = s->templateTable().fieldByName("PGTID").asString();
    {
      // A book this claim lacks is dropped on recall.
      qx::paradox::Table pgti;
      pgti.setDatabaseName("QXNCLAIMSDB");
      pgti.setTableName("PGTI.db");
      pgti.open();
      pgti.append();
      pgti.fieldByName("PGTID").setAsString(templateId);
      pgti.fieldByName("Description").setAsString("Not a book of this claim");
      pgti.fieldByName("PrtType").setAsInteger(kBooksAgain);
      pgti.post();
    }

    s->ExcludeBtnClick();
    s->BitBtn_RecallClick();
    EXPECT_EQ(listTexts(*s), (std::vector<std::string>{"Claim Summary", "Inspection Notes", "Insured's Statement",
                                                      "Loss Control Sheet"}));
    ASSERT_EQ(s->printList().size(), 4u);
    EXPECT_EQ(s->printList()[0].form->PrintKind, kSummary);
    EXPECT_EQ(s->printList()[0].form->ItemID, -1);
    EXPECT_EQ(static_cast<RecordingForm*>(s->printList()[0].form.get())->option, "stored");
    EXPECT_EQ(s->printList()[1].form->PrintKind, kBooksAgain);
    EXPECT_EQ((std::vector<int>{s->printList()[1].form->ItemID, s->printList()[2].form->ItemID}), bookIds);
    EXPECT_TRUE(scripted().events().empty()) << ::testing::PrintToString(scripted().texts());
  }

  // Without the rows the kinds are not listed, and their entries stay in the template.
  auto plain = screen(PrintFormFactory{});
  EXPECT_EQ(plain->findSource("Claim Summary"), -1);
  EXPECT_EQ(plain->findSource("Books Again"), -1);
  plain->BitBtn_RecallClick();
  EXPECT_EQ(listTexts(*plain), std::vector<std::string>{"Loss Control Sheet"});
  scripted().answer(MsgResult::Yes);
  plain->BitBtn_StoreClick();
  qx::paradox::Table pgti;
  pgti.setDatabaseName("QXNCLAIMSDB");
  pgti.setTableName("PGTI.db");
  pgti.open();
  std::vector<std::string> stored;
  for (pgti.first(); !pgti.eof(); pgti.next()) stored.push_back(pgti.fieldByName("Description").asString());
  EXPECT_EQ(stored, (std::vector<std::string>{"Claim Summary", "Inspection Notes", "Insured's Statement",
                                             "Loss Control Sheet", "Not a book of this claim"}));
}

}  // namespace
