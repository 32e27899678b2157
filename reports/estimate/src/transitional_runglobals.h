#pragma once
// TRANSITIONAL, for the estimate print forms (reports/estimate) only, until they read
// the claim session handed to them: the run-global names they were written against,
// each a view of the claim session the claim run has bound here (BindSession), and the
// calls they make in their old form, passing that session.  Nothing else includes this
// header; it goes once reports/estimate takes its session from its print form.
#include <memory>
#include <string>
#include <string_view>

#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/pagefurniture.h"
#include "qx/db/settings.h"
#include "qx/estimate/costdb.h"
#include "qx/estimate/coverage.h"
#include "qx/estimate/engine.h"
#include "qx/estimate/estimate.h"
#include "qx/estimate/recalc.h"
#include "qx/estimate/session.h"
#include "qx/estimate/transitional_session.h"
#include "qx/print/headertemplate.h"

namespace qx::report {
// Only references to Canvas pass through this header, so the declaration is enough.
class Canvas;
}
namespace qx::paradox {
class Table;
}

namespace qx::estimate::transitional {

// The member to read is a template argument, fixed at compile time, so the view needs no storage
// and one type serves all the table pointers of the session.
template <class T, T* qx::db::ClaimSession::*Member>
struct PointerView {
  // Hands on the pointer as it is, null included, so a view can be tested or passed on like the
  // plain pointer. The two operators below need it to be non-null.
  operator T*() const { return Bound().*Member; }
  T* operator->() const { return Bound().*Member; }
  T& operator*() const { return *(Bound().*Member); }
};

// Converts to int wherever a number is expected, and offers no assignment, so code using the old
// name can read the edition but not change it.
struct EditionView {
  operator int() const { return Bound().EditionCode; }
};

// Imitates a std::unique_ptr that lives in the session's estimate state. The members are const
// although they change that state, because the view itself is a constexpr object.
struct TotalsView {
  TQXNEstimate* get() const { return EstimateState(Bound()).EstimateTotals.get(); }
  void reset() const { EstimateState(Bound()).EstimateTotals.reset(); }
  // Ownership moves into the session's state and the estimate held there before is destroyed, so a
  // raw pointer obtained earlier from get() must not be used after an assignment or a reset.
  const TotalsView& operator=(std::unique_ptr<TQXNEstimate> totals) const {
    EstimateState(Bound()).EstimateTotals = std::move(totals);
    return *this;
  }
  explicit operator bool() const { return get() != nullptr; }
  TQXNEstimate* operator->() const { return get(); }
  TQXNEstimate& operator*() const { return *get(); }
};

// Gives out the registry pointer without taking ownership, and has no assignment, so the registry
// cannot be exchanged through this name.
struct RegistryView {
  operator TQXNDBRegistry*() const { return EstimateState(Bound()).DBRegistry; }
  TQXNDBRegistry* operator->() const { return EstimateState(Bound()).DBRegistry; }
};

struct AreaTableView {
  operator TAreaTable*() const { return EstimateState(Bound()).SharedAreaTable; }
  // Stores the plain pointer in the session's state. The view does not delete the table that was
  // there before; its lifetime is up to whoever created it.
  const AreaTableView& operator=(TAreaTable* table) const {
    EstimateState(Bound()).SharedAreaTable = table;
    return *this;
  }
};

}  // namespace qx::estimate::transitional

namespace qx::db {

// As inline constexpr objects these are the same in every source file that includes the header and
// need no initialization at run time, so they add no dependence on start-up order. The session is
// looked up later, on use.
inline constexpr qx::estimate::transitional::PointerView<qx::paradox::Table, &ClaimSession::ClaimsTable> ClaimsTable{};
inline constexpr qx::estimate::transitional::PointerView<qx::paradox::Table, &ClaimSession::EstimateTable>
    EstimateTable{};
inline constexpr qx::estimate::transitional::PointerView<qx::paradox::Table, &ClaimSession::RepairsTable>
    RepairsTable{};
inline constexpr qx::estimate::transitional::PointerView<qx::paradox::Table, &ClaimSession::ValueTable> ValueTable{};
inline constexpr qx::estimate::transitional::EditionView EditionCode{};

// The overloads in this group differ from the real functions by the missing session argument.
// Passing Bound() selects the longer overload, so the call does not come back to itself.
inline std::filesystem::path GetClaimDir() { return GetClaimDir(qx::estimate::transitional::Bound()); }
inline bool IsFloodPolicy() { return IsFloodPolicy(qx::estimate::transitional::Bound()); }
inline std::string GetPartyName(int party, bool lastFirst) {
  return GetPartyName(qx::estimate::transitional::Bound(), party, lastFirst);
}
inline std::string ReadUserString(std::string_view key, std::string_view def) {
  return ReadUserString(qx::estimate::transitional::Bound(), key, def);
}
inline bool ReadUserBool(std::string_view key, bool def) {
  return ReadUserBool(qx::estimate::transitional::Bound(), key, def);
}
inline int ReadUserInt(std::string_view key, int def) {
  return ReadUserInt(qx::estimate::transitional::Bound(), key, def);
}
inline void WriteUserString(std::string_view key, std::string_view value) {
  WriteUserString(qx::estimate::transitional::Bound(), key, value);
}
inline void PrintPageHeader(qx::report::Canvas& report, const std::string& dateText) {
  PrintPageHeader(qx::estimate::transitional::Bound(), report, dateText);
}
inline void PrintPageFooter(qx::report::Canvas& report, const std::string& pageText, const std::string& formCode) {
  PrintPageFooter(qx::estimate::transitional::Bound(), report, pageText, formCode);
}

}  // namespace qx::db

namespace qx::estimate {

inline constexpr transitional::TotalsView EstimateTotals{};
inline constexpr transitional::RegistryView DBRegistry{};
inline constexpr transitional::AreaTableView SharedAreaTable{};

inline TradeTotals GetEstimateTradeTotals(bool excludedOnly, qx::paradox::Table* tradesTable, int trade,
                                          const TQXNEstimate& estimate) {
  return GetEstimateTradeTotals(transitional::Bound(), excludedOnly, tradesTable, trade, estimate);
}
inline TradeTotals GetTradeTotals(bool excludedOnly, qx::paradox::Table* tradesTable, int trade) {
  return GetTradeTotals(transitional::Bound(), excludedOnly, tradesTable, trade);
}
inline bool IsNotContentsEstimate() { return IsNotContentsEstimate(transitional::Bound()); }
inline bool IsAPSEstimate() { return IsAPSEstimate(transitional::Bound()); }
// The result is written through out by the function called, and its return value is passed back
// unchanged.
inline bool GetCurrentEstimateSettlement(EstimateSettlement& out, bool recalc) {
  return GetCurrentEstimateSettlement(transitional::Bound(), out, recalc);
}
inline CoverageLimits GetCurrentCoverageLimits() { return GetCurrentCoverageLimits(transitional::Bound()); }
inline void RecalculateEstimate() { RecalculateEstimate(transitional::Bound()); }
inline void RecalculateSubEstimate(int kind, TQXNEstimate* estimate) {
  RecalculateSubEstimate(transitional::Bound(), kind, estimate);
}
// This one takes the registry and not the session, so the registry is fetched from the estimate
// state of the bound session, and it goes after the kind.
inline void LoadDatabase(std::uint8_t kind) { LoadDatabase(kind, EstimateState(transitional::Bound()).DBRegistry); }
// Passes the session's estimate table in place of the session itself.
inline double GetItemUnitCost(const TDBRepair* item, int scope) {
  return GetItemUnitCost(transitional::Bound().EstimateTable, item, scope);
}

}  // namespace qx::estimate

namespace qx::print {

inline void PrintCustomPageHeader(qx::report::Canvas& report) {
  PrintCustomPageHeader(qx::estimate::transitional::Bound(), report);
}

}  // namespace qx::print
