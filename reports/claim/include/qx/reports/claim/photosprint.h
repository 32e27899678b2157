#pragma once
// Print kind 4: the claim's photos (rows of "Image.db") as photo sheets of 2, 4, 8 or
// 16 photos, each with its caption, in the order chosen on the option panel, followed
// by blank photo sheets for pictures pasted in by hand.
#include <QImage>

#include <memory>
#include <optional>
#include <string>

#include "qx/print/printform.h"
#include "qx/reports/claim/duallist.h"

namespace qx::paradox {
class Table;
}

namespace qx::db {
class ClaimSession;
}

namespace qx::reports::claim {

class TForm_PhotosPrint : public qx::print::TForm_VKRPrint, public qx::print::RowChoiceForm {
 public:
  // Opens the claim's photos and offers every row (guarded; a failure aborts silently).
  // The offered rows are read from the session's claim when the form is made.
  explicit TForm_PhotosPrint(qx::db::ClaimSession& session);
  ~TForm_PhotosPrint() override;

  // Options, section "PhotoPrint": the chosen photos by Description in print order
  // ("Name0", "Name1", ...) and the blank sheets (NBlank).
  void SaveOptions(qx::paradox::Field& field) override;
  void LoadOptions(qx::paradox::Field& field) override;
  void BeginPrint() override;
  void PrintBody(qx::report::Canvas& report) override;
  void ChooseEveryRow() override;

  // The option panel's state.
  DualListModel Images;                 // SrcList "Images Available", DstList "Order of Printed Images"
  int PhotosPerPageIndex = 0;           // ComboBox1: an index of kPerPageChoices
  int PageStart = 1;                    // SE_PageStart, 1..999
  int PhotoStart = 1;                   // SE_PhotoStart, 1..999
  int BlankSheets = 0;                  // SE_BlkPhtoSht, 0..100
  int PhotosPerPage() const;
  static constexpr int kPerPageChoices[] = {2, 4, 8, 16};

  static constexpr const char* kSection = "PhotoPrint";
  // Names restored at most (Name0 .. Name200).
  static constexpr int kMaxStoredNames = 201;

 private:
  void setSheetMargins(qx::report::Canvas& report);
  void PrintPicture(int photoNo, int id, int layout, qx::report::Canvas& report, double top, double left);
  void PrintBlank(qx::report::Canvas& report);
  void Boxes(qx::report::Canvas& report, double mark, double height, double width, double top, double left);

  std::unique_ptr<qx::paradox::Table> PrtImgTable;
  int page_ = 1;  // number of the sheet being printed, from PageStart at BeginPrint
};

// The picture fitted into the box with its proportions kept, at the box's top-left corner.
void PrintBitmapInBox(qx::report::Canvas& report, const QImage& bitmap, double left, double top, double width,
                      double height);

}  // namespace qx::reports::claim
