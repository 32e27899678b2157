#pragma once
// Field positions of REPAIRS.DB resolved once, so that summing many lines does not
// look every field up by name on every line.
namespace qx::paradox {
class Dataset;
}
namespace qx::estimate {
class TQXNTotals;
}

namespace qx::estimate::detail {

class RepairFields {
 public:
  // Raises DatabaseError when the dataset lacks one of the fields.
  RepairFields(qx::paradox::Dataset& ds, bool mold);
  // Adds the dataset's current line into totals.
  void addCurrent(qx::paradox::Dataset& ds, TQXNTotals& totals) const;

 private:
  bool mold_;
  int matRCV = -1, labRCV = -1, equipRCV = -1, matDep = -1, labDep = -1, equipDep = -1;
  int payment = -1, salvage = -1, hours = -1;
  int stAmount = -1, stRDep = -1, stNRDep = -1, stACV = -1;
  int isDTI = -1, quantity = -1, msrp = -1, ucMaterial = -1;
  int recoverable = -1, trade = -1, subtrade = -1, name = -1;
};

}  // namespace qx::estimate::detail
