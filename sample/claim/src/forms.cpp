/*
 * Fills the form tables of a claim folder: a FORM.DB row for each form, then the FORMITEM.DB rows
 * that lay the forms out, and last the mark on the estimates that the forms draw on. A builder
 * made for one form writes its page and margin box first and numbers the items, so later items can
 * name an earlier one as their parent. Three forms are laid out by hand with stored answers; the
 * rest share one layout of labels and empty answers. The builders write through one shared Rows
 * object, which is flushed after the last form.
 */
#include "forms.h"

#include <string>

#include "qx/paradox/writer.h"

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "rows.h"

namespace qx::sample::detail {

namespace fs = std::filesystem;

namespace {

// Stored answers: each ended by a backslash, a carriage return and a line feed.
std::string answers(std::initializer_list<std::string> values) {
  // The last value gets the ending too, so {"06/14/2024", "4:40 PM"} gives two ended answers, and
  // {""} gives one empty answer rather than no text at all. A line break inside a value has no
  // backslash before it, which sets it apart from the end of an answer.
  std::string text;
  for (const auto& v : values) text += v + "\\\r\n";
  return text;
}

// Writes the item rows of one form instance in ItemIndex order. Every form starts with
// its page (item 1) and its margin box (item 2, inside the page); coordinates are
// inches relative to the parent's top-left corner.
class FormBuilder {
 public:
  // These are the numbers the constructor's two item() calls receive, because next_ starts at 1.
  // An item added before them would shift both and put later items under the wrong parent.
  static constexpr int kPage = 1, kMargins = 2;

  // The page takes parent 0, a number no item has. The margin box leaves 7.5 by 10 inches for the
  // items inside it, which is why full-width items end at 7.5.
  FormBuilder(Rows& rows, int form) : rows_(rows), form_(form) {
    item(0, 0, "Page", 0, 0, 8.5, 11);
    item(kPage, 1, "Margins", 0.5, 0.5, 8.0, 10.5);
  }

  // A fixed text. Justify: 0 centre, 1 left, 2 right, 3 block.
  FormBuilder& text(int parent, const std::string& name, double x1, double y1, double x2, double y2,
                    const std::string& text, int justify = 1, double size = 10, bool bold = false) {
    // item() has already put default size, weight and justification on the new row. The setters
    // after it replace those defaults, so they must follow it and come before another row is
    // added.
    last_ = item(parent, 4, name, x1, y1, x2, y2);
    rows_.num("FontSize", size).flag("Bold", bold).num("Justify", justify).text("Text", text);
    return *this;
  }
  // A computed text: its template and the answers the last fill-in stored.
  FormBuilder& computed(int parent, const std::string& name, double x1, double y1, double x2, double y2,
                        const std::string& prompt, const std::string& stored, int justify = 1, double size = 10) {
    // The stored text needs one answer for each GET or GETMONEY in the prompt, in the order the
    // prompt asks for them. The integer and logical marks start out cleared; locked() and
    // readOnly() change them afterwards on the same row.
    last_ = item(parent, 5, name, x1, y1, x2, y2);
    rows_.num("FontSize", size).num("Justify", justify).text("Prompt", prompt).text("Text", stored)
        .num("Integer1", 1).num("Integer2", 0).num("Integer3", 0).flag("Logical1", false).flag("Logical2", false)
        .flag("Logical3", false).num("Real1", 0).num("Real2", 0).num("Real3", 0);
    return *this;
  }
  // Adds a box that can serve as a parent. Callers read its number with last() right away, before
  // another item replaces it.
  FormBuilder& field(int parent, const std::string& name, double x1, double y1, double x2, double y2) {
    last_ = item(parent, 2, name, x1, y1, x2, y2);
    return *this;
  }
  FormBuilder& line(int parent, const std::string& name, double x1, double y1, double x2, double y2) {
    last_ = item(parent, 3, name, x1, y1, x2, y2);
    return *this;
  }
  // Marks of the last computed text: answers locked by hand (bits), no editing, hidden,
  // the first answer typed as money.
  FormBuilder& locked(int bits) { rows_.num("Integer3", bits); return *this; }
  // Like the other marks, this changes the row added last, so it has to be called before the next
  // item is made.
  FormBuilder& readOnly() { rows_.flag("Logical2", true); return *this; }
  FormBuilder& invisible() { rows_.flag("Invisible", true); return *this; }
  FormBuilder& money() { rows_.num("Subfield00_07", 1); return *this; }
  // Stays 0 until text(), computed(), field() or line() has run, since the constructor calls
  // item() directly and does not record the page or the margin box here.
  int last() const { return last_; }

 private:
  // Gives the row a value for each column common to the item types, so a caller sets only what
  // differs. The types in use are 0 page, 1 margin box, 2 field box, 3 line, 4 fixed text and 5
  // computed text.
  int item(int parent, int type, const std::string& name, double x1, double y1, double x2, double y2) {
    // Numbering restarts at 1 with each builder, so an item is identified by its form number and
    // ItemIndex together.
    const int id = next_++;
    rows_.add().num("Index", form_).num("ItemIndex", id).text("ItemName", name).num("ParentIndex", parent)
        .num("ItemType", type).num("X1", x1).num("X2", x2).num("Y1", y1).num("Y2", y2).num("Color", 0)
        .text("Font", "Arial").num("FontSize", 10).flag("Bold", false).flag("Italic", false)
        .flag("Underline", false).flag("Strikeout", false).num("Justify", 0).num("PenStyle", 0)
        .flag("PenWidthInInches", false).num("PenWidth", 1).flag("Required", false).num("Subfield00_07", 0)
        .num("Subfield08_15", 0).num("Subfield16_23", 0).num("Subfield24_31", 0).flag("Invisible", false)
        .flag("UseDefault", false);
    return id;
  }

  // Held by reference and shared with the builders of the other forms, so it must outlive this
  // object.
  Rows& rows_;
  int form_;
  int next_ = 1;
  int last_ = 0;
};

// The parent for items placed straight in the margin box; items inside a field box use that box's
// number instead.
constexpr int M = FormBuilder::kMargins;

// A label and its computed value on one line of a field box.
void labelled(FormBuilder& f, int parent, const std::string& name, double y, const std::string& label,
              const std::string& prompt, const std::string& stored, double labelWidth = 1.9) {
  // With the default width the label runs from 0.1 to 2.0 and the value from 2.1 to 7.3. The value
  // is added second, so a mark set after this call lands on the value and not on the label.
  f.text(parent, name + "Label", 0.1, y, 0.1 + labelWidth, y + 0.2, label, 1, 10, true);
  f.computed(parent, name, 0.2 + labelWidth, y, 7.3, y + 0.2, prompt, stored);
}

// Form 1: the sworn statement, general catalogue names only.
void swornStatement(Rows& items) {
  FormBuilder f(items, 1);
  f.text(M, "Title", 0, 0, 7.5, 0.4, "SWORN STATEMENT IN PROOF OF LOSS", 0, 16, true);
  // Positions inside the box count from its own corner: the row at 0.1 lies 0.7 inches below the
  // top of the margin box.
  const int box = f.field(M, "Policy", 0, 0.6, 7.5, 3.0).last();
  labelled(f, box, "PolicyNumber", 0.1, "Policy Number", "GET('POLICY NUMBER')", answers({"HPA-4471-20938-02"}));
  labelled(f, box, "ClaimNumber", 0.35, "Claim Number", "GET('CLAIM NUMBER')", answers({"HO-2024-118342"}));
  labelled(f, box, "Insured", 0.6, "Insured", "GET('INSURED NAME')", answers({"Martin J. Osterhout"}));
  // Two names are asked for, so two answers are stored: the date first, then the time.
  labelled(f, box, "DateOfLoss", 0.85, "Date and Time of Loss", "GET('DATE OF LOSS') + ' at ' + GET('TIME OF LOSS')",
           answers({"06/14/2024", "4:40 PM"}));
  labelled(f, box, "Cause", 1.1, "Cause of Loss", "GET('TYPE OF LOSS')", answers({"Wind/Hail"}));
  labelled(f, box, "PolicyLimit", 1.35, "Amount of Policy", "GETMONEY('BUILDING COVERAGE A')",
           answers({"$285,000.00"}));
  // Marks the PolicyLimit value, the last row that labelled() added.
  f.money();
  labelled(f, box, "Deductible", 1.6, "Less Deductible", "GETMONEY('BLDG. DEDUCTIBLE AMT.')", answers({"$1,000.00"}));
  f.money();
  // The loss address takes three lines.
  f.text(box, "LocationLabel", 0.1, 1.85, 2.0, 2.05, "Location of Loss", 1, 10, true);
  // Written out instead of using labelled(), whose rows are 0.2 inches high; this one has 0.5. The
  // address is a single answer with a line break inside it.
  f.computed(box, "Location", 2.1, 1.85, 7.3, 2.35, "GET('LOSS ADDRESS')",
             answers({"418 Juniper Hollow Road\r\nStroudsburg, PA 18360"}));
  f.line(M, "Rule", 0, 3.2, 7.5, 3.2);
  f.text(M, "Statement", 0, 3.4, 7.5, 4.4,
         "The insured states that the loss described above occurred at the time and place named, that it did not "
         "originate by any act, design or procurement of the insured, and that nothing has been done to violate the "
         "conditions of the policy or to void it.",
         3);
  f.line(M, "SignatureLine", 0, 9.0, 3.5, 9.0);
  f.text(M, "Signature", 0, 9.05, 3.5, 9.25, "Insured's Signature");
  f.line(M, "NotaryLine", 4.0, 9.0, 7.5, 9.0);
  f.text(M, "Notary", 4.0, 9.05, 7.5, 9.25, "Subscribed and sworn before me");
  f.computed(M, "Adjuster", 0, 9.6, 7.5, 9.8, "'Adjuster: ' + GET('ADJUSTER NAME')", answers({"Dana R. Whitcomb"}));
  // Applies to the Adjuster text just above.
  f.readOnly();
}

// Form 2: a proof of loss with the money of the claim; the amount claimed was typed by
// hand and is locked.
void proofOfLoss(Rows& items) {
  FormBuilder f(items, 2);
  f.text(M, "Title", 0, 0, 7.5, 0.4, "PROOF OF LOSS", 0, 16, true);
  f.computed(M, "Insured", 0, 0.5, 7.5, 0.7, "'Insured: ' + GET('INSURED NAME') + '   Claim: ' + GET('CLAIM NUMBER')",
             answers({"Martin J. Osterhout", "HO-2024-118342"}), 0);
  f.computed(M, "Occupancy", 0, 0.75, 7.5, 0.95, "'Occupancy: ' + GET('OCCUPANCY DETAIL')", answers({"Dwelling"}), 0);
  const int box = f.field(M, "Amounts", 0, 1.1, 7.5, 3.5).last();
  struct Money {
    // The name becomes the item name and the stem of its label's name, subfield goes into the
    // GETMONEY call, and stored is the answer already formatted as money.
    const char *name, *label, *subfield, *stored;
  };
  const Money amounts[] = {
      {"PolicyCoverage", "Total Policy Coverage", "TOTAL POLICY COVERAGE AMT.", "$570,000.00"},
      {"BuildingCoverage", "Building Coverage", "BLDG. MAIN COVERAGE AMT.", "$285,000.00"},
      {"ContentsCoverage", "Contents Coverage", "CONTS. COVERAGE AMT.", "$199,500.00"},
      {"FullCost", "Full Cost of Repair (RCV)", "TOTAL RCV AMT.", "$0.00"},
      {"Depreciation", "Less Depreciation", "TOTAL DEP. AMT.", "$0.00"},
      {"ActualCashValue", "Actual Cash Value", "TOTAL LOSS ACV", "$0.00"},
      {"Deductible", "Less Deductible", "TOTAL DEDUCTIBLE AMT.", "$0.00"},
  };
  double y = 0.1;
  for (const Money& m : amounts) {
    f.text(box, std::string(m.name) + "Label", 0.1, y, 3.0, y + 0.2, m.label, 1, 10, true);
    f.computed(box, m.name, 5.0, y, 7.3, y + 0.2, std::string("GETMONEY('") + m.subfield + "')", answers({m.stored}), 2);
    f.money();
    y += 0.28;
  }
  // Seven rows have moved y to 0.1 + 7 * 0.28 = 2.06, so this eighth row ends at 2.26, still
  // inside the box of 2.4 inches. Another row would not fit at this spacing.
  f.text(box, "ClaimedLabel", 0.1, y, 3.0, y + 0.2, "Amount Claimed", 1, 10, true);
  // Asks for the same name as the ActualCashValue row but stores a different amount, typed without
  // a dollar sign. Bit 1 marks its one answer as locked.
  f.computed(box, "Claimed", 5.0, y, 7.3, y + 0.2, "GETMONEY('TOTAL LOSS ACV')", answers({"45000"}), 2).locked(1).money();
  f.line(M, "Rule", 0, 3.7, 7.5, 3.7);
  f.computed(M, "Mailing", 0, 3.9, 3.5, 4.6, "GET('INSURED ADDRESS')",
             answers({"418 Juniper Hollow Road\r\nStroudsburg, PA 18360"}));
  f.computed(M, "Mortgagee", 4.0, 3.9, 7.5, 4.1, "'Mortgagee: ' + GET('MORTGAGEE NAME')",
             answers({"First Keystone Savings Bank"}));
  f.text(M, "Signature", 0, 9.05, 3.5, 9.25, "Insured's Signature");
  f.line(M, "SignatureLine", 0, 9.0, 3.5, 9.0);
}

// Form 3: the property loss notice, a letter-like page.
void propertyLossNotice(Rows& items) {
  FormBuilder f(items, 3);
  f.text(M, "Title", 0, 0, 7.5, 0.35, "PROPERTY LOSS NOTICE", 0, 14, true);
  f.computed(M, "Date", 5.5, 0.5, 7.5, 0.7, "GET('DATE OF REPORT')", answers({"06/20/2024"}), 2);
  f.computed(M, "Carrier", 0, 0.9, 4.0, 1.5, "GET('CARRIER NAME')", answers({"Harborline Mutual Insurance Co."}));
  f.computed(M, "Loss", 0, 1.7, 7.5, 1.9,
             "'Loss of ' + GET('DATE OF LOSS') + ' at ' + GET('TIME OF LOSS') + ', ' + GET('TYPE OF LOSS')",
             answers({"06/14/2024", "4:40 PM", "Wind/Hail"}));
  f.computed(M, "Location", 0, 2.0, 4.0, 2.5, "GET('LOSS LOCATION')",
             answers({"418 Juniper Hollow Road\r\nStroudsburg, PA 18360"}));
  const int box = f.field(M, "Coverages", 0, 2.7, 7.5, 3.9).last();
  // The first entry builds the item names and the second the names asked for: the last pair gives
  // the item ALECoverage, which asks for 'A.L.E. COVERAGE'.
  const char* const names[][2] = {{"Building", "BUILDING"}, {"Contents", "CONTENTS"}, {"ALE", "A.L.E."}};
  double y = 0.1;
  for (const auto& n : names) {
    f.text(box, std::string(n[0]) + "Label", 0.1, y, 2.0, y + 0.2, std::string(n[1]) + " coverage", 1, 10, true);
    f.computed(box, std::string(n[0]) + "Coverage", 2.1, y, 4.0, y + 0.2,
               std::string("GETMONEY('") + n[1] + " COVERAGE')", answers({"$0.00"}), 2).money();
    f.computed(box, std::string(n[0]) + "Deductible", 4.2, y, 7.3, y + 0.2,
               std::string("'deductible ' + GETMONEY('") + n[1] + " DEDUCTIBLE')", answers({"$0.00"}), 2);
    // The rows start at 0.1, 0.45 and 0.8, so the last ends at 1.0 in a box 1.2 inches high.
    y += 0.35;
  }
  // The empty remark is still stored as one ended answer, to match the one GET in the prompt.
  f.computed(M, "Remarks", 0, 4.1, 7.5, 4.7, "'Remarks: ' + GET('BEHALF FIELD')", answers({""}));
  f.computed(M, "FileCopy", 0, 4.8, 7.5, 5.0, "'File copy for ' + GET('ADJUSTER FILE NO')", answers({"HO-2024-118342"}))
      .invisible();
}

// A form of one family: its title picks the family whose names it asks for.
void familyForm(Rows& items, int id, const std::string& title, std::initializer_list<const char*> names) {
  FormBuilder f(items, id);
  // Only the title printed on the form is in capitals; the description in FORM.DB keeps its mixed
  // case.
  const std::string upper = qx::base::UpperCase(title);
  f.text(M, "Title", 0, 0, 7.5, 0.35, upper, 0, 14, true);
  f.computed(M, "ClaimNumber", 0, 0.45, 7.5, 0.65, "'Claim ' + GET('CLAIM NUMBER') + ' - ' + GET('INSURED NAME')",
             answers({"", ""}), 0);
  double y = 0.9;
  int n = 0;
  for (const char* name : names) {
    // Items are named by position, Field1 and Field1Label first, so changing the order of the
    // names also changes which item asks for which name.
    const std::string item = "Field" + std::to_string(++n);
    f.text(M, item + "Label", 0, y, 3.9, y + 0.2, name, 1, 10, true);
    // The name goes between single quotes as it is, so it must not contain one. The longest list
    // passed has seven names and ends at 0.9 + 6 * 0.3 + 0.2 = 2.9 inches.
    f.computed(M, item, 4.0, y, 7.5, y + 0.2, std::string("GET('") + name + "')", answers({""}), 2);
    y += 0.3;
  }
}

// The current estimates of the claim are the ones its forms use.
void markFormEstimates(const fs::path& folder) {
  auto est = qx::paradox::TableWriter::open(qx::base::findCaseInsensitive(folder, "ESTIMATE.DB"));
  const int id = est->schema().fieldIndex("UniqueTransaction");
  const int use = est->schema().fieldIndex("UseOnForms");
  for (const auto rec : est->recordIds()) {
    auto values = est->record(rec);
    const auto& v = values[static_cast<std::size_t>(id)];
    // A null id becomes 0, which is not among the ids below, so such a row is skipped.
    const int unique = v.isNull() ? 0 : v.integer();
    // Rows with another id keep whatever UseOnForms value they have; nothing here clears it.
    if (unique != 1 && unique != 2 && unique != 3 && unique != 5) continue;
    values[static_cast<std::size_t>(use)] = qx::paradox::Value(qx::paradox::FieldType::Logical, true);
    // The whole record is written back with one value changed, so the other fields keep what was
    // read.
    est->update(rec, values);
  }
}

}  // namespace

// ESTIMATE.DB must already hold the claim's estimates when this runs, because its last step marks
// existing rows and adds none.
void fillForms(const fs::path& folder) {
  Rows forms(qx::base::findCaseInsensitive(folder, "FORM.DB"));
  // One id serves as both the form's key and its template number. It must equal the number the
  // layout functions write into Index, which ties the items to their form.
  auto form = [&](int id, const char* title) {
    forms.add().num("UniqueTransaction", id).text("Description", title).num("TemplateId", id)
        .flag("LockForm", false).flag("HasWizard", false);
  };
  form(1, "Sworn Statement in Proof of Loss");
  form(2, "Proof of Loss");
  form(3, "Property Loss Notice");
  // The numbers continue after the three forms above. Each needs a familyForm() call below with
  // the same id, or the form would have a row but no items.
  const std::pair<int, const char*> families[] = {
      {4, "NFIP Final Report"},        {5, "NFIP Preliminary Report"},     {6, "Building RC Proof of Loss"},
      {7, "NFIP RC Proof of Loss"},    {8, "Contents RC Proof of Loss"},   {9, "ICC Proof of Loss"},
      {10, "ICC Adjuster Report"},     {11, "Sworn Proof of Loss"},        {12, "Short Form Report"},
      {13, "Ostrel < 10 Report"},      {14, "H.J.S.B. Report"},            {15, "NFIP Adjuster Prelim Assessment"},
      {16, "Proof of Loss Part 1"}};
  for (const auto& [id, title] : families) form(id, title);
  forms.flush();
  Rows items(qx::base::findCaseInsensitive(folder, "FORMITEM.DB"));
  swornStatement(items);
  proofOfLoss(items);
  propertyLossNotice(items);
  familyForm(items, 4, "NFIP Final Report",
             {"BLDG. MAIN GROSS LOSS RCV", "BLDG. UNIT COVERED DAMAGE ACV", "CONTENTS MAIN CLAIM PAYABLE (ACV)",
              "R/C CLAIM", "INS. QUAL R/C COV. YES X", "INS. QUAL R/C COV. NO X", "INS. QUAL R/C COV. N/A X"});
  familyForm(items, 5, "NFIP Preliminary Report",
             {"ALE COVERAGE AMT.", "ALE DEDUCTIBLE AMT", "NO BASEMENT X", "SEASONAL RESIDENCE X", "GEN PROP FORM X"});
  familyForm(items, 6, "Building RC Proof of Loss",
             {"RISK TYPE", "PROPERTY INSURANCE", "FULL COST OF REPAIR", "TOTAL DEPRECIATION", "DEDUCTIBLE", "RC CLAIM"});
  familyForm(items, 7, "NFIP RC Proof of Loss",
             {"RECOVERABLE DEPRECIATION", "NON-RECOVERABLE DEPRECIATION", "RC CLAIM"});
  familyForm(items, 8, "Contents RC Proof of Loss", {"FULL REPLACEMENT COST", "FULL COST OF REPAIR", "RC CLAIM"});
  familyForm(items, 9, "ICC Proof of Loss", {"OCCUPANCY", "AMT OF BLDG COV", "BLDG RCV AMT", "BLDG ACV AMT"});
  familyForm(items, 10, "ICC Adjuster Report", {"OCCUPANCY TYPE", "BUILDING COVERAGE"});
  familyForm(items, 11, "Sworn Proof of Loss",
             {"TOTAL LOSS ACV", "BLDG. MAIN GROSS LOSS RCV", "CONTENTS MAIN COVERED DAMAGE ACV"});
  familyForm(items, 12, "Short Form Report",
             {"BUILDING TYPE", "BUILDING AGE", "LIVING AREA", "REPLACEMENT COST", "DEPRECIATION", "A.P.S. COVERAGE"});
  familyForm(items, 13, "Ostrel < 10 Report", {"AGE OF BUILDING", "SF.TOTAL", "PRICE PER SF", "BLDG.RC TOTAL"});
  familyForm(items, 14, "H.J.S.B. Report", {"BUILDING POLICY AMT", "RCV CONT AMT", "CLAIM PAYABLE BLDG"});
  familyForm(items, 15, "NFIP Adjuster Prelim Assessment",
             {"BLDG. MAIN RCV", "BLDG. MAIN ACV", "BLDG. MAIN GROSS LOSS RCV"});
  familyForm(items, 16, "Proof of Loss Part 1",
             {"ACV VALUE", "TOTAL RCV AMT.", "TOTAL LOSS DEDUCTIBLE", "BLDG. UNIT CLAIM PAYABLE (ACV)"});
  // One flush covers the items of all sixteen forms, so a new layout call belongs above this line.
  items.flush();
  markFormEstimates(folder);
}

}  // namespace qx::sample::detail
