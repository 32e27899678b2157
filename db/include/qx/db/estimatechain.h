#pragma once
// Two checks on an opened claim: the base kind of every estimate (OrigEstType), and
// whether a building valuation was made by a valuation module this program prints.
#include <cstdint>
#include <filesystem>

namespace qx::paradox {
class Dataset;
}

namespace qx::db {

class ClaimSession;

// Estimate kinds: the four base kinds and the mark of a superseded version.
inline constexpr int kEstBuilding = 2;
inline constexpr int kEstAppurtenant = 8;
inline constexpr int kEstContents = 9;
inline constexpr int kEstLivingExpense = 10;
inline constexpr int kEstSuperseded = 1000;
bool IsBaseEstimateKind(int kind);

// Fills or corrects OrigEstType of every row of folder's "Estimate.db": from the row's
// own kind, or for a superseded version from the row that names it as parent.  Rows
// whose kind cannot be found cost one error box each and stay unchanged.  A failed
// table operation shows its box and raises the silent abort.  No "Estimate.db": nothing.
void CheckEstimateChain(const std::filesystem::path& folder);

// True when the valuation on table's current row may be printed: kind 1 needs
// "SMVALU.DB" in the claim folder, kind 2 "STRUVALU.DB" and a data year whose
// characters 5 to 8 name a supported edition.  Unless silent, a refusal shows its box.
bool CheckValuationOrigin(const ClaimSession& session, std::uint8_t kind, qx::paradox::Dataset& table, bool silent);
// The same with the claim folder given.
bool CheckValuationOriginIn(const std::filesystem::path& claimFolder, std::uint8_t kind,
                            qx::paradox::Dataset& table, bool silent);

}  // namespace qx::db
