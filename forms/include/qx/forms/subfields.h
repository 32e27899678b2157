#pragma once
// Subfield values: the answers of claim-form fields computed from the claim. The names
// (about 280) are kept as data, grouped by form family; a form's title picks the
// families it tries before the general catalogue.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qx/estimate/coverage.h"
#include "qx/forms/fillin.h"

namespace qx::forms {

// What the subfield values read of a claim. The program's context reads the run's
// claims row, the claim's phone book and estimate table; tests give claims held in
// memory.
class ClaimContext {
 public:
  virtual ~ClaimContext() = default;

  // A field of the claims row as text ("" when empty; dates in the short date format).
  virtual std::string ClaimText(std::string_view field) = 0;
  virtual bool ClaimBool(std::string_view field) = 0;
  // A date field as a day count of the date system (0 when empty).
  virtual double ClaimDate(std::string_view field) = 0;
  // A memo field of the claims row: as stored, and line by line (lines end with CR LF).
  virtual std::string ClaimMemo(std::string_view field) = 0;
  virtual std::string ClaimMemoLine(std::string_view field, int line) = 0;
  virtual int ClaimMemoLineCount(std::string_view field) = 0;
  // Party 1 primary insured, 2 secondary, 3 other, 4 claimant.
  virtual std::string PartyName(int party, bool lastFirst) = 0;

  // The phone-book entry playing a role; each raises std::runtime_error "Invalid Phone
  // Book Field - " + role when no entry plays it.
  virtual std::string PhoneBookField(std::string_view role, std::string_view field, int line) = 0;
  virtual int PhoneBookLineCount(std::string_view role, std::string_view field) = 0;
  virtual std::string PhoneBookName(std::string_view role) = 0;

  // The first estimate of a type (2 building, 8 A.P.S., 9 contents, 10 A.L.E.) is used
  // on forms when it applies a coverage and is marked for forms; the readers below
  // read that estimate and are only asked for a used type.
  virtual bool IsFormEstimateUsed(int estimateType) = 0;
  virtual double EstimateFloat(int estimateType, std::string_view field) = 0;
  virtual std::string EstimateText(int estimateType, std::string_view field) = 0;
  virtual qx::estimate::EstimateSettlement Settlement(int estimateType) = 0;
  virtual qx::estimate::CoverageLimits CoverageLimits(int estimateType) = 0;

  // Today's date in the short date format.
  virtual std::string Today() = 0;
};

// The program's context: the session's claims table, the claim folder's phone book and
// the session's estimate table, which stays on the estimate last looked at.
class TableClaimContext : public ClaimContext {
 public:
  explicit TableClaimContext(qx::db::ClaimSession& session) : session_(session) {}
  std::string ClaimText(std::string_view field) override;
  bool ClaimBool(std::string_view field) override;
  double ClaimDate(std::string_view field) override;
  std::string ClaimMemo(std::string_view field) override;
  std::string ClaimMemoLine(std::string_view field, int line) override;
  int ClaimMemoLineCount(std::string_view field) override;
  std::string PartyName(int party, bool lastFirst) override;
  std::string PhoneBookField(std::string_view role, std::string_view field, int line) override;
  int PhoneBookLineCount(std::string_view role, std::string_view field) override;
  std::string PhoneBookName(std::string_view role) override;
  bool IsFormEstimateUsed(int estimateType) override;
  double EstimateFloat(int estimateType, std::string_view field) override;
  std::string EstimateText(int estimateType, std::string_view field) override;
  qx::estimate::EstimateSettlement Settlement(int estimateType) override;
  qx::estimate::CoverageLimits CoverageLimits(int estimateType) override;
  std::string Today() override;

 private:
  qx::db::ClaimSession& session_;
};

// An answer: its text, and whether it goes out as a multi-line value.
struct SubfieldAnswer {
  std::string text;
  bool multiLine = false;
};

// The value of a subfield name on a form of the title (both in any letter case);
// nullopt when no family of the title and no entry of the general catalogue gives one.
std::optional<SubfieldAnswer> SubfieldValue(ClaimContext& claim, std::string_view name, std::string_view formTitle);

// The value callback of the fill-in, reading the claim: a locked answer (bit Index of
// Integers[2]) is left alone; otherwise the answer and bit Index of Integers[0]
// (computed) are set. Font, Reals and Logicals are not touched. A phone book without a
// role the form asks for raises its error, which the fill-in passes on without changing
// the form.
void GetSubfieldValue(ClaimContext& claim, const std::string& name, const std::string& formTitle, int index,
                      SubfieldFont& font, std::array<double, 3>& reals, std::array<bool, 3>& logicals,
                      std::array<std::int32_t, 3>& integers, bool& changed, std::optional<std::string>& pValue,
                      std::string& sValue);
// GetSubfieldValue on the claim (not owned, kept for the callback's lifetime) as the
// fill-in's callback.
TSubfieldValueProc SubfieldValueProc(ClaimContext& claim);

// The catalogue, for listings and tests: the form families in the order they are
// tried, each with its titles and names, then the general catalogue's names.
struct SubfieldFamily {
  std::string handler;
  std::vector<std::string> titles;
  std::vector<std::string> names;
};
std::vector<SubfieldFamily> SubfieldFamilies();
std::vector<std::string> GeneralSubfieldNames();

// Estimate helpers on a context.
bool IsFormEstimateUsed(ClaimContext& claim, int estimateType);
// 0 in money form, or the field of the used estimate in money form.
std::string GetFormEstimateMoney(ClaimContext& claim, int estimateType, std::string_view field);
std::string GetFormEstimateText(ClaimContext& claim, int estimateType, std::string_view field);
double GetFormEstimateFloat(ClaimContext& claim, int estimateType, std::string_view field);
// The names of parties 1 to 3 that are not empty, joined by " & ".
std::string JoinInsuredNames(ClaimContext& claim, bool lastFirst);

}  // namespace qx::forms
