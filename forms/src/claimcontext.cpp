// The subfield values' view of the run's claim: the claims row, the claim's phone book
// and the estimate table.
#include <stdexcept>

#include "qx/base/format.h"
#include "qx/db/common.h"
#include "qx/db/runglobals.h"
#include "qx/forms/subfields.h"
#include "qx/paradox/dataset.h"

namespace qx::forms {

namespace {

qx::paradox::Table& claims() {
  if (!qx::db::ClaimsTable || !qx::db::ClaimsTable->active()) throw std::runtime_error("No claim is open");
  return *qx::db::ClaimsTable;
}

// Puts the estimate table on the first estimate of the type (UniqueTransaction above
// 0) and says whether it is used on forms; the table stays on that row with its filter
// cleared, so that the settlement and coverage readers of the current row read it.
bool positionOnType(int type) {
  qx::paradox::Table* t = qx::db::EstimateTable;
  if (!t || !t->active()) return false;
  t->setFilter("(UniqueTransaction > 0) and (EstimateType = " + std::to_string(type) + ")");
  t->setFiltered(true);
  t->first();
  const bool found = !t->eof();
  bool used = false;
  qx::paradox::Bookmark row = 0;
  if (found) {
    used = t->fieldByName("ApplyCoverage").asBoolean() && t->fieldByName("UseOnForms").asBoolean();
    row = t->bookmark();
  }
  t->setFiltered(false);
  t->setFilter("");
  if (found) t->gotoBookmark(row);
  return used;
}

qx::paradox::Table& estimateOf(int type) {
  if (!positionOnType(type)) throw std::logic_error("Estimate type " + std::to_string(type) + " is not used");
  return *qx::db::EstimateTable;
}

}  // namespace

std::string TableClaimContext::ClaimText(std::string_view field) { return claims().fieldByName(field).asString(); }
bool TableClaimContext::ClaimBool(std::string_view field) { return claims().fieldByName(field).asBoolean(); }
double TableClaimContext::ClaimDate(std::string_view field) { return claims().fieldByName(field).asDateTime(); }
std::string TableClaimContext::ClaimMemo(std::string_view field) { return qx::db::GetMemoText(claims(), field); }
std::string TableClaimContext::ClaimMemoLine(std::string_view field, int line) {
  return qx::db::GetMemoLine(claims().fieldByName(field), line);
}
int TableClaimContext::ClaimMemoLineCount(std::string_view field) {
  return qx::db::GetMemoLineCount(claims().fieldByName(field));
}
std::string TableClaimContext::PartyName(int party, bool lastFirst) { return qx::db::GetPartyName(party, lastFirst); }

std::string TableClaimContext::PhoneBookField(std::string_view role, std::string_view field, int line) {
  return qx::db::GetPhoneBookField(role, field, line);
}
int TableClaimContext::PhoneBookLineCount(std::string_view role, std::string_view field) {
  return qx::db::GetPhoneBookLineCount(role, field);
}
std::string TableClaimContext::PhoneBookName(std::string_view role) { return qx::db::GetPhoneBookName(role); }

bool TableClaimContext::IsFormEstimateUsed(int estimateType) { return positionOnType(estimateType); }
double TableClaimContext::EstimateFloat(int estimateType, std::string_view field) {
  return estimateOf(estimateType).fieldByName(field).asFloat();
}
std::string TableClaimContext::EstimateText(int estimateType, std::string_view field) {
  return estimateOf(estimateType).fieldByName(field).asString();
}
qx::estimate::EstimateSettlement TableClaimContext::Settlement(int estimateType) {
  estimateOf(estimateType);
  qx::estimate::EstimateSettlement s;
  qx::estimate::GetCurrentEstimateSettlement(s, false);
  return s;
}
qx::estimate::CoverageLimits TableClaimContext::CoverageLimits(int estimateType) {
  estimateOf(estimateType);
  return qx::estimate::GetCurrentCoverageLimits();
}
std::string TableClaimContext::Today() { return qx::base::DateToStr(qx::base::Date()); }

}  // namespace qx::forms
