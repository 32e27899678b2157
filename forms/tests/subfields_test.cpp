/*
 * Checks which claim value a form prompt receives, given the prompt's name and the form's title.
 * An in-memory claim supplies fields, memos, phone book entries and estimates, with amounts chosen
 * so that a wrong source shows in the digits. Two tables of expected texts are compared with the
 * catalogues of names in both directions, so a name added on one side only fails. A title can
 * select a family of names that is tried first, and the general catalogue answers the rest. The
 * last tests follow the values through the fill-in callback and into the form tables.
 */
#include "qx/forms/subfields.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "form_tables.h"
#include "qx/base/format.h"
#include "qx/base/ui.h"

namespace qx::forms {
namespace {

// A claim held in memory. Each estimate type's amounts lie in their own power of ten
// (building 1e5, A.P.S. 1e4, contents 1e3, A.L.E. 1e2), so a value taken from the
// wrong estimate, or a sum over the wrong types, shows in its digits.
class MemoryClaim : public ClaimContext {
 public:
  struct Estimate {
    // When false, reading any amount or text of this estimate throws, so the code under test has
    // to ask IsFormEstimateUsed first.
    bool used = true;
    std::map<std::string, double> floats;
    std::map<std::string, std::string> texts;
    qx::estimate::EstimateSettlement settlement;
    qx::estimate::CoverageLimits limits;
  };

  std::map<std::string, std::string> text;
  std::map<std::string, bool> flags;
  // Dates as day numbers, separate from the printed dates in text. A test that clears the date of
  // loss therefore has to clear both.
  std::map<std::string, double> dates;
  std::map<std::string, std::string> memos;
  // Parties are numbered from 1, so row 0 stays empty. The second index is 0 for first name first
  // and 1 for last name first.
  std::string parties[5][2];  // [party][lastFirst]
  // A role missing from this map raises an error, while a missing field of a known role just reads
  // as empty.
  std::map<std::string, std::map<std::string, std::string>> book;  // role -> field -> value; "Name"
  std::map<int, Estimate> estimates;
  int settlementReads = 0;

  // Type 2 is the building, 8 A.P.S. and 9 contents; any other number, 10 for A.L.E. included,
  // falls to the smallest base.
  static double base(int type) { return type == 2 ? 1e5 : type == 8 ? 1e4 : type == 9 ? 1e3 : 1e2; }

  MemoryClaim() {
    text = {{"ClaimNumber", "CLM-1"}, {"UsersClaimName", "USR-2"}, {"Carrier", "Carrier Co"},
            {"ADJCompany", "Adj Co"}, {"Agency", "Agency Co"}, {"Forms", "HO-3 Form"}, {"CatNumber", "CAT-7"},
            {"PolicyNumber", "POL-9"}, {"PolicyFrom", "2/1/2024"}, {"PolicyTo", "2/1/2025"},
            {"Primary Ins Home Phone", "(570) 555-0101"}, {"Primary Ins Work Phone", "(570) 555-0102"},
            {"Primary Ins City", "Stroudsburg"}, {"Primary Ins State", "PA"}, {"Primary Ins Zip", "18360"},
            {"LCity", "Tannersville"}, {"LState", "PA"}, {"LZip", "18372"}, {"LossPayee", "Payee Bank"},
            {"TypeOfLoss", "Wind"}, {"TimeOfLoss", "4:40 PM"}, {"DateOfLoss", "6/14/2024"},
            {"DContacted", "6/15/2024"}, {"DAssigned", "6/16/2024"}, {"DReceived", "6/17/2024"},
            {"DInspected", "6/18/2024"}, {"Mortgagee1", "First Bank"}, {"Mortgagee2", "Second Bank"},
            {"Secondary Ins City", "Easton"}, {"Secondary Ins State", "PA"}, {"Secondary Ins Zip", "18042"}};
    flags = {{"PM", true}};
    dates = {{"DateOfLoss", qx::base::EncodeDate(2024, 6, 14)}};
    // Lines end with CR LF. The loss street begins with an empty line on purpose, since address
    // joining has to keep that line's separator.
    memos = {{"Primary Ins Street", "418 Juniper Road\r\nUnit 2"},
             {"LStreet", "\r\n77 Loss Lane"},
             {"Secondary Ins Street", "9 Forward St\r\nApt 1"}};
    // The fourth party has no name, so lists of all insureds must leave it out without a dangling
    // separator.
    const char* names[4][2] = {{"Martin J. Osterhout", "Osterhout, Martin J."},
                               {"Carol Osterhout", "Osterhout, Carol"},
                               {"Ann Lee", "Lee, Ann"},
                               {"", ""}};
    for (int p = 0; p < 4; ++p)
      for (int lf = 0; lf < 2; ++lf) parties[p + 1][lf] = names[p][lf];
    book["Adjuster"] = {{"Name", "Dana R. Whitcomb"}, {"Phone 8", "555-0008"}, {"FTID", "11-1111111"},
                        {"Ssn", "123-45-6789"}, {"Email", "dana@adj"}, {"License", "LIC-1"}, {"NFIP", "NFIP-1"},
                        {"Address 2", "1200 Hamilton St\r\nSuite 410"}, {"City 2", "Allentown"}, {"State 2", "PA"},
                        {"Zip 2", "18101"}};
    // The company's zip ends in 2 and the adjuster's in 1, so an address taken from the wrong role
    // can be told apart although both are in the same city.
    book["AdjCompany"] = {{"Company", "Northgate Adjusting"}, {"Branch", "Allentown Branch"}, {"FTID", "22-2222222"},
                          {"City 2", "Allentown"}, {"State 2", "PA"}, {"Zip 2", "18102"}, {"Phone 1", "555-0130"},
                          {"Phone 3", "555-0131"}, {"Email", "claims@northgate"}, {"Address 2", "PO Box 5"}};
    // No "Name" here: the carrier contact then comes out as the fixed words "Claims Examiner".
    book["Carrier"] = {{"Phone 1", "800-555-0190"}, {"Phone 3", "800-555-0191"}, {"Address 2", "75 Commerce Dr"},
                       {"City 2", "Harrisburg"}, {"State 2", "PA"}, {"Zip 2", "17110"}};
    book["Agent"] = {{"Name", "Ellis T. Brandt"}, {"Phone 1", "555-0148"}, {"Ext 1", "12"},
                     {"Address 2", "22 Main St\r\nFloor 2"}, {"City 2", "Stroudsburg"}, {"State 2", "PA"},
                     {"Zip 2", "18360"}};
    // Without a "Name" the contractor's company stands in for it, and without address fields the
    // mailing address is empty.
    book["Contractor"] = {{"Company", "Summit Roofing"}, {"Phone 1", "555-0199"}, {"License", "HIC-42"}};
    for (int type : {2, 8, 9, 10}) {
      const double b = base(type);
      Estimate e;
      // Each amount is a factor times the type's base, so the digits name the source: VRCV of the
      // building is 4.10 * 100000 = 410000, that of contents 4100. VRCV and EstUppRCV share a
      // factor, as do VACV and EstUppACV, so these tests cannot tell the two of a pair apart.
      e.floats = {{"VRCV", 4.10 * b}, {"VACV", 3.10 * b}, {"EstUppRCV", 4.10 * b}, {"EstUppACV", 3.10 * b},
                  {"RemovalProtection", 1.10 * b}, {"ACV", 2.20 * b}, {"VDEP", 1.90 * b}};
      // Only the building has floor areas; together they make 1750, the expected living area and
      // the divisor for the price per square foot.
      if (type == 2) e.floats.insert({{"VSQFT1", 1000}, {"VSQFT2", 500}, {"VSQFT3", 250}});
      // The building's words differ from those of the other types, so "Dwelling", "Basement" and
      // "37" prove that type 2 was read.
      e.texts = {{"TypeOfRisk", type == 2 ? "Dwelling" : "Other"}, {"Foundation", type == 2 ? "Basement" : "Slab"},
                 {"Age", type == 2 ? "37" : "5"}};
      auto& s = e.settlement;
      s.applyCoverage = s.rccApplies = s.rccMet = true;
      s.rcvTotal = 2.50 * b;
      s.acvTotal = 2.00 * b;
      s.salvage = 1.20 * b;
      s.deductible = 1.30 * b;
      s.excess = 1.40 * b;
      s.claimAmount = 1.50 * b;
      // The limit leaves 4.50 - 1.50 = 3.00 bases of room above the claim amount. That is more
      // than the holdback of 1.80, so by default the replacement cost claim is the whole holdback,
      // 180000 for the building.
      s.limit = 4.50 * b;
      s.recoverableTotal = 1.60 * b;
      s.nonRecoverableTotal = 1.70 * b;
      s.recoverableHoldback = 1.80 * b;
      // Limit and deductible differ from the settlement's 4.50 and 1.30, which shows the two
      // sources apart: 460000 is a coverage limit and 450000 a settlement limit.
      e.limits = {true, 4.60 * b, 1.05 * b};
      estimates[type] = e;
    }
  }

  std::string ClaimText(std::string_view f) override { return get(text, f); }
  // An unknown flag reads as false, and an unknown date below as 0, because the map creates the
  // missing entry.
  bool ClaimBool(std::string_view f) override { return flags[std::string(f)]; }
  double ClaimDate(std::string_view f) override { return dates[std::string(f)]; }
  std::string ClaimMemo(std::string_view f) override { return get(memos, f); }
  // Lines count from 0. A line past the end is empty rather than an error.
  std::string ClaimMemoLine(std::string_view f, int line) override {
    const auto lines = split(get(memos, f));
    return line < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(line)] : "";
  }
  int ClaimMemoLineCount(std::string_view f) override { return static_cast<int>(split(get(memos, f)).size()); }
  std::string PartyName(int p, bool lf) override { return p >= 1 && p <= 4 ? parties[p][lf ? 1 : 0] : ""; }
  // The role is checked before the field, so asking for a missing role throws whatever field or
  // line is wanted.
  std::string PhoneBookField(std::string_view role, std::string_view f, int line) override {
    const auto lines = split(get(entry(role), f));
    return line < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(line)] : "";
  }
  int PhoneBookLineCount(std::string_view role, std::string_view f) override {
    return static_cast<int>(split(get(entry(role), f)).size());
  }
  std::string PhoneBookName(std::string_view role) override { return get(entry(role), "Name"); }
  // The count comes first so that merely asking about a type does not create an estimate, whose
  // default would be used.
  bool IsFormEstimateUsed(int type) override { return estimates.count(type) && estimates[type].used; }
  // A field name that is not in the map gives 0, so a misspelled name shows up as a wrong amount
  // instead of an exception.
  double EstimateFloat(int type, std::string_view f) override { return used(type).floats[std::string(f)]; }
  std::string EstimateText(int type, std::string_view f) override { return used(type).texts[std::string(f)]; }
  qx::estimate::EstimateSettlement Settlement(int type) override {
    ++settlementReads;
    return used(type).settlement;
  }
  qx::estimate::CoverageLimits CoverageLimits(int type) override { return used(type).limits; }
  // A fixed day keeps the expected report dates independent of the clock.
  std::string Today() override { return "12/17/2026"; }

 private:
  static std::string get(const std::map<std::string, std::string>& m, std::string_view k) {
    const auto it = m.find(std::string(k));
    return it == m.end() ? std::string() : it->second;
  }
  // Memo lines as the platform counts them: a text without line ends is one line.
  static std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    // An empty text has no lines at all, not one empty line.
    if (s.empty()) return out;
    std::size_t start = 0, crlf;
    while ((crlf = s.find("\r\n", start)) != std::string::npos) {
      out.push_back(s.substr(start, crlf - start));
      start = crlf + 2;
    }
    // Only a remainder is added, so a closing CR LF makes no extra line. "\r\n77 Loss Lane" gives
    // an empty line and "77 Loss Lane", while "a\r\n" gives just "a".
    if (start < s.size()) out.push_back(s.substr(start));
    return out;
  }
  std::map<std::string, std::string>& entry(std::string_view role) {
    const auto it = book.find(std::string(role));
    // The tests compare this text word for word, to see that the error passes through the code
    // under test unchanged.
    if (it == book.end()) throw std::runtime_error("Invalid Phone Book Field - " + std::string(role));
    return it->second;
  }
  // Guards each read of an estimate. A value rule that forgets to check for use ends in this
  // exception instead of passing with a zero.
  Estimate& used(int type) {
    if (!IsFormEstimateUsed(type)) throw std::logic_error("read of an unused estimate");
    return estimates[type];
  }
};

std::string m(double v) { return qx::base::FormatMoney(v); }

// Expected values of the family names, by family handler.
std::map<std::string, std::map<std::string, std::string>> familyExpectations() {
  std::map<std::string, std::string> vocab;
  // The prefix picks the estimate type and the word after it the amount, so these two tables give
  // 27 names. "BLDG. UNIT SALVAGE" is 1.20 * 10000 = 12000.
  const std::pair<const char*, int> prefixes[] = {{"BLDG. MAIN ", 2}, {"BLDG. UNIT ", 8}, {"CONTENTS MAIN ", 9}};
  const std::pair<const char*, double> words[] = {
      {"RCV", 4.10}, {"ACV", 3.10}, {"GROSS LOSS RCV", 2.50}, {"COVERED DAMAGE ACV", 2.00},
      {"REMOVAL / PROTECTION", 1.10}, {"SALVAGE", 1.20}, {"DEDUCTIBLE", 1.30}, {"EXCESS OVER LIMIT", 1.40},
      {"CLAIM PAYABLE (ACV)", 1.50}};
  for (const auto& [p, type] : prefixes)
    for (const auto& [w, f] : words) vocab[std::string(p) + w] = m(f * MemoryClaim::base(type));
  // Takes the given words under all three prefixes from the full set, for families that list only
  // a few of them.
  auto only = [&](std::initializer_list<const char*> ws) {
    std::map<std::string, std::string> out;
    for (const auto& [p, type] : prefixes)
      for (const char* w : ws) out[std::string(p) + w] = vocab[std::string(p) + w];
    return out;
  };
  // On a name in both maps the value of the first one stays.
  auto merged = [](std::map<std::string, std::string> a, const std::map<std::string, std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  const auto sworn = only({"COVERED DAMAGE ACV", "GROSS LOSS RCV", "CLAIM PAYABLE (ACV)"});
  // These come from the coverage limits, with factors 4.60 and 1.05, and not from the settlement.
  const std::map<std::string, std::string> coverages = {
      {"BUILDING COVERAGE", m(460000)}, {"BUILDING DEDUCTIBLE", m(105000)}, {"A.P.S. COVERAGE", m(46000)},
      {"A.P.S. DEDUCTIBLE", m(10500)},  {"CONTENTS COVERAGE", m(4600)},     {"CONTENTS DEDUCTIBLE", m(1050)},
      {"A.L.E. COVERAGE", m(460)},      {"A.L.E. DEDUCTIBLE", m(105)}};
  // The digits show which types and fields a sum takes. 495000 is 4.50 * (100000 + 10000),
  // building and A.P.S. 499950 adds contents and A.L.E. to that. ACV VALUE is 3.10 * 111000 =
  // 344100, without A.L.E.; TOTAL LOSS ACV adds the A.L.E. amount of 2.20 * 100 = 220. The
  // deductible totals use 3.90, which is salvage 1.20, deductible 1.30 and excess 1.40 together.
  return {
      {"FormValueHjsbReport",
       {{"BUILDING POLICY AMT", m(450000)}, {"TOTAL BLDG INSURANCE", m(450000)}, {"CONTENTS POLICY AMT", m(4500)},
        {"TOT CONTENTS", m(4500)}, {"RCV BLDG AMT", m(410000)}, {"RCV CONT AMT", m(4100)},
        {"ACV BLDG AMT", m(310000)}, {"ACV CONT AMT", m(3100)}, {"CLAIM PAYABLE BLDG", m(200000)},
        {"CLAIM PAYABLE CONT", m(2000)}}},
      {"FormValueFinalReport",
       merged(vocab, {{"MAIN BUILDING RCV", m(410000)}, {"R/C CLAIM", m(180000)},
                      {"INS. QUAL R/C COV. YES X", "X"}, {"INS. QUAL R/C COV. NO X", "  "},
                      {"INS. QUAL R/C COV. N/A X", "  "}})},
      {"FormValuePreliminaryReport",
       {{"ALE DEDUCTIBLE AMT", m(105)}, {"ALE COVERAGE AMT.", m(460)}, {"NO BASEMENT X", "<none>"},
        {"UNFIN. BASEMENT X", "<none>"}, {"FINISHED BASEMENT X", "<none>"}, {"BLDG. ELEVATED YES X", "<none>"},
        {"BLDG. ELEVATED NO X", "<none>"}}},
      {"FormValueBuildingRcProof",
       {{"RISK TYPE", "Dwelling"}, {"PROPERTY INSURANCE", m(495000)}, {"FULL REPLACEMENT COST", m(451000)},
        {"FULL COST OF REPAIR", m(275000)}, {"TOTAL DEPRECIATION", m(363000)}, {"DEDUCTIBLE", m(429000)},
        {"RC CLAIM", m(198000)}}},
      {"FormValueRcProof",
       {{"RISK TYPE", "Dwelling"}, {"PROPERTY INSURANCE", m(495000)}, {"FULL REPLACEMENT COST", m(451000)},
        {"FULL COST OF REPAIR", m(275000)}, {"TOTAL DEPRECIATION", m(363000)}, {"DEDUCTIBLE", m(429000)},
        {"RC CLAIM", m(180000)}, {"RECOVERABLE DEPRECIATION", m(160000)},
        {"NON-RECOVERABLE DEPRECIATION", m(203000)}}},
      {"FormValueContentsRcProof",
       {{"RISK TYPE", "Dwelling"}, {"PROPERTY INSURANCE", m(4500)}, {"FULL REPLACEMENT COST", m(4100)},
        {"FULL COST OF REPAIR", m(2500)}, {"TOTAL DEPRECIATION", m(3300)}, {"DEDUCTIBLE", m(3900)},
        {"RC CLAIM", m(1800)}}},
      {"FormValueIccProof",
       {{"OCCUPANCY", "Dwelling"}, {"AMT OF BLDG COV", m(450000)}, {"BLDG RCV AMT", m(410000)},
        {"ACV BUILDING", m(310000)}, {"BLDG ACV AMT", m(310000)}}},
      {"FormValueIccAdjusterReport", {{"OCCUPANCY TYPE", "Dwelling"}, {"BUILDING COVERAGE", m(450000)}}},
      {"FormValueProofOfLoss",
       {{"OCCUPANCY DETAIL", "Dwelling"}, {"TOTAL POLICY COVERAGE AMT.", m(499950)},
        {"BLDG. MAIN COVERAGE AMT.", m(450000)}, {"CONTS. COVERAGE AMT.", m(4500)}, {"ACV VALUE", m(344100)},
        {"BLDG. ACV AMT.", m(341000)}, {"CONTS. ACV AMT.", m(3100)}, {"TOTAL RCV AMT.", m(399600)},
        {"TOTAL LOSS ACV", m(344320)}, {"TOTAL DEP. AMT.", m(366300)}, {"RECOVERABLE DEP. AMT.", m(160000)},
        {"NON-RECOVERABLE DEP. AMT.", m(206300)}, {"TOTAL LOSS DEDUCTIBLE", m(433290)},
        {"TOTAL DEDUCTIBLE AMT.", m(432900)}}},
      {"FormValueSwornProof", sworn},
      {"FormValueShortFormReport",
       merged(coverages, {{"BUILDING TYPE", "Dwelling"}, {"BUILDING AGE", "37"}, {"LIVING AREA", "1750.0"},
                          {"REPLACEMENT COST", m(410000)}, {"DEPRECIATION", m(190000)}})},
      {"FormValueSmallLossReport",
       {{"AGE OF BUILDING", "37"}, {"APS. COVERAGE AMT.", m(45000)}, {"SF.TOTAL", "1750.0"},
        {"PRICE PER SF", m(410000.0 / 1750)}, {"BLDG.RC TOTAL", m(410000)}, {"BLDG.ACV TOTAL", m(310000)}}},
      {"FormValueNfipPrelimAssessment", only({"RCV", "ACV", "GROSS LOSS RCV"})},
      {"FormValuePropertyLossNotice", coverages},
      {"FormValueProofParts",
       merged(sworn, {{"ACV VALUE", m(344100)}, {"TOTAL RCV AMT.", m(399600)}, {"TOTAL LOSS ACV", m(344320)},
                      {"TOTAL LOSS DEDUCTIBLE", m(433290)}})},
  };
}

// The street exactly as the memo holds it, for addresses that keep the line end between its lines.
const std::string kPlace = "418 Juniper Road\r\nUnit 2";

// Names grouped by the value they share. Joining differs from name to name and must match exactly:
// the same street appears with CR LF, with a comma or with two spaces between its lines, and
// "INSURED PROPERTY ADDRESS" puts a bare line feed before the city.
std::map<std::string, std::string> generalExpectations() {
  std::map<std::string, std::string> e;
  // Assigns one value to several names; a name given twice would silently keep the later value.
  auto set = [&](std::initializer_list<const char*> names, const std::string& v) {
    for (const char* n : names) e[n] = v;
  };
  set({"ADJUSTER FILE NO", "ADJUSTER FILE NUMBER", "FILE NUMBER", "FILE NO", "CLAIM NUMBER", "CLAIM NO",
       "CLAIMNUMBER"},
      "CLM-1");
  set({"QEL FILE", "CLIENT CLAIM #", "CLIENT CLAIM NO", "CO CLAIM NUMBER", "CO CLAIM NO"}, "USR-2");
  set({"CARRIER NAME", "CARRIER", "COMPANY NAME", "INSURANCE CO. NAME"}, "Carrier Co");
  set({"ADJ CO OR CARRIER", "NAME OF SERVICING OFFICE", "ENGRAINED NAME", "ENGRAINED INFORMATION"}, "Adj Co");
  set({"AGENCY NAME", "AGENT NAME LOC", "AGENCY", "PRODUCER", "PRODUCER NAME"}, "Agency Co");
  set({"APPLICABLE FORM"}, "HO-3 Form");
  set({"CAT NO", "CATASTROPHE NUMBER"}, "CAT-7");
  set({"POLICY NUMBER", "POLICY NO"}, "POL-9");
  set({"COV. TERM FROM", "POLICY FROM"}, "2/1/2024");
  set({"COV. TERM TO", "POLICY TO"}, "2/1/2025");
  set({"CLAIMANT HOME PHONE", "HOME TELEPHONE #", "INSURED PROPERTY PHONE NUMBER", "INSURED HOME PHONE",
       "INSURED PHONE NO"},
      "(570) 555-0101");
  set({"CLAIMANT WORK PHONE", "INSURED WORK PHONE", "WORK TELEPHONE #"}, "(570) 555-0102");
  set({"MAIL CITY"}, "Stroudsburg");
  set({"MAIL STATE"}, "PA");
  set({"MAIL ZIP"}, "18360");
  set({"LOSS CITY"}, "Tannersville");
  set({"LOSS STATE"}, "PA");
  set({"LOSS ZIP"}, "18372");
  set({"LOSS PAYEE NAME", "LOSS PAYEE(S)"}, "Payee Bank");
  set({"TYPE OF LOSS", "LOSS TYPE", "ORIGIN"}, "Wind");
  set({"TIME OF LOSS"}, "4:40 PM");
  set({"DATE OF LOSS", "LOSS DATE"}, "6/14/2024");
  set({"DATE OF CONTACT", "DATE INSURED CONTACTED", "CONTACT DATE"}, "6/15/2024");
  set({"DATE ASSIGNED", "DATE LOSS ASSIGNED"}, "6/16/2024");
  set({"DATE RECEIVED"}, "6/17/2024");
  set({"DATE INSPECTED", "DATE LOSS INSPECTED", "INSPECTION DATE"}, "6/18/2024");
  set({"DATE OF REPORT", "DATE OF FORM", "DATE", "TODAY DATE", "TODAYS DATE"}, "12/17/2026");
  set({"INSURED NAME", "INSURED"}, "Martin J. Osterhout");
  set({"INSURED NAME LFM"}, "Osterhout, Martin J.");
  set({"2ND INSURED NAME"}, "Carol Osterhout");
  set({"SPOUCE NAME LFM", "SPOUSE NAME LFM"}, "Osterhout, Carol");
  set({"ALL INSURED NAME", "ALL INTERESTS", "ALL INSUREDS", "ALL INSUREDS NAMES", "CLAIMANT", "FULL INSURED NAME",
       "INSURED FULL NAME"},
      "Martin J. Osterhout & Carol Osterhout & Ann Lee");
  set({"ADJUSTER NAME", "ADJUSTER'S NAME", "ADJUSTER"}, "Dana R. Whitcomb");
  set({"AGENTS NAME", "AGENT NAME"}, "Ellis T. Brandt");
  set({"CARRIER CONTACT", "CARRIER CONTACT NAME"}, "Claims Examiner");
  set({"CONTRACTOR NAME"}, "Summit Roofing");
  set({"ADJUSTER LOCAL NUMBER", "ADJUSTER LOCAL PHONE"}, "555-0008");
  set({"ADJUSTER TAX ID NO."}, "11-1111111");
  set({"ADJ CO TAX ID"}, "22-2222222");
  set({"ADJUSTER'S SSN"}, "123-45-6789");
  set({"ADJ CO OR CARRIER CITY"}, "Allentown");
  set({"ADJ CO OR CARRIER STATE"}, "PA");
  set({"ADJ CO OR CARRIER ZIP"}, "18102");
  set({"ADJ CO OR CARRIER PHONE", "ADJUST FIRM TELEPHONE", "ADJ CO WORK PHONE", "BRANCH TELEPHONE #"}, "555-0130");
  set({"ADJUST FIRM FAX", "BRANCH FAX #"}, "555-0131");
  set({"ADJUST FIRM EMAIL"}, "claims@northgate");
  set({"ADJ EMAIL"}, "dana@adj");
  set({"ADJUSTING COMPANY NAME", "ADJUSTING COMPANY"}, "Northgate Adjusting");
  set({"BRANCH NAME"}, "Allentown Branch");
  set({"ADJUSTERS LICENSE NO"}, "LIC-1");
  set({"ADJUSTERS NFIP LICENSE NO"}, "NFIP-1");
  set({"CARRIER TELEPHONE #"}, "800-555-0190");
  set({"CARRIER FAX #"}, "800-555-0191");
  set({"CONTRACTOR PHONE"}, "555-0199");
  set({"CONTRACTOR LICENSE"}, "HIC-42");
  set({"CONTRACTING FIRM"}, "Summit Roofing");
  set({"PRODUCERS PHONE NO"}, "555-0148");
  set({"PRODUCERS PHONE EXT"}, "12");
  set({"BUILDING COVERAGE A", "BLDG. COVERAGE AMT."}, m(460000));
  set({"BLDG. DEDUCTIBLE AMT.", "CLAIM DEDUCT AMT"}, m(105000));
  set({"APS COVERAGE B"}, m(46000));
  set({"CONTENTS COVERAGE AMT", "CONT. COVERAGE AMT."}, m(4600));
  set({"CONT. DEDUCTIBLE AMT"}, m(1050));
  set({"ALE COVERAGE AMT"}, m(460));
  set({"OCCUPANCY DETAIL"}, "Dwelling");
  set({"FOUNDATION TYPE"}, "Basement");
  set({"INSURED MAILING ADDRESS"}, "SAME AS ABOVE");
  set({"BEHALF FIELD"}, "");
  set({" DATE/TIME WATER ENTERED BLDG."}, "6/14/2024, 4:40 PM");
  set({"DATE TIME OF LOSS"}, "6/14/2024 at 4:40 PM");
  set({"LOSS DAY"}, "14");
  set({"LOSS MONTH"}, "6");
  set({"LOSS YEAR"}, "2024");
  set({"LOSS MONTH STRING"}, "June");
  set({"MERIDIAN"}, "PM");
  set({"POLICY TERM"}, "2/1/2024 - 2/1/2025");
  set({"MORTGAGEE OTHER INTEREST", "MORTGAGEE/OTHER INTEREST", "MORTGAGEE NAME", "MORTGAGEE(S)", "MORTAGAGEE(S)",
       "OTHER INTEREST", "INTEREST DETAIL"},
      "First Bank & Second Bank");
  set({"INSURED MORTGAGEE(S)"}, "First Bank & Second Bank / Martin J. Osterhout");
  set({"FORWARD ADDRESS 2"}, "9 Forward St  Apt 1");
  set({"FORWARD CITY STATE ZIP 2"}, "Easton, PA 18042");
  set({"INSURED PROPERTY ADDRESS"}, "418 Juniper Road  Unit 2\nStroudsburg, PA 18360");
  set({"INSURED MAIL CITY STATE ZIP ADDRESS"}, "Stroudsburg, PA 18360");
  set({"LOSS CSZ"}, "Tannersville, PA 18372");
  set({"ADJUSTING FIRM ADDRESS"}, "PO Box 5\r\nAllentown, PA 18102");
  set({"ADJ CO OR CARRIER STREET", "ADJ CO STREET"}, "PO Box 5");
  set({"ADJ CO ADDRESS"}, "PO Box 5, Allentown, PA 18102");
  set({"ADJ CO CSZ"}, "Allentown, PA 18102");
  set({"ADJUSTER MAILING ADDRESS"}, "1200 Hamilton St, Suite 410, Allentown, PA 18101");
  set({"CARRIER ADDRESS 1 LINE", "CARRIER ADDRESS", "CARRIER STREET ADDRESS"}, "75 Commerce Dr, Harrisburg, PA 17110");
  set({"CARRIER MAILING ADDRESS"}, "75 Commerce Dr\r\nHarrisburg, PA 17110");
  set({"CONTRACTOR MAILING ADDRESS"}, "");
  set({"AGENCY LOCATION", "PRODUCERS STREET ADDRESS"}, "22 Main St, Floor 2");
  set({"PRODUCERS CSZ"}, "Stroudsburg, PA 18360");
  set({"FORWARD ADVANCE TO"}, "Northgate Adjusting\r\nPO Box 5\r\nAllentown, PA 18102");
  set({"INSURED MAIL STREET ADDRESS", "MAIL STREET", "MAIL  ADDRESS"}, "418 Juniper Road, Unit 2");
  set({"MAILING ADDRESS 1 LINE"}, "418 Juniper Road, Unit 2, Stroudsburg, PA 18360");
  // The loss street's first line is empty: the separator still stands before the second.
  set({"LOSS ADDRESS 1 LINE", "LOSS COMPLETE ADDRESS"}, ", 77 Loss Lane, Tannersville, PA 18372");
  set({"LOSS STREET 1 LINE", "LOSS STREET ADDRESS"}, ", 77 Loss Lane");
  set({"INSURED ADDRESS", "MAILING ADDRESS"}, kPlace + "\r\nStroudsburg, PA 18360");
  set({"LOSS LOCATION", "LOCATION", "LOSS ADDRESS", "PROP ADDRESS"}, "\r\n77 Loss Lane\r\nTannersville, PA 18372");
  set({"LOSS STREET"}, "\r\n77 Loss Lane");
  return e;
}

std::string valueOf(ClaimContext& claim, const std::string& name, const std::string& title) {
  const auto v = SubfieldValue(claim, name, title);
  return v ? v->text : "<none>";
}

TEST(Subfields, EveryFamilyNameGivesItsValueFromTheRightEstimates) {
  MemoryClaim claim;
  const auto expected = familyExpectations();
  for (const SubfieldFamily& f : SubfieldFamilies()) {
    const auto it = expected.find(f.handler);
    // Must stop the test, because the iterator is used below. A new family therefore needs its own
    // entry in familyExpectations, and the count at the end needs raising.
    ASSERT_NE(it, expected.end()) << f.handler;
    std::set<std::string> listed(f.names.begin(), f.names.end());
    EXPECT_EQ(listed.size(), f.names.size()) << f.handler << " lists a name twice";
    // The reverse check: an expected name that the family no longer lists fails here, where the
    // loop over the listed names would not notice it.
    for (const auto& [name, value] : it->second) EXPECT_TRUE(listed.count(name)) << f.handler << ": " << name;
    // Every title of the family reaches it; the sworn-proof title reaches the
    // proof-of-loss family first.
    for (const std::string& title : f.titles) {
      // Under this title the family that comes first may answer a shared name, so the family's own
      // expectations do not apply. The test of names and titles below covers that title.
      if (title == "SWORN PROOF OF LOSS" && f.handler == "FormValueSwornProof") continue;
      for (const std::string& name : f.names) {
        const auto e = it->second.find(name);
        ASSERT_NE(e, it->second.end()) << f.handler << ": no expectation for " << name;
        EXPECT_EQ(valueOf(claim, name, title), e->second) << title << " / " << name;
      }
    }
  }
  EXPECT_EQ(SubfieldFamilies().size(), 15u);
}

TEST(Subfields, EveryGeneralNameGivesItsValue) {
  MemoryClaim claim;
  const auto expected = generalExpectations();
  const auto names = GeneralSubfieldNames();
  // A set drops repeats, so different sizes mean that the catalogue lists a name twice.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  // Looks for expected names missing from the catalogue; the next loop looks for catalogue names
  // without an expectation.
  for (const auto& [name, value] : expected)
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  for (const std::string& name : names) {
    const auto e = expected.find(name);
    ASSERT_NE(e, expected.end()) << "no expectation for " << name;
    // This title belongs to no family, so only the general catalogue can answer.
    EXPECT_EQ(valueOf(claim, name, "Some Other Form"), e->second) << name;
  }
  // Addresses of several lines go out as multi-line values; city-state-zip alone does not.
  EXPECT_TRUE(SubfieldValue(claim, "ADJUSTING FIRM ADDRESS", "")->multiLine);
  EXPECT_TRUE(SubfieldValue(claim, "LOSS STREET", "")->multiLine);
  EXPECT_FALSE(SubfieldValue(claim, "ADJ CO CSZ", "")->multiLine);
  // Although this address holds a line feed, it goes out as a single value.
  EXPECT_FALSE(SubfieldValue(claim, "INSURED PROPERTY ADDRESS", "")->multiLine);
}

TEST(Subfields, NamesAndTitlesMatchInAnyCaseAndTitlesPickTheirFamilies) {
  MemoryClaim claim;
  // The name and the title are both given in lower or mixed case here, and the family is still
  // found.
  EXPECT_EQ(valueOf(claim, "bldg. main rcv", "nfip final report"), m(410000));
  EXPECT_EQ(valueOf(claim, "BLDG. MAIN RCV", "Some Other Form"), "<none>");
  // The sworn proof: the proof-of-loss family first, then the sworn-proof family.
  EXPECT_EQ(valueOf(claim, "TOTAL LOSS ACV", "Sworn Proof of Loss"), m(344320));
  // The proof-of-loss family does not list this name, so the search goes on to the sworn-proof
  // family: 2.50 * 100000.
  EXPECT_EQ(valueOf(claim, "BLDG. MAIN GROSS LOSS RCV", "SWORN PROOF OF LOSS"), m(250000));
  // A family name falls back to the general catalogue on a form of another family.
  EXPECT_EQ(valueOf(claim, "CLAIM NUMBER", "NFIP FINAL REPORT"), "CLM-1");
  EXPECT_EQ(valueOf(claim, "NO SUCH NAME", "NFIP FINAL REPORT"), "<none>");
}

TEST(Subfields, UnusedEstimatesCountZeroAndTheReplacementCostRules) {
  MemoryClaim claim;
  // From here on a read of the building estimate would throw, so the zeros below also show that it
  // was not touched.
  claim.estimates[2].used = false;
  EXPECT_EQ(valueOf(claim, "BLDG. MAIN GROSS LOSS RCV", "NFIP FINAL REPORT"), m(0));
  // Without a building estimate the question does not apply: the N/A box gets the X, and the other
  // box checked here gets two spaces rather than an empty text.
  EXPECT_EQ(valueOf(claim, "INS. QUAL R/C COV. N/A X", "NFIP FINAL REPORT"), "X");
  EXPECT_EQ(valueOf(claim, "INS. QUAL R/C COV. YES X", "NFIP FINAL REPORT"), "  ");
  EXPECT_EQ(valueOf(claim, "BUILDING COVERAGE A", ""), m(0));
  EXPECT_EQ(valueOf(claim, "OCCUPANCY DETAIL", ""), "");
  // Sums leave the unused type out.
  EXPECT_EQ(valueOf(claim, "TOTAL POLICY COVERAGE AMT.", "PROOF OF LOSS"), m(4.5 * 11100));
  claim.estimates[2].used = true;
  auto& s = claim.estimates[2].settlement;
  s.rccMet = false;
  EXPECT_EQ(valueOf(claim, "INS. QUAL R/C COV. NO X", "NFIP FINAL REPORT"), "X");
  // Replacement cost coverage that applies but whose condition is not met marks the NO box and
  // brings the claim down to zero.
  EXPECT_EQ(valueOf(claim, "R/C CLAIM", "NFIP FINAL REPORT"), m(0));
  // The smaller of the holdback and the room left under the limit.
  s.rccMet = true;
  s.recoverableHoldback = 500;
  s.claimAmount = 1000;
  s.limit = 1300;
  // The room is 1300 - 1000 = 300, less than the holdback of 500, so 300 is claimed.
  EXPECT_EQ(valueOf(claim, "R/C CLAIM", "NFIP FINAL REPORT"), m(300));
  s.applyCoverage = true;
  s.rccApplies = false;
  // The estimate is in use again, so here it is the cleared rccApplies that leads to N/A.
  EXPECT_EQ(valueOf(claim, "INS. QUAL R/C COV. N/A X", "NFIP FINAL REPORT"), "X");
  // The contents RC claim is empty without a contents estimate; A.L.E. coverage has no
  // value without an A.L.E. estimate; the price per foot none without an area.
  claim.estimates[9].used = false;
  EXPECT_EQ(valueOf(claim, "RC CLAIM", "CONTENTS RC PROOF OF LOSS"), "");
  claim.estimates[10].used = false;
  EXPECT_EQ(valueOf(claim, "ALE COVERAGE AMT", ""), "<none>");
  // Spelled with a final dot the name belongs to the preliminary report family, which gives a zero
  // amount where the general name gives no value.
  EXPECT_EQ(valueOf(claim, "ALE COVERAGE AMT.", "NFIP PRELIMINARY REPORT"), m(0));
  claim.estimates[2].floats["VSQFT1"] = claim.estimates[2].floats["VSQFT2"] = claim.estimates[2].floats["VSQFT3"] = 0;
  // The area is the divisor, so a sum of zero has to be caught before the division. The area
  // itself still prints as 0.0.
  EXPECT_EQ(valueOf(claim, "PRICE PER SF", "OSTREL < 10 REPORT"), "<none>");
  EXPECT_EQ(valueOf(claim, "SF.TOTAL", "OSTREL < 10 REPORT"), "0.0");
}

TEST(Subfields, TheOddValuesOfEmptyFieldsAreKept) {
  MemoryClaim claim;
  claim.text["DateOfLoss"] = "";
  claim.dates["DateOfLoss"] = 0;
  // Day number 0 is 30 December 1899 in the platform's date type. An empty date of loss therefore
  // gives these parts instead of blanks.
  EXPECT_EQ(valueOf(claim, "LOSS DAY", ""), "30");
  EXPECT_EQ(valueOf(claim, "LOSS MONTH", ""), "12");
  EXPECT_EQ(valueOf(claim, "LOSS YEAR", ""), "1899");
  EXPECT_EQ(valueOf(claim, "LOSS MONTH STRING", ""), "December");
  // Without a date this name drops the time as well, while the next one keeps its " at " and the
  // time.
  EXPECT_EQ(valueOf(claim, " DATE/TIME WATER ENTERED BLDG.", ""), "");
  EXPECT_EQ(valueOf(claim, "DATE TIME OF LOSS", ""), " at 4:40 PM");
  claim.text["TimeOfLoss"] = "";
  claim.text["DateOfLoss"] = "6/14/2024";
  // With the time missing, no comma is left behind the date.
  EXPECT_EQ(valueOf(claim, " DATE/TIME WATER ENTERED BLDG.", ""), "6/14/2024");
  claim.text["PolicyFrom"] = "";
  // The end date is still there, but a term without its beginning is left empty as a whole.
  EXPECT_EQ(valueOf(claim, "POLICY TERM", ""), "");
  claim.text["Mortgagee1"] = "";
  // The separator appears only when both names are there.
  EXPECT_EQ(valueOf(claim, "MORTGAGEE NAME", ""), "Second Bank");
  claim.text["Mortgagee1"] = std::string(90, 'M');
  // The first name has 90 characters and is cut to 80 before the second is joined to it.
  EXPECT_EQ(valueOf(claim, "MORTGAGEE NAME", ""), std::string(80, 'M') + " & Second Bank");
  claim.flags["PM"] = false;
  EXPECT_EQ(valueOf(claim, "MERIDIAN", ""), "AM");
  claim.book["Agent"]["Name"] = "";
  // An agent entry without a name falls back to the agency from the claim.
  EXPECT_EQ(valueOf(claim, "AGENT NAME", ""), "Agency Co");
  claim.parties[2][0] = "";
  // Clears the second party in its first-name-first form, the one this list uses. The third moves
  // up and a single separator remains.
  EXPECT_EQ(valueOf(claim, "ALL INSUREDS", ""), "Martin J. Osterhout & Ann Lee");
}

// Two of the three integers serve as bit masks with one bit per answer index: the first marks
// answers that were computed, the third answers that are locked. A single-line value comes back in
// sValue and a multi-line one in pValue.
TEST(Subfields, TheCallbackMarksComputedAnswersAndLeavesLockedOnes) {
  MemoryClaim claim;
  SubfieldFont font;
  std::array<double, 3> reals{1, 2, 3};
  std::array<bool, 3> logicals{true, false, true};
  // Bit 2 of the third integer locks answer 2.
  std::array<std::int32_t, 3> integers{0, 0, 0b100};
  bool changed = true;
  std::optional<std::string> pValue;
  std::string sValue = "left";
  // Resets the outputs before each call, so a value left by an earlier call cannot pass for a new
  // one. The bit masks are not reset and carry over from call to call.
  auto call = [&](const char* name, int index) {
    changed = false;
    pValue.reset();
    sValue = "left";
    GetSubfieldValue(claim, name, "Proof of Loss", index, font, reals, logicals, integers, changed, pValue, sValue);
  };
  call("claim number", 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(sValue, "CLM-1");
  EXPECT_EQ(integers[0], 1);
  call("LOSS ADDRESS", 1);
  ASSERT_TRUE(pValue);
  EXPECT_EQ(*pValue, "\r\n77 Loss Lane\r\nTannersville, PA 18372");
  // Bit 0 from the first call and bit 1 from this one make 3; marking an answer must not clear the
  // others.
  EXPECT_EQ(integers[0], 3);
  // Locked: nothing is read or written.
  call("CLAIM NUMBER", 2);
  EXPECT_FALSE(changed);
  EXPECT_EQ(sValue, "left");
  EXPECT_EQ(integers[0], 3);
  // Unknown: the computed bit goes off; answers past 31 have no bit.
  integers[0] = 0b1000;
  call("NO SUCH NAME", 3);
  EXPECT_FALSE(changed);
  EXPECT_EQ(sValue, "");
  EXPECT_EQ(integers[0], 0);
  call("CLAIM NUMBER", 33);
  EXPECT_TRUE(changed);
  // The value is still delivered, but no bit changes. A shift that wrapped at 32 would turn index
  // 33 into bit 1 and leave 2 here.
  EXPECT_EQ(integers[0], 0);
  // The other arguments of the callback pass through unchanged, and the font keeps its default
  // name.
  EXPECT_EQ(reals[1], 2);
  EXPECT_TRUE(logicals[2]);
  EXPECT_EQ(font.Name, "Arial");
}

TEST(Subfields, APhoneBookWithoutTheRoleRaisesItsError) {
  MemoryClaim claim;
  claim.book.erase("Contractor");
  try {
    SubfieldValue(claim, "CONTRACTOR PHONE", "");
    // Reached only if no exception came; without it a missing error would let the test pass.
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid Phone Book Field - Contractor");
  }
  // Names that need no phone book still answer.
  EXPECT_EQ(valueOf(claim, "CLAIM NUMBER", ""), "CLM-1");
}

TEST(Subfields, AFormAskingForAMissingRoleIsLeftAsItWas) {
  qx::base::ScriptedUi ui;
  ui.install();
  testing::FormTables db;
  db.add("FORM.DB", {{"UniqueTransaction", 1}, {"Description", "Proof of Loss"}});
  db.pageAndMargins();
  // This item could be filled without the phone book and already has an answer, so a form written
  // item by item would show up as a change to it. Item 4 is the one that needs the missing role.
  db.item({{"ItemIndex", 3}, {"ParentIndex", 2}, {"ItemType", 5}, {"Prompt", "GET('CLAIM NUMBER')"},
           {"Text", "old\\\r\n"}});
  db.item({{"ItemIndex", 4}, {"ParentIndex", 2}, {"ItemType", 5}, {"Prompt", "GET('CONTRACTOR PHONE')"}});
  MemoryClaim claim;
  claim.book.erase("Contractor");
  // Adding the rows above counted as writes too, so the comparison starts from the number reached
  // here.
  const int writes = db.items->writes();
  EXPECT_THROW(FillInForm(testing::FormTables::kFolder, 1, true, SubfieldValueProc(claim)), std::runtime_error);
  // Not even item 3 was written, so the values of all items have to be obtained before the first
  // row is changed.
  EXPECT_EQ(db.items->writes(), writes);
  // With the role in the phone book the same form fills.
  claim.book["Contractor"] = {{"Phone 1", "555-0199"}};
  FillInForm(testing::FormTables::kFolder, 1, true, SubfieldValueProc(claim));
  auto t = db.open("FORMITEM.DB");
  // The key is the form number followed by the item number.
  ASSERT_TRUE(t->findKey({qx::paradox::Scalar::ofNumber(1), qx::paradox::Scalar::ofNumber(4)}));
  // The answer is stored with its closing backslash and line end, the form in which the prompt's
  // GET calls read answers back.
  EXPECT_EQ(t->fieldByName("Text").asString(), "555-0199\\\r\n");
}

}  // namespace
}  // namespace qx::forms
