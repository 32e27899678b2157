#include "qx/forms/subfields.h"

#include <algorithm>
#include <functional>
#include <initializer_list>

#include "qx/base/format.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"

namespace qx::forms {

namespace {

using Answer = std::optional<SubfieldAnswer>;
using Rule = std::function<Answer(ClaimContext&)>;

struct Entry {
  std::string name;
  Rule rule;
};

Answer plain(std::string text) { return SubfieldAnswer{std::move(text), false}; }
Answer multiLine(std::string text) { return SubfieldAnswer{std::move(text), true}; }
std::string money(double value) { return qx::base::FormatMoney(value); }

// ---------------------------------------------------------------- estimate quantities

// A quantity of the used estimate of a type; 0 for a type that is not used.
enum class Q {
  Rcv,          // VRCV (2, 8) or EstUppRCV (9)
  Acv,          // VACV (2, 8) or EstUppACV (9)
  RcvTotal,
  AcvTotal,
  RemovalProtection,
  Salvage,
  Deductible,
  Excess,
  ClaimAmount,
  Limit,
  Recoverable,
  NonRecoverable,
  RcClaim,      // the replacement-cost claim
  AcvField,     // the estimate's ACV field
  Vdep,
  CoverageLimit,       // by the coverage limits, without allocation
  CoverageDeductible,
};

double quantity(ClaimContext& c, int type, Q q) {
  if (!c.IsFormEstimateUsed(type)) return 0;
  switch (q) {
    case Q::Rcv: return c.EstimateFloat(type, type == 9 ? "EstUppRCV" : "VRCV");
    case Q::Acv: return c.EstimateFloat(type, type == 9 ? "EstUppACV" : "VACV");
    case Q::RemovalProtection: return c.EstimateFloat(type, "RemovalProtection");
    case Q::AcvField: return c.EstimateFloat(type, "ACV");
    case Q::Vdep: return c.EstimateFloat(type, "VDEP");
    case Q::CoverageLimit: return c.CoverageLimits(type).limit;
    case Q::CoverageDeductible: return c.CoverageLimits(type).deductible;
    default: break;
  }
  const qx::estimate::EstimateSettlement s = c.Settlement(type);
  switch (q) {
    case Q::RcvTotal: return s.rcvTotal;
    case Q::AcvTotal: return s.acvTotal;
    case Q::Salvage: return s.salvage;
    case Q::Deductible: return s.deductible;
    case Q::Excess: return s.excess;
    case Q::ClaimAmount: return s.claimAmount;
    case Q::Limit: return s.limit;
    case Q::Recoverable: return s.recoverableTotal;
    case Q::NonRecoverable: return s.nonRecoverableTotal;
    case Q::RcClaim:
      return s.rccApplies && s.rccMet ? std::min(s.recoverableHoldback, s.limit - s.claimAmount) : 0.0;
    default: return 0;
  }
}

// A sum of quantities over estimate types.
struct Term {
  std::vector<int> types;
  std::vector<Q> quantities;
};

double sum(ClaimContext& c, const std::vector<Term>& terms) {
  double total = 0;
  for (const Term& t : terms)
    for (int type : t.types)
      for (Q q : t.quantities) total += quantity(c, type, q);
  return total;
}

Rule moneyOf(std::vector<Term> terms) {
  return [terms = std::move(terms)](ClaimContext& c) { return plain(money(sum(c, terms))); };
}
Rule moneyOf(int type, Q q) { return moneyOf({{{type}, {q}}}); }

// A text field of the used estimate of a type; empty when it is not used.
Rule estimateText(int type, const char* field) {
  return [=](ClaimContext& c) { return plain(GetFormEstimateText(c, type, field)); };
}

double livingArea(ClaimContext& c) {
  return GetFormEstimateFloat(c, 2, "VSQFT1") + GetFormEstimateFloat(c, 2, "VSQFT2") +
         GetFormEstimateFloat(c, 2, "VSQFT3");
}

// The coverage vocabulary: a prefix per estimate type and the quantities after it.
const std::pair<const char*, int> kCoveragePrefixes[] = {{"BLDG. MAIN ", 2}, {"BLDG. UNIT ", 8}, {"CONTENTS MAIN ", 9}};
const std::pair<const char*, Q> kCoverageQuantities[] = {
    {"RCV", Q::Rcv},
    {"ACV", Q::Acv},
    {"GROSS LOSS RCV", Q::RcvTotal},
    {"COVERED DAMAGE ACV", Q::AcvTotal},
    {"REMOVAL / PROTECTION", Q::RemovalProtection},
    {"SALVAGE", Q::Salvage},
    {"DEDUCTIBLE", Q::Deductible},
    {"EXCESS OVER LIMIT", Q::Excess},
    {"CLAIM PAYABLE (ACV)", Q::ClaimAmount},
};

// The vocabulary names of the given quantities (all when none are given).
std::vector<Entry> vocabulary(std::initializer_list<const char*> only = {}) {
  std::vector<Entry> out;
  for (const auto& [prefix, type] : kCoveragePrefixes)
    for (const auto& [word, q] : kCoverageQuantities) {
      const auto& name = word;  // lambdas of older compilers cannot capture a structured binding
      if (only.size() && std::none_of(only.begin(), only.end(), [&](const char* w) { return std::string(w) == name; }))
        continue;
      out.push_back({std::string(prefix) + word, moneyOf(type, q)});
    }
  return out;
}

std::vector<Entry> operator+(std::vector<Entry> a, std::vector<Entry> b) {
  for (auto& e : b) a.push_back(std::move(e));
  return a;
}

// Names a family knows but gives no value for.
std::vector<Entry> unanswered(std::initializer_list<const char*> names) {
  std::vector<Entry> out;
  for (const char* n : names) out.push_back({n, [](ClaimContext&) { return Answer(); }});
  return out;
}

// ---------------------------------------------------------------- the families

const std::vector<Term> kAcvValue = {{{2, 8, 9}, {Q::Acv}}};
const std::vector<Term> kTotalRcv = {{{2, 8, 9}, {Q::RcvTotal, Q::RemovalProtection}}};
const std::vector<Term> kTotalLossAcv = {{{2, 8, 9}, {Q::AcvTotal, Q::RemovalProtection}}, {{10}, {Q::AcvField}}};
const std::vector<Q> kDeductions = {Q::Deductible, Q::Salvage, Q::Excess};

// "X" when the box is marked, two blanks when not.
Rule rcBox(bool (*marked)(bool used, const qx::estimate::EstimateSettlement& s)) {
  return [marked](ClaimContext& c) {
    const bool used = c.IsFormEstimateUsed(2);
    const qx::estimate::EstimateSettlement s = used ? c.Settlement(2) : qx::estimate::EstimateSettlement{};
    return plain(marked(used, s) ? "X" : "  ");
  };
}

std::vector<Entry> finalReport() {
  return vocabulary() + std::vector<Entry>{
      {"MAIN BUILDING RCV", moneyOf(2, Q::Rcv)},
      {"R/C CLAIM", moneyOf(2, Q::RcClaim)},
      {"INS. QUAL R/C COV. YES X", rcBox([](bool u, const auto& s) { return u && s.rccApplies && s.rccMet; })},
      {"INS. QUAL R/C COV. NO X", rcBox([](bool u, const auto& s) { return u && s.rccApplies && !s.rccMet; })},
      {"INS. QUAL R/C COV. N/A X", rcBox([](bool u, const auto& s) { return !u || !s.rccApplies; })},
  };
}

std::vector<Entry> swornProof() { return vocabulary({"COVERED DAMAGE ACV", "GROSS LOSS RCV", "CLAIM PAYABLE (ACV)"}); }

std::vector<Entry> nfipPrelimAssessment() { return vocabulary({"RCV", "ACV", "GROSS LOSS RCV"}); }

std::vector<Entry> proofParts() {
  return swornProof() + std::vector<Entry>{
      {"ACV VALUE", moneyOf(kAcvValue)},
      {"TOTAL RCV AMT.", moneyOf(kTotalRcv)},
      {"TOTAL LOSS ACV", moneyOf(kTotalLossAcv)},
      {"TOTAL LOSS DEDUCTIBLE", moneyOf({{{2, 8, 9, 10}, kDeductions}})},
  };
}

std::vector<Entry> preliminaryReport() {
  return std::vector<Entry>{
             {"ALE DEDUCTIBLE AMT", moneyOf(10, Q::CoverageDeductible)},
             {"ALE COVERAGE AMT.", moneyOf(10, Q::CoverageLimit)},
         } +
         unanswered({"NO BASEMENT X", "UNFIN. BASEMENT X", "FINISHED BASEMENT X", "BLDG. ELEVATED YES X",
                     "BLDG. ELEVATED NO X"});
}

std::vector<Entry> buildingRcProof() {
  return {
      {"RISK TYPE", estimateText(2, "TypeOfRisk")},
      {"PROPERTY INSURANCE", moneyOf({{{2, 8}, {Q::Limit}}})},
      {"FULL REPLACEMENT COST", moneyOf({{{2, 8}, {Q::Rcv}}})},
      {"FULL COST OF REPAIR", moneyOf({{{2, 8}, {Q::RcvTotal}}})},
      {"TOTAL DEPRECIATION", moneyOf({{{2, 8}, {Q::Recoverable, Q::NonRecoverable}}})},
      {"DEDUCTIBLE", moneyOf({{{2, 8}, kDeductions}})},
      {"RC CLAIM", moneyOf({{{2, 8}, {Q::RcClaim}}})},
  };
}

std::vector<Entry> rcProof() {
  std::vector<Entry> out = buildingRcProof();
  for (Entry& e : out)
    if (e.name == "RC CLAIM") e.rule = moneyOf(2, Q::RcClaim);
  return out + std::vector<Entry>{
      {"RECOVERABLE DEPRECIATION", moneyOf(2, Q::Recoverable)},
      {"NON-RECOVERABLE DEPRECIATION", moneyOf({{{2}, {Q::NonRecoverable}}, {{8}, {Q::Recoverable, Q::NonRecoverable}}})},
  };
}

std::vector<Entry> contentsRcProof() {
  return {
      {"RISK TYPE", estimateText(2, "TypeOfRisk")},
      {"PROPERTY INSURANCE", moneyOf(9, Q::Limit)},
      {"FULL REPLACEMENT COST", [](ClaimContext& c) { return plain(GetFormEstimateMoney(c, 9, "EstUppRCV")); }},
      {"FULL COST OF REPAIR", moneyOf(9, Q::RcvTotal)},
      {"TOTAL DEPRECIATION", moneyOf({{{9}, {Q::Recoverable, Q::NonRecoverable}}})},
      {"DEDUCTIBLE", moneyOf({{{9}, kDeductions}})},
      {"RC CLAIM",
       [](ClaimContext& c) { return plain(c.IsFormEstimateUsed(9) ? money(quantity(c, 9, Q::RcClaim)) : ""); }},
  };
}

std::vector<Entry> proofOfLoss() {
  return {
      {"OCCUPANCY DETAIL", estimateText(2, "TypeOfRisk")},
      {"TOTAL POLICY COVERAGE AMT.", moneyOf({{{2, 8, 9, 10}, {Q::Limit}}})},
      {"BLDG. MAIN COVERAGE AMT.", moneyOf(2, Q::Limit)},
      {"CONTS. COVERAGE AMT.", moneyOf(9, Q::Limit)},
      {"ACV VALUE", moneyOf(kAcvValue)},
      {"BLDG. ACV AMT.", moneyOf({{{2, 8}, {Q::Acv}}})},
      {"CONTS. ACV AMT.", moneyOf(9, Q::Acv)},
      {"TOTAL RCV AMT.", moneyOf(kTotalRcv)},
      {"TOTAL LOSS ACV", moneyOf(kTotalLossAcv)},
      {"TOTAL DEP. AMT.", moneyOf({{{2, 8, 9}, {Q::Recoverable, Q::NonRecoverable}}})},
      {"RECOVERABLE DEP. AMT.", moneyOf(2, Q::Recoverable)},
      {"NON-RECOVERABLE DEP. AMT.",
       moneyOf({{{2}, {Q::NonRecoverable}}, {{8, 9}, {Q::Recoverable, Q::NonRecoverable}}})},
      {"TOTAL LOSS DEDUCTIBLE", moneyOf({{{2, 8, 9, 10}, kDeductions}})},
      {"TOTAL DEDUCTIBLE AMT.", moneyOf({{{2, 8, 9}, kDeductions}})},
  };
}

std::vector<Entry> iccProof() {
  return {
      {"OCCUPANCY", estimateText(2, "TypeOfRisk")},
      {"AMT OF BLDG COV", moneyOf(2, Q::Limit)},
      {"BLDG RCV AMT", moneyOf(2, Q::Rcv)},
      {"ACV BUILDING", moneyOf(2, Q::Acv)},
      {"BLDG ACV AMT", moneyOf(2, Q::Acv)},
  };
}

std::vector<Entry> iccAdjusterReport() {
  return {{"OCCUPANCY TYPE", estimateText(2, "TypeOfRisk")}, {"BUILDING COVERAGE", moneyOf(2, Q::Limit)}};
}

std::vector<Entry> coverageNames() {
  const std::pair<const char*, int> kinds[] = {{"BUILDING", 2}, {"A.P.S.", 8}, {"CONTENTS", 9}, {"A.L.E.", 10}};
  std::vector<Entry> out;
  for (const auto& [word, type] : kinds) {
    out.push_back({std::string(word) + " COVERAGE", moneyOf(type, Q::CoverageLimit)});
    out.push_back({std::string(word) + " DEDUCTIBLE", moneyOf(type, Q::CoverageDeductible)});
  }
  return out;
}

Rule livingAreaText() {
  return [](ClaimContext& c) { return plain(qx::db::FormatFixed(1, 1, livingArea(c))); };
}

std::vector<Entry> shortFormReport() {
  return std::vector<Entry>{
             {"BUILDING TYPE", estimateText(2, "TypeOfRisk")},
             {"BUILDING AGE", estimateText(2, "Age")},
             {"LIVING AREA", livingAreaText()},
             {"REPLACEMENT COST", moneyOf(2, Q::Rcv)},
             {"DEPRECIATION", moneyOf(2, Q::Vdep)},
         } +
         coverageNames();
}

std::vector<Entry> smallLossReport() {
  return {
      {"AGE OF BUILDING", estimateText(2, "Age")},
      {"APS. COVERAGE AMT.", moneyOf(8, Q::Limit)},
      {"SF.TOTAL", livingAreaText()},
      {"PRICE PER SF",
       [](ClaimContext& c) {
         const double rcv = GetFormEstimateFloat(c, 2, "VRCV"), area = livingArea(c);
         return rcv > 0 && area > 0 ? plain(money(rcv / area)) : Answer();
       }},
      {"BLDG.RC TOTAL", moneyOf(2, Q::Rcv)},
      {"BLDG.ACV TOTAL", moneyOf(2, Q::Acv)},
  };
}

std::vector<Entry> hjsbReport() {
  return {
      {"BUILDING POLICY AMT", moneyOf(2, Q::Limit)}, {"TOTAL BLDG INSURANCE", moneyOf(2, Q::Limit)},
      {"CONTENTS POLICY AMT", moneyOf(9, Q::Limit)}, {"TOT CONTENTS", moneyOf(9, Q::Limit)},
      {"RCV BLDG AMT", moneyOf(2, Q::Rcv)},          {"RCV CONT AMT", moneyOf(9, Q::Rcv)},
      {"ACV BLDG AMT", moneyOf(2, Q::Acv)},          {"ACV CONT AMT", moneyOf(9, Q::Acv)},
      {"CLAIM PAYABLE BLDG", moneyOf(2, Q::AcvTotal)}, {"CLAIM PAYABLE CONT", moneyOf(9, Q::AcvTotal)},
  };
}

struct Family {
  const char* handler;
  std::vector<std::string> titles;
  std::vector<Entry> entries;
};

// In the order they are tried; "SWORN PROOF OF LOSS" stands in two of them.
const std::vector<Family>& families() {
  static const std::vector<Family> all = {
      {"FormValueHjsbReport", {"H.J.S.B.", "H.J.S.B. REPORT"}, hjsbReport()},
      {"FormValueFinalReport",
       {"NFIP FINAL REPORT", "NFIP MTG FINAL REPORT", "LTQ FINAL REPORT", "(NFIP) FINAL REPORT"},
       finalReport()},
      {"FormValuePreliminaryReport",
       {"NFIP PRELIMINARY REPORT", "LTQ PRELIMINARY REPORT", "NFIP MTG PRELIMINARY REPORT",
        "(NFIP) PRELIMINARY REPORT"},
       preliminaryReport()},
      {"FormValueBuildingRcProof",
       {"BUILDING RC PROOF OF LOSS", "VEXA - BLDG RC PROOF OF LOSS", "DOVK RC PROOF"},
       buildingRcProof()},
      {"FormValueRcProof",
       {"NFIP MTG RC PROOF OF LOSS", "NFIP RC PROOF OF LOSS", "LTQ RC PROOF OF LOSS", "NFIP RC PROOF",
        "REPLACEMENT COST PROOF OF LOSS"},
       rcProof()},
      {"FormValueContentsRcProof", {"CONTENTS RC PROOF OF LOSS"}, contentsRcProof()},
      {"FormValueIccProof", {"ICC PROOF OF LOSS"}, iccProof()},
      {"FormValueIccAdjusterReport", {"ICC ADJUSTER REPORT"}, iccAdjusterReport()},
      {"FormValueProofOfLoss",
       {"PROOF OF LOSS", "PROOF OF LOSS W/FRAUD", "(NY) PROOF OF LOSS W/FRAUD", "(NFIP) PROOF OF LOSS",
        "NFIP PROOF OF LOSS", "NFIP MTG PROOF OF LOSS", "LTQ PROOF OF LOSS", "SWORN PROOF OF LOSS",
        "VEXA - PROOF OF LOSS", "PROOF OF LOSS W/SUBROGATION"},
       proofOfLoss()},
      {"FormValueSwornProof", {"SWORN PROOF OF LOSS"}, swornProof()},
      {"FormValueShortFormReport", {"SHORT FORM REPORT", "QEL SHORT FORM REPORT"}, shortFormReport()},
      {"FormValueSmallLossReport", {"OSTREL < 10 REPORT"}, smallLossReport()},
      {"FormValueNfipPrelimAssessment", {"NFIP ADJUSTER PRELIM ASSESSMENT"}, nfipPrelimAssessment()},
      {"FormValuePropertyLossNotice", {"PROPERTY LOSS NOTICE"}, coverageNames()},
      {"FormValueProofParts", {"PROOF OF LOSS PART 1", "PROOF OF LOSS PART 2"}, proofParts()},
  };
  return all;
}

// ---------------------------------------------------------------- the general catalogue

std::string cut80(std::string s) {
  if (s.size() > 80) s.resize(80);
  return s;
}

// The memo on one line: at most 124 bytes, control characters as blanks.
std::string oneLine(const std::string& memo) {
  std::string s = memo.substr(0, 124);
  for (char& ch : s)
    if (static_cast<unsigned char>(ch) < 32) ch = ' ';
  return s;
}

std::string claimCsz(ClaimContext& c, const char* city, const char* state, const char* zip) {
  return qx::db::FormatCityStateZip(c.ClaimText(city), c.ClaimText(state), c.ClaimText(zip));
}
std::string insuredCsz(ClaimContext& c) {
  return claimCsz(c, "Primary Ins City", "Primary Ins State", "Primary Ins Zip");
}
std::string lossCsz(ClaimContext& c) { return claimCsz(c, "LCity", "LState", "LZip"); }
std::string roleCsz(ClaimContext& c, const char* role) {
  return qx::db::FormatCityStateZip(c.PhoneBookField(role, "City 2", 0), c.PhoneBookField(role, "State 2", 0),
                                    c.PhoneBookField(role, "Zip 2", 0));
}

std::vector<std::string> roleLines(ClaimContext& c, const char* role) {
  std::vector<std::string> lines;
  const int n = c.PhoneBookLineCount(role, "Address 2");
  for (int i = 0; i < n; ++i) lines.push_back(c.PhoneBookField(role, "Address 2", i));
  return lines;
}
std::vector<std::string> memoLines(ClaimContext& c, const char* field) {
  std::vector<std::string> lines;
  const int n = c.ClaimMemoLineCount(field);
  for (int i = 0; i < n; ++i) lines.push_back(c.ClaimMemoLine(field, i));
  return lines;
}

// Lines joined by the separator, which stands before every line after the first by
// position, even after empty lines; empty lines are left out. The city-state-zip part
// follows its own separator when it is not empty.
std::string composeAddress(const std::vector<std::string>& lines, const std::string& separator,
                           const std::string& tailSeparator, const std::string& csz) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    if (i > 0) out += separator;
    out += lines[i];
  }
  if (!csz.empty()) out += tailSeparator + csz;
  return out;
}

const char* const kCrLf = "\r\n";

enum class Tail { None, Separator, CrLf };

// A multi-line address of phone-book lines or claims memo lines.
Rule address(std::function<std::vector<std::string>(ClaimContext&)> lines, const char* separator, Tail tail,
             std::function<std::string(ClaimContext&)> csz = {}) {
  return [=](ClaimContext& c) {
    const std::string tailSep = tail == Tail::CrLf ? kCrLf : separator;
    return multiLine(composeAddress(lines(c), separator, tailSep, tail == Tail::None ? std::string() : csz(c)));
  };
}
std::function<std::vector<std::string>(ClaimContext&)> ofRole(const char* role) {
  return [=](ClaimContext& c) { return roleLines(c, role); };
}
std::function<std::vector<std::string>(ClaimContext&)> ofMemo(const char* field) {
  return [=](ClaimContext& c) { return memoLines(c, field); };
}
std::function<std::string(ClaimContext&)> cszOfRole(const char* role) {
  return [=](ClaimContext& c) { return roleCsz(c, role); };
}

void add(std::vector<Entry>& out, std::initializer_list<const char*> names, const Rule& rule) {
  for (const char* n : names) out.push_back({n, rule});
}

Rule claimField(const char* field) {
  return [=](ClaimContext& c) { return plain(c.ClaimText(field)); };
}
Rule party(int p, bool lastFirst) {
  return [=](ClaimContext& c) { return plain(c.PartyName(p, lastFirst)); };
}
Rule bookField(const char* role, const char* field) {
  return [=](ClaimContext& c) { return plain(c.PhoneBookField(role, field, 0)); };
}
Rule coverageAmount(int type, Q q) {
  return [=](ClaimContext& c) { return plain(money(c.IsFormEstimateUsed(type) ? quantity(c, type, q) : 0.0)); };
}
Rule fixedText(const char* text) {
  return [=](ClaimContext&) { return plain(text); };
}

std::string mortgagees(ClaimContext& c) {
  const std::string m1 = cut80(c.ClaimText("Mortgagee1")), m2 = cut80(c.ClaimText("Mortgagee2"));
  if (!m1.empty() && !m2.empty()) return m1 + " & " + m2;
  return m1.empty() ? m2 : m1;
}

int lossDatePart(ClaimContext& c, int part) {
  int y = 0, m = 0, d = 0;
  qx::base::DecodeDate(c.ClaimDate("DateOfLoss"), y, m, d);
  return part == 0 ? d : part == 1 ? m : y;
}

const std::vector<Entry>& general() {
  static const std::vector<Entry> all = [] {
    std::vector<Entry> g;
    add(g, {"ADJUSTER FILE NO", "ADJUSTER FILE NUMBER", "FILE NUMBER", "FILE NO", "CLAIM NUMBER", "CLAIM NO",
            "CLAIMNUMBER"},
        claimField("ClaimNumber"));
    add(g, {"QEL FILE", "CLIENT CLAIM #", "CLIENT CLAIM NO", "CO CLAIM NUMBER", "CO CLAIM NO"},
        claimField("UsersClaimName"));
    add(g, {"CARRIER NAME", "CARRIER", "COMPANY NAME", "INSURANCE CO. NAME"}, claimField("Carrier"));
    add(g, {"ADJ CO OR CARRIER", "NAME OF SERVICING OFFICE", "ENGRAINED NAME", "ENGRAINED INFORMATION"},
        claimField("ADJCompany"));
    add(g, {"AGENCY NAME", "AGENT NAME LOC", "AGENCY", "PRODUCER", "PRODUCER NAME"}, claimField("Agency"));
    add(g, {"APPLICABLE FORM"}, claimField("Forms"));
    add(g, {"CAT NO", "CATASTROPHE NUMBER"}, claimField("CatNumber"));
    add(g, {"POLICY NUMBER", "POLICY NO"}, claimField("PolicyNumber"));
    add(g, {"COV. TERM FROM", "POLICY FROM"}, claimField("PolicyFrom"));
    add(g, {"COV. TERM TO", "POLICY TO"}, claimField("PolicyTo"));
    add(g, {"CLAIMANT HOME PHONE", "HOME TELEPHONE #", "INSURED PROPERTY PHONE NUMBER", "INSURED HOME PHONE",
            "INSURED PHONE NO"},
        claimField("Primary Ins Home Phone"));
    add(g, {"CLAIMANT WORK PHONE", "INSURED WORK PHONE", "WORK TELEPHONE #"}, claimField("Primary Ins Work Phone"));
    add(g, {"MAIL CITY"}, claimField("Primary Ins City"));
    add(g, {"MAIL STATE"}, claimField("Primary Ins State"));
    add(g, {"MAIL ZIP"}, claimField("Primary Ins Zip"));
    add(g, {"LOSS CITY"}, claimField("LCity"));
    add(g, {"LOSS STATE"}, claimField("LState"));
    add(g, {"LOSS ZIP"}, claimField("LZip"));
    add(g, {"LOSS PAYEE NAME", "LOSS PAYEE(S)"}, claimField("LossPayee"));
    add(g, {"TYPE OF LOSS", "LOSS TYPE", "ORIGIN"}, claimField("TypeOfLoss"));
    add(g, {"TIME OF LOSS"}, claimField("TimeOfLoss"));
    add(g, {"DATE OF LOSS"}, claimField("DateOfLoss"));
    add(g, {"DATE OF CONTACT", "DATE INSURED CONTACTED", "CONTACT DATE"}, claimField("DContacted"));
    add(g, {"DATE ASSIGNED", "DATE LOSS ASSIGNED"}, claimField("DAssigned"));
    add(g, {"DATE RECEIVED"}, claimField("DReceived"));
    add(g, {"DATE INSPECTED", "DATE LOSS INSPECTED", "INSPECTION DATE"}, claimField("DInspected"));
    add(g, {"DATE OF REPORT", "DATE OF FORM", "DATE", "TODAY DATE", "TODAYS DATE"},
        [](ClaimContext& c) { return plain(c.Today()); });
    add(g, {"INSURED NAME", "INSURED"}, party(1, false));
    add(g, {"INSURED NAME LFM"}, party(1, true));
    add(g, {"2ND INSURED NAME"}, party(2, false));
    add(g, {"SPOUCE NAME LFM", "SPOUSE NAME LFM"}, party(2, true));
    add(g, {"ALL INSURED NAME", "ALL INTERESTS", "ALL INSUREDS", "ALL INSUREDS NAMES", "CLAIMANT",
            "FULL INSURED NAME", "INSURED FULL NAME"},
        [](ClaimContext& c) { return plain(JoinInsuredNames(c, false)); });
    add(g, {"ADJUSTER NAME", "ADJUSTER'S NAME", "ADJUSTER"},
        [](ClaimContext& c) { return plain(c.PhoneBookName("Adjuster")); });
    add(g, {"AGENTS NAME", "AGENT NAME"}, [](ClaimContext& c) {
      const std::string name = c.PhoneBookName("Agent");
      return plain(name.empty() ? c.ClaimText("Agency") : name);
    });
    add(g, {"CARRIER CONTACT", "CARRIER CONTACT NAME"}, [](ClaimContext& c) {
      const std::string name = c.PhoneBookName("Carrier");
      return plain(name.empty() ? "Claims Examiner" : name);
    });
    add(g, {"CONTRACTOR NAME"}, [](ClaimContext& c) {
      const std::string name = c.PhoneBookName("Contractor");
      return plain(name.empty() ? c.PhoneBookField("Contractor", "Company", 0) : name);
    });
    add(g, {"ADJUSTER LOCAL NUMBER", "ADJUSTER LOCAL PHONE"}, bookField("Adjuster", "Phone 8"));
    add(g, {"ADJUSTER TAX ID NO."}, bookField("Adjuster", "FTID"));
    add(g, {"ADJ CO TAX ID"}, bookField("AdjCompany", "FTID"));
    add(g, {"ADJUSTER'S SSN"}, bookField("Adjuster", "Ssn"));
    add(g, {"ADJ CO OR CARRIER CITY"}, bookField("AdjCompany", "City 2"));
    add(g, {"ADJ CO OR CARRIER STATE"}, bookField("AdjCompany", "State 2"));
    add(g, {"ADJ CO OR CARRIER ZIP"}, bookField("AdjCompany", "Zip 2"));
    add(g, {"ADJ CO OR CARRIER PHONE", "ADJUST FIRM TELEPHONE", "ADJ CO WORK PHONE", "BRANCH TELEPHONE #"},
        bookField("AdjCompany", "Phone 1"));
    add(g, {"ADJUST FIRM FAX", "BRANCH FAX #"}, bookField("AdjCompany", "Phone 3"));
    add(g, {"ADJUST FIRM EMAIL"}, bookField("AdjCompany", "Email"));
    add(g, {"ADJ EMAIL"}, bookField("Adjuster", "Email"));
    add(g, {"ADJUSTING COMPANY NAME", "ADJUSTING COMPANY"}, bookField("AdjCompany", "Company"));
    add(g, {"BRANCH NAME"}, bookField("AdjCompany", "Branch"));
    add(g, {"ADJUSTERS LICENSE NO"}, bookField("Adjuster", "License"));
    add(g, {"ADJUSTERS NFIP LICENSE NO"}, bookField("Adjuster", "NFIP"));
    add(g, {"CARRIER TELEPHONE #"}, bookField("Carrier", "Phone 1"));
    add(g, {"CARRIER FAX #"}, bookField("Carrier", "Phone 3"));
    add(g, {"CONTRACTOR PHONE"}, bookField("Contractor", "Phone 1"));
    add(g, {"CONTRACTOR LICENSE"}, bookField("Contractor", "License"));
    add(g, {"CONTRACTING FIRM"}, bookField("Contractor", "Company"));
    add(g, {"PRODUCERS PHONE NO"}, bookField("Agent", "Phone 1"));
    add(g, {"PRODUCERS PHONE EXT"}, bookField("Agent", "Ext 1"));
    add(g, {"BUILDING COVERAGE A", "BLDG. COVERAGE AMT."}, coverageAmount(2, Q::CoverageLimit));
    add(g, {"BLDG. DEDUCTIBLE AMT.", "CLAIM DEDUCT AMT"}, coverageAmount(2, Q::CoverageDeductible));
    add(g, {"APS COVERAGE B"}, coverageAmount(8, Q::CoverageLimit));
    add(g, {"CONTENTS COVERAGE AMT", "CONT. COVERAGE AMT."}, coverageAmount(9, Q::CoverageLimit));
    add(g, {"CONT. DEDUCTIBLE AMT"}, coverageAmount(9, Q::CoverageDeductible));
    add(g, {"ALE COVERAGE AMT"}, [](ClaimContext& c) {
      return c.IsFormEstimateUsed(10) ? plain(money(quantity(c, 10, Q::CoverageLimit))) : Answer();
    });
    add(g, {"OCCUPANCY DETAIL"}, estimateText(2, "TypeOfRisk"));
    add(g, {"FOUNDATION TYPE"}, estimateText(2, "Foundation"));
    add(g, {"INSURED MAILING ADDRESS"}, fixedText("SAME AS ABOVE"));
    add(g, {"BEHALF FIELD"}, fixedText(""));

    // Composed values.
    add(g, {" DATE/TIME WATER ENTERED BLDG."}, [](ClaimContext& c) {
      const std::string date = c.ClaimText("DateOfLoss"), time = c.ClaimText("TimeOfLoss");
      if (date.empty()) return plain("");
      return plain(time.empty() ? date : date + ", " + time);
    });
    add(g, {"DATE TIME OF LOSS"},
        [](ClaimContext& c) { return plain(c.ClaimText("DateOfLoss") + " at " + c.ClaimText("TimeOfLoss")); });
    add(g, {"LOSS DATE"}, claimField("DateOfLoss"));
    add(g, {"LOSS DAY"}, [](ClaimContext& c) { return plain(std::to_string(lossDatePart(c, 0))); });
    add(g, {"LOSS MONTH"}, [](ClaimContext& c) { return plain(std::to_string(lossDatePart(c, 1))); });
    add(g, {"LOSS YEAR"}, [](ClaimContext& c) { return plain(std::to_string(lossDatePart(c, 2))); });
    add(g, {"LOSS MONTH STRING"}, [](ClaimContext& c) {
      static const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
      const int m = lossDatePart(c, 1);
      return plain(m >= 1 && m <= 12 ? kMonths[m - 1] : "");
    });
    add(g, {"MERIDIAN"}, [](ClaimContext& c) { return plain(c.ClaimBool("PM") ? "PM" : "AM"); });
    add(g, {"POLICY TERM"}, [](ClaimContext& c) {
      const std::string from = cut80(c.ClaimText("PolicyFrom"));
      return plain(from.empty() ? "" : from + " - " + cut80(c.ClaimText("PolicyTo")));
    });
    add(g, {"MORTGAGEE OTHER INTEREST", "MORTGAGEE/OTHER INTEREST", "MORTGAGEE NAME", "MORTGAGEE(S)",
            "MORTAGAGEE(S)", "OTHER INTEREST", "INTEREST DETAIL"},
        [](ClaimContext& c) { return plain(mortgagees(c)); });
    add(g, {"INSURED MORTGAGEE(S)"}, [](ClaimContext& c) {
      std::string out = mortgagees(c);
      const std::string name = cut80(c.PartyName(1, false));
      if (!name.empty()) out += " / " + name;
      return plain(out);
    });
    add(g, {"FORWARD ADDRESS 2"}, [](ClaimContext& c) { return plain(oneLine(c.ClaimMemo("Secondary Ins Street"))); });
    add(g, {"FORWARD CITY STATE ZIP 2"}, [](ClaimContext& c) {
      return plain(claimCsz(c, "Secondary Ins City", "Secondary Ins State", "Secondary Ins Zip"));
    });
    add(g, {"INSURED PROPERTY ADDRESS"},
        [](ClaimContext& c) { return plain(oneLine(c.ClaimMemo("Primary Ins Street")) + "\n" + insuredCsz(c)); });
    add(g, {"INSURED MAIL CITY STATE ZIP ADDRESS"}, [](ClaimContext& c) { return plain(insuredCsz(c)); });
    add(g, {"LOSS CSZ"}, [](ClaimContext& c) { return plain(lossCsz(c)); });

    // Multi-line and joined addresses.
    add(g, {"ADJUSTING FIRM ADDRESS"}, address(ofRole("AdjCompany"), kCrLf, Tail::CrLf, cszOfRole("AdjCompany")));
    add(g, {"ADJ CO OR CARRIER STREET"}, address(ofRole("AdjCompany"), kCrLf, Tail::None));
    add(g, {"ADJ CO ADDRESS"}, address(ofRole("AdjCompany"), ", ", Tail::Separator, cszOfRole("AdjCompany")));
    add(g, {"ADJ CO STREET"}, address(ofRole("AdjCompany"), ", ", Tail::None));
    add(g, {"ADJ CO CSZ"}, [](ClaimContext& c) { return plain(roleCsz(c, "AdjCompany")); });
    add(g, {"ADJUSTER MAILING ADDRESS"}, address(ofRole("Adjuster"), ", ", Tail::Separator, cszOfRole("Adjuster")));
    add(g, {"CARRIER ADDRESS 1 LINE", "CARRIER ADDRESS", "CARRIER STREET ADDRESS"},
        address(ofRole("Carrier"), ", ", Tail::Separator, cszOfRole("Carrier")));
    add(g, {"CARRIER MAILING ADDRESS"}, address(ofRole("Carrier"), ", ", Tail::CrLf, cszOfRole("Carrier")));
    add(g, {"CONTRACTOR MAILING ADDRESS"},
        address(ofRole("Contractor"), kCrLf, Tail::CrLf, cszOfRole("Contractor")));
    add(g, {"AGENCY LOCATION", "PRODUCERS STREET ADDRESS"}, address(ofRole("Agent"), ", ", Tail::None));
    add(g, {"PRODUCERS CSZ"}, [](ClaimContext& c) { return plain(roleCsz(c, "Agent")); });
    add(g, {"FORWARD ADVANCE TO"},
        address(
            [](ClaimContext& c) {
              std::vector<std::string> lines{c.PhoneBookField("AdjCompany", "Company", 0)};
              for (auto& l : roleLines(c, "AdjCompany")) lines.push_back(std::move(l));
              return lines;
            },
            kCrLf, Tail::CrLf, cszOfRole("AdjCompany")));
    add(g, {"INSURED MAIL STREET ADDRESS", "MAIL STREET", "MAIL  ADDRESS"},
        address(ofMemo("Primary Ins Street"), ", ", Tail::None));
    add(g, {"MAILING ADDRESS 1 LINE"}, address(ofMemo("Primary Ins Street"), ", ", Tail::Separator, insuredCsz));
    add(g, {"LOSS ADDRESS 1 LINE", "LOSS COMPLETE ADDRESS"}, address(ofMemo("LStreet"), ", ", Tail::Separator, lossCsz));
    add(g, {"LOSS STREET 1 LINE", "LOSS STREET ADDRESS"}, address(ofMemo("LStreet"), ", ", Tail::None));
    auto storedMemo = [](const char* field, std::string (*csz)(ClaimContext&)) -> Rule {
      return [=](ClaimContext& c) {
        std::string out = c.ClaimMemo(field);
        if (csz) {
          const std::string tail = csz(c);
          if (!tail.empty()) out += kCrLf + tail;
        }
        return multiLine(out);
      };
    };
    add(g, {"INSURED ADDRESS", "MAILING ADDRESS"}, storedMemo("Primary Ins Street", insuredCsz));
    add(g, {"LOSS LOCATION", "LOCATION", "LOSS ADDRESS", "PROP ADDRESS"}, storedMemo("LStreet", lossCsz));
    add(g, {"LOSS STREET"}, storedMemo("LStreet", nullptr));
    return g;
  }();
  return all;
}

const Entry* find(const std::vector<Entry>& entries, const std::string& name) {
  for (const Entry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- helpers

bool IsFormEstimateUsed(ClaimContext& claim, int estimateType) { return claim.IsFormEstimateUsed(estimateType); }

std::string GetFormEstimateMoney(ClaimContext& claim, int estimateType, std::string_view field) {
  return money(claim.IsFormEstimateUsed(estimateType) ? claim.EstimateFloat(estimateType, field) : 0.0);
}

std::string GetFormEstimateText(ClaimContext& claim, int estimateType, std::string_view field) {
  return claim.IsFormEstimateUsed(estimateType) ? claim.EstimateText(estimateType, field) : std::string();
}

double GetFormEstimateFloat(ClaimContext& claim, int estimateType, std::string_view field) {
  return claim.IsFormEstimateUsed(estimateType) ? claim.EstimateFloat(estimateType, field) : 0.0;
}

std::string JoinInsuredNames(ClaimContext& claim, bool lastFirst) {
  std::string out;
  for (int party = 1; party <= 3; ++party) {
    const std::string name = claim.PartyName(party, lastFirst);
    if (name.empty()) continue;
    if (!out.empty()) out += " & ";
    out += name;
  }
  return out;
}

// ---------------------------------------------------------------- lookup

std::optional<SubfieldAnswer> SubfieldValue(ClaimContext& claim, std::string_view name, std::string_view formTitle) {
  const std::string upperName = qx::base::UpperCase(name), upperTitle = qx::base::UpperCase(formTitle);
  for (const Family& f : families()) {
    if (std::find(f.titles.begin(), f.titles.end(), upperTitle) == f.titles.end()) continue;
    if (const Entry* e = find(f.entries, upperName)) return e->rule(claim);
  }
  if (const Entry* e = find(general(), upperName)) return e->rule(claim);
  return std::nullopt;
}

void GetSubfieldValue(ClaimContext& claim, const std::string& name, const std::string& formTitle, int index,
                      SubfieldFont&, std::array<double, 3>&, std::array<bool, 3>&,
                      std::array<std::int32_t, 3>& integers, bool& changed, std::optional<std::string>& pValue,
                      std::string& sValue) {
  if (AnswerBit(integers[2], index)) return;
  sValue.clear();
  pValue.reset();
  changed = false;
  if (const auto answer = SubfieldValue(claim, name, formTitle)) {
    changed = true;
    if (answer->multiLine) pValue = answer->text;
    else sValue = answer->text;
  }
  SetAnswerBit(integers[0], index, changed);
}

TSubfieldValueProc SubfieldValueProc(ClaimContext& claim) {
  return [&claim](const std::string& name, const std::string& formTitle, int index, SubfieldFont& font,
                  std::array<double, 3>& reals, std::array<bool, 3>& logicals, std::array<std::int32_t, 3>& integers,
                  bool& changed, std::optional<std::string>& pValue, std::string& sValue) {
    GetSubfieldValue(claim, name, formTitle, index, font, reals, logicals, integers, changed, pValue, sValue);
  };
}

std::vector<SubfieldFamily> SubfieldFamilies() {
  std::vector<SubfieldFamily> out;
  for (const Family& f : families()) {
    SubfieldFamily s{f.handler, f.titles, {}};
    for (const Entry& e : f.entries) s.names.push_back(e.name);
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<std::string> GeneralSubfieldNames() {
  std::vector<std::string> out;
  for (const Entry& e : general()) out.push_back(e.name);
  return out;
}

}  // namespace qx::forms
