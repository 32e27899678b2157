// The photo sheets' options: the photos in print order, photos per sheet, the first
// page and photo numbers and the blank sheets.
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "qx/print/widgets/options_panel.h"
#include "qx/reports/claim/photosprint.h"
#include "qx/reports/claim/widgets/duallist_panel.h"
#include "qx/reports/claim/widgets/panels.h"

namespace qx::reports::claim {

// The controls write straight into the form's own fields through references and pointers, so the
// form must outlive them. A form of another kind throws std::bad_cast.
std::unique_ptr<qx::print::PrintOptionsPanel> MakePhotosPanel(qx::print::TForm_VKRPrint& base) {
  auto& photos = dynamic_cast<TForm_PhotosPrint&>(base);
  return qx::print::widgets::MakeOptionsPanel(photos.Caption, [&photos](QWidget& client) {
    auto* layout = new QVBoxLayout(&client);
    auto* title = new QLabel(QStringLiteral("Options for Photo Sheet Printing"), &client);
    title->setObjectName(QStringLiteral("Label2"));
    title->setVisible(false);
    layout->addWidget(title);
    // The texts fill DualListTexts by position: the two captions, the empty-list label, then
    // include, exclude, include all, exclude all, up and down. Swapping two strings would compile
    // and mislabel the buttons.
    auto* lists = new DualListPanel(photos.Images,
                                    {"Images Available", "Order of Printed Images", "No Images available for printing",
                                     "Add Selected Image(s) to Print List", "Remove Selected Image(s) from Print List",
                                     "Add All Images to Print List", "Remove All Images from Print List",
                                     "Move Selected Image up in the print order",
                                     "Move Selected Image down in the print order"},
                                    &client);
    lists->setObjectName(QStringLiteral("ImageLists"));
    // The label is a private member of the list panel, so it is reached by its object name;
    // renaming it there would silently lose this font.
    if (auto* none = lists->findChild<QLabel*>(QStringLiteral("noneLabel")))
      none->setFont(QFont(QStringLiteral("Times New Roman")));
    layout->addWidget(lists, 1);

    auto* form = new QFormLayout;
    auto* perPage = new QComboBox(&client);
    perPage->setObjectName(QStringLiteral("ComboBox1"));
    for (int n : TForm_PhotosPrint::kPerPageChoices) perPage->addItem(QString::number(n));
    // The field holds an index into the choices, not a number of photos. The clamp keeps it within
    // 0 to 3, so 7 selects entry 3 and -1 selects entry 0.
    perPage->setCurrentIndex(std::clamp(photos.PhotosPerPageIndex, 0, 3));
    // Connected only after filling: adding the first item moves the current index from -1 to 0,
    // and an earlier connection would have written that 0 over the form's index before it was
    // read.
    QObject::connect(perPage, &QComboBox::currentIndexChanged, &client,
                     [&photos](int i) { photos.PhotosPerPageIndex = i; });
    form->addRow(QStringLiteral("Photos per Page"), perPage);
    auto spin = [&](const char* name, int low, int high, int* value, const char* caption, const char* hint) {
      auto* s = new QSpinBox(&client);
      s->setObjectName(QString::fromLatin1(name));
      // The range must come before the value, since a new spin box stops at 99: a start page of
      // 250 would otherwise be cut to 99.
      s->setRange(low, high);
      s->setValue(*value);
      s->setToolTip(QString::fromUtf8(hint));
      // Captures the field's pointer by value, because the handler outlives this call and its
      // parameters.
      QObject::connect(s, &QSpinBox::valueChanged, &client, [value](int v) { *value = v; });
      form->addRow(QString::fromUtf8(caption), s);
      return s;
    };
    spin("SE_PageStart", 1, 999, &photos.PageStart, "Page Start Number: ",
         "Specify the page number for the first page printed.");
    spin("SE_PhotoStart", 1, 999, &photos.PhotoStart, "Photo Start Number: ",
         "Specify the number of the first photo\r\non the first page printed.");
    // Starts at 0, unlike the two numbers above, so that no blank sheets can be chosen.
    spin("SE_BlkPhtoSht", 0, 100, &photos.BlankSheets, "Number of Blank Photo Sheets", "");
    layout->addLayout(form);
  });
}

}  // namespace qx::reports::claim
