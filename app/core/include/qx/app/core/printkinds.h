#pragma once
// The print kinds the program prints, one row each in the print-kind factory's table:
// how the Global Print Screen lists a kind and finds it again in a recalled template,
// and the makers of its print form and options panel.  The screen walks the rows in
// their order; it names no kind itself.
#include <memory>
#include <string>
#include <vector>

#include "qx/print/printform.h"

namespace qx::db {
class ClaimSession;
}

namespace qx::app {

// What the screen lists of a kind.
enum class KindShape {
  Item,      // one claim-wide item (no row id)
  FirstRow,  // one item, for the first row of the kind's outline component
  Group,     // a group, one item per row of the claim table `rowsTable`
};

// How a template entry of the kind comes back when a template is recalled.
enum class KindRecall {
  // As the screen lists it, when the claim holds the kind (dropped otherwise): a
  // group's item by its description (dropped when no row has it), the first row, or
  // the claim-wide item.
  AsListed,
  // As a claim-wide item, whatever the claim holds.
  Always,
  // Never put in the list: kept aside and stored again as it was.
  KeptAside,
};

using PrintFormMaker = std::unique_ptr<qx::print::TForm_VKRPrint> (*)(const qx::print::TSourceIdent&,
                                                                      qx::db::ClaimSession*);
using PrintPanelMaker = std::unique_ptr<qx::print::PrintOptionsPanel> (*)(qx::print::TForm_VKRPrint&);

struct PrintKindRow {
  int kind = 0;         // the kind's number (PrintKindCode), kept by stored templates
  std::string caption;  // the item's caption, or the group's
  // What makes the claim hold the kind: items under its outline component with this
  // tag, else this file in the claim's folder; neither given, every claim holds it.
  int outlineTag = 0;
  std::string claimFile;
  KindShape shape = KindShape::Item;
  std::string rowsTable;  // a group's rows (UniqueTransaction, Description)
  KindRecall recall = KindRecall::AsListed;
  PrintFormMaker form = nullptr;
  // The options panel's maker, filled in by the program's screen (WindowFormFactory);
  // none: the form shows no panel.
  PrintPanelMaker panel = nullptr;
};

// The program's print kinds, in the order the screen lists them, without options panels.
const std::vector<PrintKindRow>& PrintKindTable();

// Makes the print form of a source's kind from the rows of `kinds`, printing from
// session; null for a kind not among them.
std::unique_ptr<qx::print::TForm_VKRPrint> CreatePrintItemFormFrom(const std::vector<PrintKindRow>& kinds,
                                                                   const qx::print::TSourceIdent* source,
                                                                   qx::db::ClaimSession* session);

}  // namespace qx::app
