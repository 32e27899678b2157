#pragma once
// The totals model of estimates: seventeen money totals kept for a whole object and
// again per trade and subtrade in a 25 by 25 matrix.  Line items of REPAIRS.DB are
// added into an area's totals, areas into groups and groups into the estimate.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qx::paradox {
class Dataset;
class Table;
}  // namespace qx::paradox

namespace qx::estimate {

// Amount kinds: 0 the total of the three parts, 1 labour, 2 material, 3 equipment.
// Any other code reads as 0 and writes nothing.
inline constexpr int kKindTotal = 0;
inline constexpr int kKindLabour = 1;
inline constexpr int kKindMaterial = 2;
inline constexpr int kKindEquipment = 3;

// Trades and subtrades run from 0 to kTradeCount - 1.
inline constexpr int kTradeCount = 25;

class TQXNBaseTotals {
 public:
  TQXNBaseTotals() = default;
  virtual ~TQXNBaseTotals() = default;
  TQXNBaseTotals(const TQXNBaseTotals&) = default;
  TQXNBaseTotals& operator=(const TQXNBaseTotals&) = default;

  void Clear();
  // Adds each of the seventeen totals of other.
  void Add(const TQXNBaseTotals& other);

  double GetRCV(int kind) const;
  double GetNonRecoverable(int kind) const;
  double GetRecoverable(int kind) const;
  double GetDepreciation(int kind) const { return GetNonRecoverable(kind) + GetRecoverable(kind); }
  double GetACV(int kind) const { return GetRCV(kind) - GetDepreciation(kind); }
  // Kind 0 puts the value into material and zeroes labour and equipment.
  void SetRCV(int kind, double value);
  void SetNonRecoverable(int kind, double value);
  void SetRecoverable(int kind, double value);
  double GetDTIDiff() const { return dtiDiff; }
  void SetDTIDiff(double value) { dtiDiff = value; }

  // The seventeen totals, in their fixed order.
  double matRCV = 0, matNonRec = 0, matRec = 0;
  double labRCV = 0, labNonRec = 0, labRec = 0;
  double equipRCV = 0, equipNonRec = 0, equipRec = 0;
  double payment = 0;
  double salvage = 0;
  double hours = 0;
  double stAmount = 0;
  double stRecDep = 0;
  double stNonRecDep = 0;
  double stACV = 0;
  double dtiDiff = 0;
};

// A grand total and its trade and subtrade cells.
class TQXNTotals : public TQXNBaseTotals {
 public:
  TQXNTotals() = default;
  ~TQXNTotals() override;
  TQXNTotals(const TQXNTotals&) = delete;
  TQXNTotals& operator=(const TQXNTotals&) = delete;

  // Frees the cells and zeroes the grand total; the highest trade and subtrade stay.
  void Clear();
  // Adds other's grand total and every cell of other into the same cell here.
  void Add(const TQXNTotals& other);

  // Adds the current line item of an open REPAIRS.DB dataset (nothing when closed).
  // A trade or subtrade outside 0..24 shows an error box and counts in the grand
  // total only.  A field the table lacks raises DatabaseError.
  void AddRepairLine(qx::paradox::Dataset& repairs);
  // The same from the line's mold fields; payment, salvage, hours and DTI are 0.
  void AddMoldRepairLine(qx::paradox::Dataset& repairs);

  double GetCellRCV(int kind, int trade, int subtrade) const;
  double GetCellNonRecoverable(int kind, int trade, int subtrade) const;
  double GetCellRecoverable(int kind, int trade, int subtrade) const;
  double GetCellDepreciation(int kind, int trade, int subtrade) const;
  double GetCellACV(int kind, int trade, int subtrade) const;

  // Sums over the existing cells of a trade; 0 outside 0..24.
  double GetTradeRCV(int kind, int trade) const;
  double GetTradeNonRecoverable(int kind, int trade) const;
  double GetTradeRecoverable(int kind, int trade) const;
  double GetTradeDepreciation(int kind, int trade) const;
  double GetTradeACV(int kind, int trade) const;

  // The cell, or nullptr when it does not exist or lies outside the matrix.
  const TQXNBaseTotals* Cell(int trade, int subtrade) const;
  bool HasCell(int trade, int subtrade) const { return Cell(trade, subtrade) != nullptr; }
  int HighestTrade() const { return highestTrade_; }
  int HighestSubtrade() const { return highestSubtrade_; }

  // Adds a line's totals to the grand total and, when trade and subtrade lie in the
  // matrix, to their cell; false (nothing but the grand total) otherwise.
  bool AddLine(const TQXNBaseTotals& line, int trade, int subtrade);

 private:
  TQXNBaseTotals& cellFor(int trade, int subtrade);

  std::array<std::unique_ptr<TQXNBaseTotals>, kTradeCount * kTradeCount> cells_{};
  int highestTrade_ = -1;
  int highestSubtrade_ = -1;
};

// Area kinds.
inline constexpr int kAreaPlain = 0;
inline constexpr int kAreaGroup = 1;
inline constexpr int kAreaRoof = 2;
inline constexpr int kAreaRoofElevation = 3;

// The totals of one AREAS.DB row.
class TQXNAreaTotals : public TQXNTotals {
 public:
  TQXNAreaTotals(int areaId, int areaKind, bool mold) : areaId_(areaId), areaKind_(areaKind), mold_(mold) {}

  int AreaId() const { return areaId_; }
  int AreaKind() const { return areaKind_; }
  bool Mold() const { return mold_; }
  bool IsGroup() const { return areaKind_ == kAreaGroup; }

  // Sums the lines of this area from REPAIRS.DB opened on its UserOrder index
  // (first field Area).  Any exception ends the sum and gives false, keeping the
  // totals added so far.
  bool SumRepairs(qx::paradox::Table& repairs);

 private:
  int areaId_;
  int areaKind_;
  bool mold_;
};

class TQXNEstimate;

// The whole estimate and its mold totals, for the non-mold section of the report
// (their difference); owns neither.
class TQXNNonMoldTotals {
 public:
  TQXNNonMoldTotals(TQXNEstimate* estimate, TQXNEstimate* moldEstimate)
      : estimate_(estimate), moldEstimate_(moldEstimate) {}
  TQXNEstimate* Estimate() const { return estimate_; }
  TQXNEstimate* MoldEstimate() const { return moldEstimate_; }

 private:
  TQXNEstimate* estimate_;
  TQXNEstimate* moldEstimate_;
};

// The text of the box shown for a line whose trade or subtrade lies outside the matrix.
std::string TradeLimitMessage(const std::string& lineName);

}  // namespace qx::estimate
