#pragma once
// The dialog that shows one message between users, or lets the user compose one.
#include <QDialog>
#include <string>
#include <vector>

#include "qx/base/format.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace qx::db::widgets {

class TdlgMessage : public QDialog {
  Q_OBJECT

 public:
  enum class ModalResult { None, OK, Cancel };

  explicit TdlgMessage(QWidget* parent = nullptr);
  ~TdlgMessage() override;

  // View mode shows the subject as a label and the flag as the banner; off (the
  // default) the subject is an edit, the flag the check box with its date, and the
  // dialog can be saved.
  bool viewMode() const { return viewMode_; }
  void setViewMode(bool on);

  std::string sMessageFrom() const;
  void set_sMessageFrom(const std::string& text);
  std::string sMessageTo() const;
  void set_sMessageTo(const std::string& text);
  std::string sMessageSubject() const;
  void set_sMessageSubject(const std::string& text);
  std::vector<std::string> slMessage() const;
  void set_slMessage(const std::vector<std::string>& lines);
  bool bMessageIsUrgent() const;
  void set_bMessageIsUrgent(bool on);
  bool bMessageIsFlagged() const;
  void set_bMessageIsFlagged(bool on);
  qx::base::DateTime dtMessageReplyBy() const;
  void set_dtMessageReplyBy(qx::base::DateTime value);
  qx::base::DateTime dtMessageSent() const { return sent_; }
  void set_dtMessageSent(qx::base::DateTime value);
  qx::base::DateTime dtMessageReceived() const { return received_; }
  void set_dtMessageReceived(qx::base::DateTime value);

  ModalResult modalResult() const { return modalResult_; }
  // Shown modally, a result ends the dialog with it. Shown modeless the window stays
  // open with its result; the creator learns of it through modalResultSet.
  void setModalResult(ModalResult result);
  bool shownModal() const { return shownModal_; }

  int exec() override;
  void accept() override;
  void reject() override;

  // Dialogs not yet destroyed, in the order they were made.
  static const std::vector<TdlgMessage*>& openDialogs();
  // Frees the dialogs still open, last first; runs when the application ends.
  static void freeOpenDialogs();

 signals:
  void modalResultSet(qx::db::widgets::TdlgMessage::ModalResult result);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ckIsFlaggedClick();
  void btnSaveClick();
  void applyMode();

  QFrame* pnlFlag_;
  QLabel* Image1_;
  QLabel* lblFlag_;
  QWidget* pnlOpen_;
  QLabel* lblFrom_;
  QLabel* lblTo_;
  QLabel* lblSubject_;
  QLineEdit* edtSubject_;
  QLabel* lblSent_;
  QLabel* lblReceived_;
  QPlainTextEdit* redtMessage_;
  QWidget* pnlMessageOptions_;
  QCheckBox* ckIsUrgent_;
  QCheckBox* ckIsFlagged_;
  QLineEdit* mdeReplyBy_;
  QPushButton* btnSave_;
  QPushButton* btnCancel_;

  bool viewMode_ = false;
  bool shownModal_ = false;
  qx::base::DateTime sent_ = 0;
  qx::base::DateTime received_ = 0;
  ModalResult modalResult_ = ModalResult::None;
};

}  // namespace qx::db::widgets
