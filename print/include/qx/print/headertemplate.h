#pragma once
// The user's custom page header for estimate pages: a small rich-text page with fixed
// text, pictures and merge fields kept in "Header.db" under the user's id, printed
// merged with the current claim at the top of a report page.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qx/report/canvas.h"
#include "qx/richtext/model.h"

namespace qx::paradox {
class Table;
}
namespace qx::db {
class ClaimSession;
}

namespace qx::print {

class TDBReportSystem;

// The template page: 7.25 inches wide, about one inch tall, no margins.
inline constexpr int kHeaderPageWidth = 10440;
inline constexpr int kHeaderPageHeight = 1469;

inline constexpr const char* kHeaderCaption = "Estimate Pages Custom Header Template";
inline constexpr const char* kHeaderHeightRule =
    "Please note that your header can only be one inch tall.  If it is larger than one inch you MUST reduce the "
    "size before exiting.";

inline constexpr const char* kGraphicTypesWarning =
    "The Varnok Reporting system only supports\r\n     Windows Bitmap (.BMP),\r\n     Windows Enhanced Metafiles "
    "(.WMF),\r\n  or JPEG (.JPG) format images.\r\n\r\nPlease select an image of one of these types.";
inline constexpr const char* kGraphicError = "An Error occured while placing image.";
inline constexpr const char* kGraphicFilter =
    "Window Bitmap (*.bmp)|*.bmp|Windows Metafile (*.wmf)|*.wmf|All Files (*.*)|*.*";
// The size a placed picture is given.
inline constexpr int kGraphicWidth = 3000, kGraphicHeight = 1000;

class TForm_Header {
 public:
  // Opens "Header.db" on the current user's row (appending an empty one when the
  // user has none) and the catalogue "RPTFIELD.DB".  Guarded failures have shown
  // their box and raise the silent abort.  The session gives the user and the claim.
  TForm_Header(const qx::db::ClaimSession& session, bool printOnly);
  // Posts and closes quietly; FormDestroy is the reporting path.
  ~TForm_Header();
  TForm_Header(const TForm_Header&) = delete;
  TForm_Header& operator=(const TForm_Header&) = delete;

  bool printOnly() const { return printOnly_; }
  const qx::db::ClaimSession& session() const { return session_; }

  // The template as edited: the stored text with the template page set up.
  qx::richtext::Document& document() { return document_; }

  // Draws the merged template centred on the report's page 0.02 inch below its top
  // margin; returns the new top margin.  The stored template is never written here:
  // the merge works on a copy.
  double RenderHeader(qx::report::Canvas& report);
  // Every page of the merged template from the report page's top-left corner, a new
  // report page between them (the report system's print event).
  void PrintTemplatePages(qx::report::Canvas& report);
  // "Print": the merged template as a report job of the current user through the
  // report system (its set-up, destinations and queue).
  void PrintForm(TDBReportSystem& system);
  // The merge callback: the text that replaces one merge field.
  std::string DBWP1MailMergeGetText(std::string_view fieldName, std::string_view contents);

  // The current user's row with an empty template, left in edit state.
  void AppendUserHeader();
  // Asks for a merge field and inserts it into the paragraph at position (in inlines);
  // false when the user cancelled.
  bool InsertMergeField(qx::richtext::Paragraph& paragraph, std::size_t position);
  // The height rule: true when the form may close; otherwise Label1's caption is shown.
  bool FormCloseQuery();
  // "Save Current Edits": the edited template back into Contents.
  void SaveCurrentEdits();
  // "Delete Template": the row goes and a new empty one takes its place.
  void DeleteTemplate();
  // Posts ("1") and closes ("2") Header.db, closes the catalogue; failures raise
  // DatabaseError with those texts.
  void FormDestroy();

 private:
  qx::richtext::Document loadTemplate();
  qx::richtext::Document mergedTemplate();

  const qx::db::ClaimSession& session_;
  bool printOnly_;
  std::unique_ptr<qx::paradox::Table> headerTable_, fieldTable_;
  qx::richtext::Document document_;
};

// "Insert Graphic": the picture a chosen file gives, 3000 by 1000 twips; nothing after
// the box that says why (a type other than .BMP, .WMF or .JPG, or a file that is not
// a readable picture of its type).
std::optional<qx::richtext::Picture> LoadTemplatePicture(const std::filesystem::path& file);

// A merge field of the template: named by its code, showing "[[" + name + "]]".
qx::richtext::Field MakeTemplateMergeField(std::string_view fieldCode, std::string_view fieldName);

// The height rule on a template: one page, or two when the second holds only an
// empty last paragraph.
bool HeaderTemplateFits(const qx::richtext::Document& document);

// Called by the estimate report while it prints a page header when "Header-Choice" is
// not 0: with 1 the user's template is drawn and the top margin moves below it, with
// any other value the top margin grows by 1.01 inch; the bottom margin grows by 0.3
// inch; the print position goes to the first line.
void PrintCustomPageHeader(const qx::db::ClaimSession& session, qx::report::Canvas& report);

}  // namespace qx::print
