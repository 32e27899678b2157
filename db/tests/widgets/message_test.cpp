#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/widgets/dlg_message.h"
#include "qx/db/widgets/message_texts.h"

using namespace qx::db::widgets;
using qx::base::EncodeDate;
using qx::base::EncodeTime;

namespace {

qx::base::ScriptedUi& scripted() { return dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()); }

// Every test runs with the fixed United States profile.
struct UsProfile : ::testing::Test {
  void SetUp() override { qx::base::setFormatSettings(qx::base::FormatSettings::us()); }
};

struct MessageTexts : UsProfile {};

struct Dialog : UsProfile {
  TdlgMessage dlg;
  template <class T>
  T* child(const char* name) {
    T* w = dlg.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Runs the dialog modally and does what `during` says once it is up.
  int execWith(std::function<void()> during) {
    QTimer::singleShot(0, &dlg, during);
    QTimer::singleShot(5000, &dlg, [this] { dlg.done(-1); });  // never hang
    return dlg.exec();
  }
};

}  // namespace

TEST_F(MessageTexts, StampsShowWeekdayShortDateAndTime) {
  const double t = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 0, 0);
  EXPECT_EQ(sentLabelText(t), "Sent: Tue 3/5/2024 2:07 PM");
  EXPECT_EQ(receivedLabelText(t), "Received: Tue 3/5/2024 2:07 PM");
  EXPECT_EQ(sentLabelText(EncodeDate(2023, 12, 31)), "Sent: Sun 12/31/2023 12:00 AM");
  for (double v : {0.0, -1.5}) {
    EXPECT_FALSE(sentLabelText(v).has_value()) << v;
    EXPECT_FALSE(receivedLabelText(v).has_value()) << v;
  }
}

TEST_F(MessageTexts, ReplyByTexts) {
  const double d = EncodeDate(2024, 3, 5);
  EXPECT_EQ(replyByFlagText(d), "Reply by Tuesday, March 5, 2024");
  EXPECT_EQ(replyByFlagText(d + 0.75), "Reply by Tuesday, March 5, 2024");
  EXPECT_EQ(replyByFlagText(0), "Reply");
  EXPECT_EQ(replyByEditText(d), "3/5/2024");
  EXPECT_EQ(replyByEditText(0), "");
  EXPECT_EQ(replyByEditText(-3), "");
}

TEST_F(MessageTexts, ReplyByFromTheEdit) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"3/5/2024", EncodeDate(2024, 3, 5)},
      {"12/31/1899", 1.0},
      {"", 0},
      {"  /  /    ", 0},
      {"not a date", 0},
      {"12/30/1899", 0},  // the zero date
      {"1/1/1800", 0},    // before it
      {"2/30/2024", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(replyByFromEditText(c.text), c.expected) << c.text;
}

TEST_F(MessageTexts, BlankSubjects) {
  for (const char* blank : {"", " ", "   ", "\t "}) EXPECT_TRUE(subjectIsBlank(blank)) << '[' << blank << ']';
  for (const char* text : {"x", "  Re: estimate  "}) EXPECT_FALSE(subjectIsBlank(text)) << text;
}

TEST_F(Dialog, LayoutAndTexts) {
  EXPECT_EQ(dlg.windowTitle(), "dlgMessage");
  EXPECT_EQ(dlg.size(), QSize(780, 550));
  EXPECT_EQ(child<QCheckBox>("ckIsUrgent")->text(), "Mark as Urgent");
  EXPECT_EQ(child<QCheckBox>("ckIsFlagged")->text(), "Flag Reply By");
  EXPECT_EQ(child<QPushButton>("btnSave")->text(), "Save");
  EXPECT_EQ(child<QPushButton>("btnCancel")->text(), "Cancel");
  EXPECT_EQ(child<QFrame>("pnlFlag")->height(), 33);
  EXPECT_EQ(child<QFrame>("pnlFlag")->palette().color(QPalette::Window), QColor(255, 255, 202));
  EXPECT_EQ(child<QLabel>("Image1")->size(), QSize(13, 13));
  EXPECT_EQ(child<QWidget>("pnlOpen")->height(), 61);
  EXPECT_EQ(child<QLabel>("lblSent")->width(), 200);
  EXPECT_TRUE(child<QPlainTextEdit>("redtMessage")->isReadOnly());
  QStringList fixed;
  for (QLabel* l : child<QWidget>("pnlOpen")->findChildren<QLabel*>())
    if (l->objectName().isEmpty()) fixed << l->text();
  EXPECT_EQ(fixed, (QStringList{"From:", "To:", "Subject:"}));
  // Nothing shown until set.
  EXPECT_TRUE(child<QFrame>("pnlFlag")->isHidden());
  EXPECT_TRUE(child<QLabel>("lblSent")->isHidden());
  EXPECT_TRUE(child<QLabel>("lblReceived")->isHidden());
  EXPECT_FALSE(child<QLineEdit>("mdeReplyBy")->isEnabled());
}

TEST_F(Dialog, ComposeAndViewModesShowTheSubjectAndFlagDifferently) {
  EXPECT_FALSE(dlg.viewMode());
  EXPECT_FALSE(child<QLineEdit>("edtSubject")->isHidden());
  EXPECT_TRUE(child<QLabel>("lblSubject")->isHidden());
  EXPECT_FALSE(child<QPushButton>("btnSave")->isHidden());
  dlg.set_sMessageSubject("Roof estimate");
  EXPECT_EQ(child<QLineEdit>("edtSubject")->text(), "Roof estimate");
  EXPECT_EQ(dlg.sMessageSubject(), "Roof estimate");

  dlg.setViewMode(true);
  EXPECT_TRUE(child<QLineEdit>("edtSubject")->isHidden());
  EXPECT_FALSE(child<QLabel>("lblSubject")->isHidden());
  EXPECT_TRUE(child<QPushButton>("btnSave")->isHidden());
  EXPECT_TRUE(child<QCheckBox>("ckIsFlagged")->isHidden());
  EXPECT_EQ(dlg.sMessageSubject(), "");  // the label, not the edit
  dlg.set_sMessageSubject("Photos");
  EXPECT_EQ(child<QLabel>("lblSubject")->text(), "Photos");
  EXPECT_EQ(child<QLineEdit>("edtSubject")->text(), "Roof estimate");
}

TEST_F(Dialog, PlainProperties) {
  dlg.set_sMessageFrom("Ann Lee");
  dlg.set_sMessageTo("Bo Park");
  dlg.set_bMessageIsUrgent(true);
  EXPECT_EQ(child<QLabel>("lblFrom")->text(), "Ann Lee");
  EXPECT_EQ(child<QLabel>("lblTo")->text(), "Bo Park");
  EXPECT_EQ(dlg.sMessageFrom(), "Ann Lee");
  EXPECT_EQ(dlg.sMessageTo(), "Bo Park");
  EXPECT_TRUE(child<QCheckBox>("ckIsUrgent")->isChecked());
  EXPECT_TRUE(dlg.bMessageIsUrgent());
  dlg.set_bMessageIsUrgent(false);
  EXPECT_FALSE(dlg.bMessageIsUrgent());
}

TEST_F(Dialog, MessageLinesAreReplacedAsAWhole) {
  dlg.set_slMessage({"old"});
  const std::vector<std::string> lines = {"First line", "", "Third, with 'quotes' & more"};
  dlg.set_slMessage(lines);
  EXPECT_EQ(dlg.slMessage(), lines);
  dlg.set_slMessage({});
  EXPECT_TRUE(dlg.slMessage().empty());
}

TEST_F(Dialog, FlagInViewModeIsTheBanner) {
  dlg.setViewMode(true);
  dlg.set_bMessageIsFlagged(true);
  EXPECT_FALSE(child<QFrame>("pnlFlag")->isHidden());
  EXPECT_TRUE(dlg.bMessageIsFlagged());
  dlg.set_dtMessageReplyBy(EncodeDate(2024, 3, 5));
  EXPECT_EQ(child<QLabel>("lblFlag")->text(), "Reply by Tuesday, March 5, 2024");
  EXPECT_EQ(child<QLineEdit>("mdeReplyBy")->text(), "3/5/2024");
  dlg.set_dtMessageReplyBy(0);
  EXPECT_EQ(child<QLabel>("lblFlag")->text(), "Reply");
  EXPECT_EQ(child<QLineEdit>("mdeReplyBy")->text(), "");
  dlg.set_bMessageIsFlagged(false);
  EXPECT_TRUE(child<QFrame>("pnlFlag")->isHidden());
}

TEST_F(Dialog, FlagInComposeModeIsTheCheckBoxAndItsDate) {
  const QColor window = QApplication::palette().color(QPalette::Base);
  const QColor face = QApplication::palette().color(QPalette::Button);
  QLineEdit* date = child<QLineEdit>("mdeReplyBy");
  EXPECT_EQ(date->palette().color(QPalette::Base), face);

  dlg.set_bMessageIsFlagged(true);
  EXPECT_TRUE(date->isEnabled());
  EXPECT_EQ(date->palette().color(QPalette::Base), window);
  EXPECT_TRUE(child<QFrame>("pnlFlag")->isHidden());  // no banner while composing
  dlg.set_dtMessageReplyBy(EncodeDate(2025, 7, 4));
  EXPECT_EQ(child<QLabel>("lblFlag")->text(), "");  // the banner text is the view's
  EXPECT_DOUBLE_EQ(dlg.dtMessageReplyBy(), EncodeDate(2025, 7, 4));

  // The user clicks the box off and on.
  child<QCheckBox>("ckIsFlagged")->click();
  EXPECT_FALSE(date->isEnabled());
  EXPECT_EQ(date->palette().color(QPalette::Base), face);
  EXPECT_FALSE(dlg.bMessageIsFlagged());
  child<QCheckBox>("ckIsFlagged")->click();
  EXPECT_TRUE(date->isEnabled());

  // What the user types is read back only when it is a date above 0.
  date->setText("12/25/2025");
  EXPECT_DOUBLE_EQ(dlg.dtMessageReplyBy(), EncodeDate(2025, 12, 25));
  date->setText("13/45/2025");
  EXPECT_DOUBLE_EQ(dlg.dtMessageReplyBy(), 0);
}

TEST_F(Dialog, SentAndReceivedShowWhenAboveZero) {
  const double t = EncodeDate(2024, 3, 5) + EncodeTime(9, 30, 0, 0);
  dlg.set_dtMessageSent(t);
  dlg.set_dtMessageReceived(t + 1);
  EXPECT_EQ(child<QLabel>("lblSent")->text(), "Sent: Tue 3/5/2024 9:30 AM");
  EXPECT_EQ(child<QLabel>("lblReceived")->text(), "Received: Wed 3/6/2024 9:30 AM");
  EXPECT_FALSE(child<QLabel>("lblSent")->isHidden());
  EXPECT_FALSE(child<QLabel>("lblReceived")->isHidden());
  EXPECT_DOUBLE_EQ(dlg.dtMessageSent(), t);
  dlg.set_dtMessageSent(0);
  dlg.set_dtMessageReceived(-2);
  EXPECT_TRUE(child<QLabel>("lblSent")->isHidden());
  EXPECT_TRUE(child<QLabel>("lblReceived")->isHidden());
  EXPECT_DOUBLE_EQ(dlg.dtMessageSent(), 0);
  EXPECT_DOUBLE_EQ(dlg.dtMessageReceived(), -2);  // remembered as set
}

TEST_F(Dialog, BlankSubjectIsNotSaved) {
  dlg.show();
  dlg.set_sMessageSubject("   ");
  child<QPushButton>("btnSave")->click();
  ASSERT_EQ(scripted().events().size(), 1u);
  EXPECT_EQ(scripted().events()[0].kind, qx::base::MsgKind::Plain);
  EXPECT_EQ(scripted().events()[0].text, "Subject is not allowed to be blank.");
  EXPECT_EQ(dlg.modalResult(), TdlgMessage::ModalResult::None);
  EXPECT_EQ(dlg.focusWidget(), child<QLineEdit>("edtSubject"));
  EXPECT_TRUE(dlg.isVisible());
}

TEST_F(Dialog, ModalSaveAndCancel) {
  dlg.set_sMessageSubject("Re: claim");
  EXPECT_EQ(execWith([this] { child<QPushButton>("btnSave")->click(); }), QDialog::Accepted);
  EXPECT_EQ(dlg.modalResult(), TdlgMessage::ModalResult::OK);
  EXPECT_TRUE(scripted().events().empty());

  EXPECT_EQ(execWith([this] { child<QPushButton>("btnCancel")->click(); }), QDialog::Rejected);
  EXPECT_EQ(dlg.modalResult(), TdlgMessage::ModalResult::Cancel);

  EXPECT_EQ(execWith([this] { dlg.close(); }), QDialog::Rejected);
  EXPECT_EQ(dlg.modalResult(), TdlgMessage::ModalResult::Cancel);
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(Dialog, ModelessCloseCancelsUnlessAResultIsSet) {
  std::vector<TdlgMessage::ModalResult> seen;
  QObject::connect(&dlg, &TdlgMessage::modalResultSet, [&](TdlgMessage::ModalResult r) { seen.push_back(r); });
  dlg.show();
  EXPECT_TRUE(dlg.close());
  EXPECT_EQ(dlg.modalResult(), TdlgMessage::ModalResult::Cancel);
  EXPECT_FALSE(dlg.isVisible());

  TdlgMessage other;
  other.set_sMessageSubject("Re: claim");
  other.show();
  other.findChild<QPushButton*>("btnSave")->click();
  EXPECT_EQ(other.modalResult(), TdlgMessage::ModalResult::OK);
  EXPECT_TRUE(other.isVisible());  // a modeless window keeps its result open for its creator
  EXPECT_FALSE(other.close());     // and refuses to close
  EXPECT_TRUE(other.isVisible());
  EXPECT_EQ(seen, std::vector<TdlgMessage::ModalResult>{TdlgMessage::ModalResult::Cancel});
}

TEST(OpenDialogs, DialogsAreListedUntilDestroyedAndFreedLastFirst) {
  ASSERT_TRUE(TdlgMessage::openDialogs().empty());
  auto* a = new TdlgMessage;
  auto* b = new TdlgMessage;
  auto* c = new TdlgMessage;
  EXPECT_EQ(TdlgMessage::openDialogs(), (std::vector<TdlgMessage*>{a, b, c}));
  delete b;
  EXPECT_EQ(TdlgMessage::openDialogs(), (std::vector<TdlgMessage*>{a, c}));
  std::vector<QObject*> order;
  for (TdlgMessage* d : {a, c}) QObject::connect(d, &QObject::destroyed, [&order](QObject* o) { order.push_back(o); });
  TdlgMessage::freeOpenDialogs();
  EXPECT_TRUE(TdlgMessage::openDialogs().empty());
  EXPECT_EQ(order, (std::vector<QObject*>{c, a}));
}

TEST_F(Dialog, EscapeCancels) {
  EXPECT_EQ(execWith([this] {
              QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
              QApplication::sendEvent(&dlg, &esc);
            }),
            QDialog::Rejected);
  EXPECT_EQ(dlg.modalResult(), TdlgMessage::ModalResult::Cancel);
}
