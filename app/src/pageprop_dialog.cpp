/*
 * Edits a page's size and its four margins in inches, while the page setup holds them in twips,
 * 1440 to the inch. Each change in a box rebuilds a page setup from all six boxes and tests it,
 * and the result switches the OK button. The installed callback writes the page back only after
 * OK.
 */
#include "qx/app/pageprop_dialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "qx/reports/claim/reportprint.h"

namespace qx::app {

namespace rt = qx::richtext;

// The margins must add up to less than the page, not just to its size: at a width of 12240,
// margins of 6120 and 6120 are refused, 6120 and 6119 pass.
bool PageLeavesTextArea(const rt::PageSetup& page) {
  return page.width > 0 && page.height > 0 && page.marginLeft >= 0 && page.marginRight >= 0 && page.marginTop >= 0 &&
         page.marginBottom >= 0 && page.marginLeft + page.marginRight < page.width &&
         page.marginTop + page.marginBottom < page.height;
}

namespace {

// Decimals and range are set before the value, because the box rounds and clamps what it is given:
// 180 twips is 0.125 inch and needs the third decimal.
QDoubleSpinBox* inchBox(const char* name, double maximum, int twips, QWidget* parent) {
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setDecimals(3);
  box->setSingleStep(0.125);
  box->setRange(0, maximum);
  box->setSuffix(QStringLiteral(" in"));
  box->setValue(twips / 1440.0);
  return box;
}

// Rounds to the nearest twip, since the box holds three decimals: 480 twips shows as 0.333, which
// gives 479.52 and so 480 again; cutting off would lose a twip.
int twips(const QDoubleSpinBox* box) { return static_cast<int>(std::lround(box->value() * 1440)); }

}  // namespace

TPagePropDlg::TPagePropDlg(const rt::PageSetup& page, QWidget* parent) : QDialog(parent), original_(page) {
  setWindowTitle(QStringLiteral("Page Properties"));
  auto* layout = new QVBoxLayout(this);
  auto* size = new QGroupBox(QStringLiteral("Page Size"), this);
  auto* sizeForm = new QFormLayout(size);
  PageWidth = inchBox("PageWidth", 100, page.width, size);
  PageHeight = inchBox("PageHeight", 100, page.height, size);
  sizeForm->addRow(QStringLiteral("Width"), PageWidth);
  sizeForm->addRow(QStringLiteral("Height"), PageHeight);
  layout->addWidget(size);
  auto* margins = new QGroupBox(QStringLiteral("Margins"), this);
  auto* marginForm = new QFormLayout(margins);
  MarginLeft = inchBox("MarginLeft", 100, page.marginLeft, margins);
  MarginRight = inchBox("MarginRight", 100, page.marginRight, margins);
  MarginTop = inchBox("MarginTop", 100, page.marginTop, margins);
  MarginBottom = inchBox("MarginBottom", 100, page.marginBottom, margins);
  marginForm->addRow(QStringLiteral("Left"), MarginLeft);
  marginForm->addRow(QStringLiteral("Right"), MarginRight);
  marginForm->addRow(QStringLiteral("Top"), MarginTop);
  marginForm->addRow(QStringLiteral("Bottom"), MarginBottom);
  layout->addWidget(margins);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(Buttons);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  for (QDoubleSpinBox* box : {PageWidth, PageHeight, MarginLeft, MarginRight, MarginTop, MarginBottom})
    connect(box, &QDoubleSpinBox::valueChanged, this, [this] { update(); });
  // No box has signalled yet, so the page as given is tested here.
  update();
}

// Starts from the setup the dialog was given, so what has no box here is carried over unchanged.
rt::PageSetup TPagePropDlg::page() const {
  rt::PageSetup p = original_;
  p.width = twips(PageWidth);
  p.height = twips(PageHeight);
  p.marginLeft = twips(MarginLeft);
  p.marginRight = twips(MarginRight);
  p.marginTop = twips(MarginTop);
  p.marginBottom = twips(MarginBottom);
  return p;
}

// OK only for a page that leaves room for text.
void TPagePropDlg::update() { Buttons->button(QDialogButtonBox::Ok)->setEnabled(PageLeavesTextArea(page())); }

// On cancel the caller's page stays untouched and the result is false.
void InstallReportPagePropertiesDialog() {
  qx::reports::claim::SetReportPagePropertiesDialog([](rt::PageSetup& page) {
    TPagePropDlg dialog(page);
    if (dialog.exec() != QDialog::Accepted) return false;
    page = dialog.page();
    return true;
  });
}

}  // namespace qx::app
