// Templates and answers from stored forms are outside input.  A form of computed texts
// built from the input goes the way the program takes it: the fill-in answers each
// answer field from the claim, the processor prints the form (the texts naming each
// other), the page is rendered and outlined as the preview shows it.  Nothing may
// crash, hang or leave the interpreter's nesting unbalanced.
//
// Input: an option byte, a byte picking the form's title, then lines: template 1,
// answers 1, template 2, answers 2, ... (at most four computed texts, named A to D).
#include <QImage>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/base/ui.h"
#include "qx/forms/drawing.h"
#include "qx/forms/fillin.h"
#include "qx/forms/interpreter.h"
#include "qx/forms/subfields.h"
#include "qx/report/canvas.h"
#include "qx/report/painter.h"
#include "qx/test/fuzzapp.h"

namespace {

using namespace qx::forms;

// A claim whose every field has a value, so each subfield rule gives an answer; the
// option byte takes the phone book's agent and contractor away and marks estimates as
// unused, as real claims have them.
class FuzzClaim : public ClaimContext {
 public:
  explicit FuzzClaim(std::uint8_t options) : fullBook_(options & 0x40), allEstimates_(options & 0x80) {}

  std::string ClaimText(std::string_view field) override { return std::string(field) + " 7"; }
  bool ClaimBool(std::string_view field) override { return field.size() % 2 == 0; }
  double ClaimDate(std::string_view field) override { return 45000 + static_cast<double>(field.size()); }
  std::string ClaimMemo(std::string_view field) override { return std::string(field) + "\r\nline 2\r\n"; }
  std::string ClaimMemoLine(std::string_view field, int line) override {
    return line == 0 ? std::string(field) : line == 1 ? "line 2" : "";
  }
  int ClaimMemoLineCount(std::string_view) override { return 2; }
  std::string PartyName(int party, bool lastFirst) override {
    if (party == 3) return "";
    return lastFirst ? "Last" + std::to_string(party) + ", First" : "First Last" + std::to_string(party);
  }
  std::string PhoneBookField(std::string_view role, std::string_view field, int line) override {
    need(role);
    return std::string(role) + " " + std::string(field) + (line > 0 ? " " + std::to_string(line) : "");
  }
  int PhoneBookLineCount(std::string_view role, std::string_view) override {
    need(role);
    return 2;
  }
  std::string PhoneBookName(std::string_view role) override {
    need(role);
    return std::string(role) + " Name";
  }
  bool IsFormEstimateUsed(int type) override { return allEstimates_ || type == 2 || type == 9; }
  double EstimateFloat(int type, std::string_view field) override {
    return type * 1000.0 + static_cast<double>(field.size()) * 12.5;
  }
  std::string EstimateText(int type, std::string_view field) override {
    return std::string(field) + " " + std::to_string(type);
  }
  qx::estimate::EstimateSettlement Settlement(int type) override {
    qx::estimate::EstimateSettlement s;
    s.applyCoverage = true;
    s.rccApplies = type != 10;
    s.rccMet = type == 2;
    s.limit = type * 5000.0;
    s.salvage = 100;
    s.deductible = 500;
    s.claimAmount = type * 2000.0;
    s.excess = type == 9 ? 250 : 0;
    s.recoverableHoldback = 1200;
    s.rcvTotal = type * 3000.0;
    s.recoverableTotal = 900;
    s.nonRecoverableTotal = 300;
    s.acvTotal = type * 2500.0;
    return s;
  }
  qx::estimate::CoverageLimits CoverageLimits(int type) override { return {type != 8, type * 5000.0, 500}; }
  std::string Today() override { return "6/14/2024"; }

 private:
  void need(std::string_view role) {
    if (!fullBook_ && (role == "Agent" || role == "Contractor"))
      throw std::runtime_error("Invalid Phone Book Field - " + std::string(role));
  }
  bool fullBook_;
  bool allEstimates_;
};

// The form titles the subfield catalogue knows, and one it does not.
const std::vector<std::string>& formTitles() {
  static const std::vector<std::string> titles = [] {
    std::vector<std::string> t{"Unknown Form"};
    for (const SubfieldFamily& family : SubfieldFamilies())
      if (!family.titles.empty()) t.push_back(family.titles.front());
    return t;
  }();
  return titles;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The fill-in's work on one computed text: every answer field gets the claim's value,
// except the answers locked by hand when locks are kept.
std::string fillIn(TInterpreter2& interpreter, ClaimContext& claim, const std::string& prompt,
                   const std::string& answers, const std::string& title, std::int32_t locks, bool keepLocks) {
  std::vector<std::string> values, names;
  interpreter.ListAnswerFields(prompt, answers, values, names);
  if (values.size() != names.size()) __builtin_trap();
  SubfieldFont font;
  std::array<double, 3> reals{};
  std::array<bool, 3> logicals{};
  std::array<std::int32_t, 3> integers{0, 0, keepLocks ? locks : 0};
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int index = static_cast<int>(i);
    std::string current;
    TInterpreter2::GetAnswer(current, index, answers);
    if (current != values[i]) __builtin_trap();
    bool changed = false;
    std::optional<std::string> pValue;
    std::string sValue;
    GetSubfieldValue(claim, names[i], title, index, font, reals, logicals, integers, changed, pValue, sValue);
    const bool locked = keepLocks && AnswerBit(locks, index);
    if (locked && changed) __builtin_trap();  // a locked answer is left alone
    const std::string stored = changed ? StoredAnswer(pValue ? *pValue : sValue) : current;
    if (changed && stored.find('\\') != std::string::npos) __builtin_trap();
    text += stored + "\\\r\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Printing measures text with the report fonts, which need a GUI application.
  qx::test::ensureGuiApplication();
  static qx::base::ScriptedUi* ui = [] {
    auto* scripted = new qx::base::ScriptedUi;
    scripted->install();
    return scripted;
  }();
  ui->clear();
  // Templates are memo fields: a few kilobytes keep each run quick.
  if (size < 2 || size > 8192) return 0;
  const std::uint8_t options = data[0];
  const std::string& title = formTitles()[data[1] % formTitles().size()];
  const std::vector<std::string> lines = splitLines(std::string(reinterpret_cast<const char*>(data + 2), size - 2));

  // The form: a letter page, its margin box and up to four computed texts stacked in it.
  auto root = std::make_unique<TDrawPage>();
  root->X2 = 8.5f;
  root->Y2 = 11;
  auto margins = std::make_unique<TPageMargins>();
  margins->X1 = margins->Y1 = 0.5f;
  margins->X2 = 8;
  margins->Y2 = 10.5f;
  TDrawRoot* marginBox = margins.get();
  root->Children.Add(std::move(margins));
  std::vector<TDynamicText*> texts;
  for (std::size_t i = 0; i + 1 <= lines.size() && texts.size() < 4; i += 2) {
    auto text = std::make_unique<TDynamicText>();
    const int n = static_cast<int>(texts.size());
    text->ItemName = std::string(1, static_cast<char>('A' + n));
    text->ItemIndex = 3 + n;
    text->Prompt = lines[i];
    text->Text = i + 1 < lines.size() ? lines[i + 1] : std::string();
    text->X1 = 0.25f * static_cast<float>(options & 3);
    text->Y1 = 2.0f * static_cast<float>(n);
    text->X2 = text->X1 + ((options & 4) ? 1.5f : 6.5f);
    text->Y2 = text->Y1 + ((options & 8) ? 0.2f : 1.9f);
    text->FontSize = (options & 8) ? 12 : 8;
    text->Justify = static_cast<std::uint8_t>(n);
    text->Bold = n == 1;
    text->Italic = n == 2;
    text->Underline = n == 3;
    text->ReadOnly = n == 3;
    texts.push_back(text.get());
    marginBox->Children.Add(std::move(text));
  }

  // The shared interpreter, as the processing window makes it; a field name stands for
  // the interpreted text of the computed text of that name.
  TInterpreter2 interpreter;
  // Texts naming each other fan out up to the interpreter's bounds; fewer lookups keep
  // each input quick.
  int lookups = 0;
  interpreter.SetFieldCallback([&](std::string& value, bool& found, const std::string& name) {
    found = false;
    if (++lookups > 400) return;
    auto* text = dynamic_cast<TDynamicText*>(root->FindByName(name));
    if (!text) return;
    std::string buffer;
    interpreter.Interpret(buffer, text->Prompt, text->Text);
    value = buffer;
    found = true;
  });
  const int formVersion = (options & 0x10) ? 2 : 1;

  // The fill-in from the claim.
  FuzzClaim claim(options);
  for (TDynamicText* text : texts) {
    if (interpreter.HasAnswerFields(text->Prompt) != (interpreter.CountAnswerFields(text->Prompt) > 0))
      __builtin_trap();
    try {
      text->Text = fillIn(interpreter, claim, text->Prompt, text->Text, title,
                          static_cast<std::int32_t>(options) * 0x111, options & 1);
    } catch (const std::runtime_error&) {
      // A phone book without a role the form asks for: the form stays as it was.
    }
  }

  // Printed as a refresh prints it, then rendered and outlined like the preview.
  qx::report::PageList pages;
  {
    qx::report::Canvas canvas(pages);
    canvas.beginJob();
    try {
      root->Print({&canvas, nullptr, formVersion, &interpreter});
    } catch (const std::runtime_error&) {
      // A text box without width refuses to print.
    }
    canvas.endJob();
  }
  if (pages.pageCount() != 1) __builtin_trap();
  QImage image = qx::report::renderPageImage(pages, 0, 12);
  FormPreview preview{&image, (options & 0x20) ? 150.0 : 50.0};
  root->DrawPreview({nullptr, &preview, formVersion, &interpreter});

  // The money expressions of a CURRENCY call.
  double value = 0;
  if (!texts.empty()) {
    interpreter.EvaluateExpression(value, texts[0]->Prompt);
    std::string money;
    // Never below zero.
    if (interpreter.CurrencyZeroText(money, texts[0]->Prompt) &&
        (money.find('-') != std::string::npos || money.find('(') != std::string::npos))
      __builtin_trap();
  }
  return 0;
}
