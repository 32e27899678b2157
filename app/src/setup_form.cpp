#include "qx/app/setup_form.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace qx::app {

using namespace qx::print;

// ---------------------------------------------------------------- the dialog

TMTSetupForm::TMTSetupForm(SetupModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setWindowTitle(QString::fromStdString(model_.Caption));
  setWindowFlags(Qt::Dialog);

  PrinterGroup = new QGroupBox(tr("Selected Printer"), this);
  PrinterLabel = new QLabel(PrinterGroup);
  (new QVBoxLayout(PrinterGroup))->addWidget(PrinterLabel);

  DestinationGroup = new QGroupBox(this);
  PrinterRB = new QRadioButton(DestinationGroup);
  PreviewRB = new QRadioButton(DestinationGroup);
  FileRB = new QRadioButton(DestinationGroup);
  FileNameED = new QLineEdit(DestinationGroup);
  RB_PDF = new QRadioButton(DestinationGroup);
  Edit_PDF = new QLineEdit(DestinationGroup);
  SB_PDF = new QToolButton(DestinationGroup);
  SB_PDF->setText(QStringLiteral("..."));
  RadioButton1 = new QRadioButton(DestinationGroup);
  editFileName = new QLineEdit(DestinationGroup);
  SpeedButton1 = new QToolButton(DestinationGroup);
  SpeedButton1->setText(QStringLiteral("..."));
  cboxFormat = new QComboBox(DestinationGroup);
  // The box is as wide as its longest format name.
  cboxFormat->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto* formatLabel = new QLabel(tr("Format:"), DestinationGroup);
  formatLabel->setBuddy(cboxFormat);
  auto* dest = new QGridLayout(DestinationGroup);
  dest->addWidget(PrinterRB, 0, 0);
  dest->addWidget(PreviewRB, 1, 0);
  dest->addWidget(FileRB, 2, 0);
  dest->addWidget(FileNameED, 2, 1, 1, 2);
  dest->addWidget(RB_PDF, 3, 0);
  dest->addWidget(Edit_PDF, 3, 1);
  dest->addWidget(SB_PDF, 3, 2);
  dest->addWidget(RadioButton1, 4, 0);
  dest->addWidget(editFileName, 4, 1);
  dest->addWidget(SpeedButton1, 4, 2);
  dest->addWidget(formatLabel, 5, 0, Qt::AlignRight);
  dest->addWidget(cboxFormat, 5, 1, 1, 2);

  OptionsGroup = new QGroupBox(tr("Options"), this);
  CopiesLabel = new QLabel(OptionsGroup);
  CopiesED = new QLineEdit(OptionsGroup);
  CopiesLabel->setBuddy(CopiesED);
  CollateCK = new QCheckBox(OptionsGroup);
  DuplexCK = new QCheckBox(OptionsGroup);
  auto* opts = new QGridLayout(OptionsGroup);
  opts->addWidget(CopiesLabel, 0, 0);
  opts->addWidget(CopiesED, 0, 1);
  opts->addWidget(CollateCK, 1, 0, 1, 2);
  opts->addWidget(DuplexCK, 2, 0, 1, 2);

  // Kept for the layout of the dialog; the report system always opens it for destinations.
  RangeGroup = new QGroupBox(this);

  OKBB = new QPushButton(this);
  OKBB->setDefault(true);
  CancelBB = new QPushButton(this);
  SetupBB = new QPushButton(this);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(OKBB);
  buttons->addWidget(CancelBB);
  buttons->addWidget(SetupBB);
  buttons->addStretch(1);
  buttons->addWidget(OptionsGroup);

  auto* left = new QVBoxLayout;
  left->addWidget(PrinterGroup);
  left->addWidget(DestinationGroup);
  left->addWidget(RangeGroup);
  left->addStretch(1);
  auto* main = new QHBoxLayout(this);
  main->addLayout(left, 1);
  main->addLayout(buttons);
  // Field columns stretch with the dialog; its size comes from the layouts (sync).
  dest->setColumnStretch(1, 1);

  auto radio = [this](QRadioButton* button, ControlState& state, auto handler) {
    connect(button, &QRadioButton::clicked, this, [this, &state, handler] {
      if (syncing_) return;
      pull();
      model_.checkRadio(state);
      handler();
      sync();
    });
  };
  radio(PrinterRB, model_.PrinterRB, [this] { model_.PrinterRBClick(true); });
  radio(PreviewRB, model_.PreviewRB, [this] { model_.PrinterRBClick(false); });
  radio(FileRB, model_.FileRB, [this] { model_.FileRBClick(); });
  radio(RB_PDF, model_.RB_PDF, [this] { model_.RB_PDFClick(); });
  radio(RadioButton1, model_.RadioButton1, [this] { model_.RadioButton1Click(); });
  auto edit = [this](QLineEdit* line, auto setter) {
    connect(line, &QLineEdit::textChanged, this, [this, setter](const QString& text) {
      if (syncing_) return;
      setter(text.toStdString());
      sync();
    });
  };
  edit(FileNameED, [this](std::string t) { model_.setFileNameED(std::move(t)); });
  edit(Edit_PDF, [this](std::string t) { model_.setEdit_PDF(std::move(t)); });
  edit(editFileName, [this](std::string t) { model_.setEditFileName(std::move(t)); });
  edit(CopiesED, [this](std::string t) { model_.CopiesED.text = std::move(t); });
  connect(cboxFormat, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!syncing_) model_.formatIndex = index;
  });
  connect(CollateCK, &QCheckBox::toggled, this, [this](bool on) {
    if (!syncing_) model_.CollateCK.checked = on;
  });
  connect(DuplexCK, &QCheckBox::toggled, this, [this](bool on) {
    if (!syncing_) model_.DuplexCK.checked = on;
  });
  connect(SB_PDF, &QToolButton::clicked, this, [this] { pull(); model_.SB_PDFClick(); sync(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { pull(); model_.FileNameSBClick(); sync(); });
  connect(SetupBB, &QPushButton::clicked, this, [this] { pull(); model_.SetupBBClick(); sync(); });
  connect(CancelBB, &QPushButton::clicked, this, &QDialog::reject);
  connect(OKBB, &QPushButton::clicked, this, [this] {
    pull();
    const bool close = model_.OKBBClick();
    sync();
    if (close) accept();
  });
  sync();
  if (model_.FocusControl == "editFileName") editFileName->setFocus();
}

void TMTSetupForm::pull() {
  model_.CopiesED.text = CopiesED->text().toStdString();
  model_.CollateCK.checked = CollateCK->isChecked();
  model_.DuplexCK.checked = DuplexCK->isChecked();
  model_.formatIndex = cboxFormat->currentIndex();
}

void TMTSetupForm::sync() {
  syncing_ = true;
  auto apply = [](QWidget* w, const ControlState& s) {
    w->setHidden(!s.visible);
    w->setEnabled(s.enabled);
  };
  auto text = [&](auto* w, const ControlState& s) {
    apply(w, s);
    const QString t = QString::fromStdString(s.text);
    if (w->text() != t) w->setText(t);
  };
  auto check = [&](auto* w, const ControlState& s) {
    text(w, s);
    w->setChecked(s.checked);
  };
  // Radios of one group: uncheck through auto-exclusivity off so none stays stuck.
  for (QRadioButton* r : {PrinterRB, PreviewRB, FileRB, RB_PDF, RadioButton1}) r->setAutoExclusive(false);
  check(PrinterRB, model_.PrinterRB);
  check(PreviewRB, model_.PreviewRB);
  check(FileRB, model_.FileRB);
  check(RB_PDF, model_.RB_PDF);
  check(RadioButton1, model_.RadioButton1);
  for (QRadioButton* r : {PrinterRB, PreviewRB, FileRB, RB_PDF, RadioButton1}) r->setAutoExclusive(true);
  text(PrinterLabel, model_.PrinterLabel);
  apply(DestinationGroup, model_.DestinationGroup);
  DestinationGroup->setTitle(QString::fromStdString(model_.DestinationGroup.text));
  apply(RangeGroup, model_.RangeGroup);
  RangeGroup->setTitle(QString::fromStdString(model_.RangeGroup.text));
  text(FileNameED, model_.FileNameED);
  text(Edit_PDF, model_.Edit_PDF);
  apply(SB_PDF, model_.SB_PDF);
  text(editFileName, model_.editFileName);
  apply(SpeedButton1, model_.SpeedButton1);
  apply(cboxFormat, model_.cboxFormat);
  QStringList items;
  for (const auto& f : model_.formats) items << QString::fromStdString(f);
  QStringList current;
  for (int i = 0; i < cboxFormat->count(); ++i) current << cboxFormat->itemText(i);
  if (current != items) {
    cboxFormat->clear();
    cboxFormat->addItems(items);
  }
  cboxFormat->setCurrentIndex(model_.formatIndex);
  text(CopiesLabel, model_.CopiesLabel);
  text(CopiesED, model_.CopiesED);
  check(CollateCK, model_.CollateCK);
  check(DuplexCK, model_.DuplexCK);
  text(OKBB, model_.OKBB);
  text(CancelBB, model_.CancelBB);
  text(SetupBB, model_.SetupBB);
  // Each file field is wide enough for its path (up to most of the screen), and the
  // dialog grows to show them.
  const QScreen* screen = this->screen();
  const int widest = std::max(screen ? screen->availableGeometry().width() * 3 / 4 : 1200, 800);
  for (QLineEdit* e : {FileNameED, Edit_PDF, editFileName}) {
    e->ensurePolished();  // the font the field will show
    const QMargins m = e->textMargins() + e->contentsMargins();
    const int frame = 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
    const int need = e->fontMetrics().horizontalAdvance(e->text()) + m.left() + m.right() + frame + 24;
    e->setMinimumWidth(std::min(std::max(need, 120), widest));
  }
  syncing_ = false;
  if (layout()) {
    layout()->activate();
    resize(size().expandedTo(sizeHint()));
  }
}

}  // namespace qx::app
