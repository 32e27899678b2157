// The subfield values' view of the session's claim: the claims row, the claim's phone book
// and the estimate table.
#include <stdexcept>

#include "qx/base/format.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/forms/subfields.h"
#include "qx/paradox/dataset.h"

namespace qx::forms {

namespace {

qx::paradox::Table& claimsOf(const qx::db::ClaimSession& session) {
  if (!session.ClaimsTable || !session.ClaimsTable->active()) throw std::runtime_error("No claim is open");
  return *session.ClaimsTable;
}

// Puts the estimate table on the first estimate of the type (UniqueTransaction above
// 0) and says whether it is used on forms; the table stays on that row with its filter
// cleared, so that the settlement and coverage readers of the current row read it.
bool positionOnType(const qx::db::ClaimSession& session, int type) {
  qx::paradox::Table* t = session.EstimateTable;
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

qx::paradox::Table& estimateOf(const qx::db::ClaimSession& session, int type) {
  if (!positionOnType(session, type)) throw std::logic_error("Estimate type " + std::to_string(type) + " is not used");
  return *session.EstimateTable;
}

}  // namespace

std::string TableClaimContext::ClaimText(std::string_view field) {
  return claimsOf(session_).fieldByName(field).asString();
}
bool TableClaimContext::ClaimBool(std::string_view field) { return claimsOf(session_).fieldByName(field).asBoolean(); }
double TableClaimContext::ClaimDate(std::string_view field) {
  return claimsOf(session_).fieldByName(field).asDateTime();
}
std::string TableClaimContext::ClaimMemo(std::string_view field) {
  return qx::db::GetMemoText(claimsOf(session_), field);
}
std::string TableClaimContext::ClaimMemoLine(std::string_view field, int line) {
  return qx::db::GetMemoLine(claimsOf(session_).fieldByName(field), line);
}
int TableClaimContext::ClaimMemoLineCount(std::string_view field) {
  return qx::db::GetMemoLineCount(claimsOf(session_).fieldByName(field));
}
std::string TableClaimContext::PartyName(int party, bool lastFirst) {
  return qx::db::GetPartyName(session_, party, lastFirst);
}

std::string TableClaimContext::PhoneBookField(std::string_view role, std::string_view field, int line) {
  return qx::db::GetPhoneBookField(session_, role, field, line);
}
int TableClaimContext::PhoneBookLineCount(std::string_view role, std::string_view field) {
  return qx::db::GetPhoneBookLineCount(session_, role, field);
}
std::string TableClaimContext::PhoneBookName(std::string_view role) { return qx::db::GetPhoneBookName(session_, role); }

bool TableClaimContext::IsFormEstimateUsed(int estimateType) { return positionOnType(session_, estimateType); }
double TableClaimContext::EstimateFloat(int estimateType, std::string_view field) {
  return estimateOf(session_, estimateType).fieldByName(field).asFloat();
}
std::string TableClaimContext::EstimateText(int estimateType, std::string_view field) {
  return estimateOf(session_, estimateType).fieldByName(field).asString();
}
qx::estimate::EstimateSettlement TableClaimContext::Settlement(int estimateType) {
  estimateOf(session_, estimateType);
  qx::estimate::EstimateSettlement s;
  qx::estimate::GetCurrentEstimateSettlement(session_, s, false);
  return s;
}
qx::estimate::CoverageLimits TableClaimContext::CoverageLimits(int estimateType) {
  estimateOf(session_, estimateType);
  return qx::estimate::GetCurrentCoverageLimits(session_);
}
std::string TableClaimContext::Today() { return qx::base::DateToStr(qx::base::Date()); }

}  // namespace qx::forms
