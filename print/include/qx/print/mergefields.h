#pragma once
// Merge fields: the catalogue "RPTFIELD.DB" (grouped by "RFGROUPS.DB") and the text of
// each catalogue row for the current claim, as rich-text templates print them.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qx/richtext/model.h"

namespace qx::db {
class ClaimSession;
}
namespace qx::paradox {
class Dataset;
class Table;
}  // namespace qx::paradox

namespace qx::print {

// ---------------------------------------------------------------- values

// The text of the catalogue row that fieldRow stands on, for the claim that claims
// stands on.  FieldKind 0 and 3 computed, 1 a column of claims, 2 a column of another
// claim table; any other kind "error".
void GetMergeFieldValue(const qx::db::ClaimSession& session, qx::paradox::Dataset& fieldRow,
                        qx::paradox::Dataset& claims, std::string& text);
void GetClaimFieldValue(qx::paradox::Dataset& fieldRow, qx::paradox::Dataset& claims, std::string& text);
void GetTableFieldValue(const qx::db::ClaimSession& session, qx::paradox::Dataset& fieldRow,
                        qx::paradox::Dataset& claims, std::string& text);
// The value of the code UniqueIndex; an unknown code gives "error".
void GetComputedFieldValue(const qx::db::ClaimSession& session, qx::paradox::Dataset& fieldRow,
                           qx::paradox::Dataset& claims, std::string& text);

// The session's data folder / ClaimDir / ClaimSubDir of the claims row; empty when
// claims is closed or the data folder is not known.  Names that would leave the data
// folder raise qx::base::PathError.
void GetMergeClaimDir(const qx::db::ClaimSession& session, qx::paradox::Dataset& claims, std::filesystem::path& dir);
// Party 1 primary, 2 secondary, 3 other insured, 4 claimant of the claims row.
void GetMergePartyName(qx::paradox::Dataset& claims, int party, bool lastFirst, std::string& name);

// Every code GetComputedFieldValue knows, ascending.
const std::vector<int>& ComputedFieldCodes();

// Removes each asterisk that follows merge-field text directly (and each further
// asterisk directly after such an asterisk); asterisks anywhere else stay.
void MarkMergeFieldAsterisks(qx::richtext::Text& text);

// Moves the open catalogue to the row a template's merge field names: "TAG" and a
// whole number by UniqueIndex, any other name (also "TAG" and something else) by
// FieldCode, any case.  False when there is no such row.
bool FindMergeField(qx::paradox::Table& catalogue, std::string_view name);
// What a merge field without a catalogue row prints: <invalid code: "shown">.
std::string InvalidMergeCodeText(std::string_view shown);

// The text a page-header template's merge field prints: FindMergeField, then
// GetMergeFieldValue; a name without a row gives InvalidMergeCodeText(currentText).
// The catalogue is open; its current row moves.
std::string MergeFieldText(const qx::db::ClaimSession& session, qx::paradox::Table& catalogue,
                           qx::paradox::Dataset& claims, std::string_view name, std::string_view currentText);

// ---------------------------------------------------------------- catalogue

struct MergeFieldGroup {
  std::string name;
  int group = 0;  // KMVGroup
};

struct MergeFieldEntry {
  int uniqueIndex = 0;
  std::string fieldCode;
  std::string fieldName;
};

// The catalogue as the selection dialog offers it: groups with InQXN true (table
// order), and a group's fields with InQXN true and FieldKind other than 4.
class MergeFieldCatalogue {
 public:
  // Opens both tables of the session's data folder with the guarded open (message
  // 999); a failure has shown its box and raises the silent abort, an unknown data
  // folder raises DataFolderError.
  explicit MergeFieldCatalogue(const qx::db::ClaimSession& session);
  ~MergeFieldCatalogue();
  MergeFieldCatalogue(const MergeFieldCatalogue&) = delete;
  MergeFieldCatalogue& operator=(const MergeFieldCatalogue&) = delete;

  const std::vector<MergeFieldGroup>& groups() const { return groups_; }
  std::vector<MergeFieldEntry> fields(int group);
  // Closes both tables with the guarded close; a failure raises the silent abort.
  void close();

 private:
  std::unique_ptr<qx::paradox::Table> fieldTable_, groupTable_;
  std::vector<MergeFieldGroup> groups_;
};

// Shows "Select Merge Field"; true when the user accepted a field, with its
// UniqueIndex, FieldCode and FieldName (0 and empty texts when the group has none).
// Cancel returns false and leaves the arguments alone.  The dialog itself is given by
// the widget layer (SetMergeFieldChooser); without one the call answers false.
bool SelectMergeField(const qx::db::ClaimSession& session, int& uniqueIndex, std::string& fieldCode,
                      std::string& fieldName);

// The dialog's side: shows the catalogue, returns the accepted entry or nothing.
using MergeFieldChooser = std::function<std::optional<MergeFieldEntry>(MergeFieldCatalogue&)>;
void SetMergeFieldChooser(MergeFieldChooser chooser);
const MergeFieldChooser& mergeFieldChooser();

}  // namespace qx::print
