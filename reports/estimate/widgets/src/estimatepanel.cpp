// The options panel: Qt widgets over EstimatePrintOptions.  Every user change goes to
// the model, which runs its click rules; then every widget shows the model again.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <vector>

#include "qx/print/widgets/options_panel.h"
#include "qx/reports/estimate/aleprint.h"
#include "qx/reports/estimate/estimateprint.h"
#include "qx/reports/estimate/widgets/panels.h"

namespace qx::reports::estimate {

namespace {

// The widgets and how each shows its part of the model.
struct Panel {
  // Not owned: it points into the print form's options, so the form must outlive the panel's
  // widgets.
  EstimatePrintOptions* o = nullptr;
  // Run in the order they were added. A piece adds its show after making the widgets it captures.
  std::vector<std::function<void()>> shows;
  // True while the shows run. Setting a check, an item or a combo index from code emits the same
  // signals as a user's change, so the handlers of those signals return at once when this is set.
  // Without it a show would write half-drawn values back to the model and start showAll again from
  // within itself.
  bool showing = false;

  void showAll() {
    showing = true;
    for (auto& f : shows) f();
    showing = false;
  }
  // After a user's change: the model's rules have run; everything is shown again.
  void changed() { showAll(); }

  // Binds one check box to one option. The option is held by reference in both the connection and
  // the show, so b has to be a member of the options that stays in place, not a temporary or a
  // copy.
  QCheckBox* check(QWidget* parent, QLayout* layout, OptionBox& b, const char* name, bool bold = false) {
    auto* w = new QCheckBox(QString::fromStdString(b.caption), parent);
    w->setObjectName(QString::fromLatin1(name));
    if (bold) {
      QFont f = w->font();
      f.setBold(true);
      w->setFont(f);
    }
    layout->addWidget(w);
    // Captures a bare this, which does not keep the Panel alive. That rests on the pieces whose
    // own connections hold a PanelPtr, so a panel built from check and radio alone would need
    // another owner.
    QObject::connect(w, &QCheckBox::toggled, w, [this, &b](bool on) {
      if (showing) return;
      o->SetCheck(b, on);
      changed();
    });
    shows.push_back([w, &b] {
      // The caption is read again with the state, so a rule that rewrites it reaches the widget
      // too.
      w->setText(QString::fromStdString(b.caption));
      w->setChecked(b.checked);
      w->setEnabled(b.enabled);
      w->setVisible(b.visible);
    });
    return w;
  }

  // Makes one group box of exclusive buttons whose group ids are the item positions, so the id
  // that comes back from a click is the new itemIndex as it stands. The items are read once, here;
  // a later show updates the choice, enabling and visibility but adds no buttons.
  QGroupBox* radio(QWidget* parent, OptionRadio& r, const char* name, int columns) {
    auto* g = new QGroupBox(QString::fromStdString(r.caption), parent);
    g->setObjectName(QString::fromLatin1(name));
    auto* grid = new QGridLayout(g);
    auto* group = new QButtonGroup(g);
    for (int i = 0; i < static_cast<int>(r.items.size()); ++i) {
      auto* b = new QRadioButton(QString::fromStdString(r.items[static_cast<std::size_t>(i)]), g);
      group->addButton(b, i);
      // Fills row by row: with two columns, item 3 goes to row 1, column 1. The column count must
      // be above zero.
      grid->addWidget(b, i / columns, i % columns);
    }
    // idClicked comes from clicks and not from setChecked. A click on the button already chosen
    // also arrives here, so SetIndex can be given the index the model already has.
    QObject::connect(group, &QButtonGroup::idClicked, g, [this, &r](int id) {
      if (showing) return;
      o->SetIndex(r, id);
      changed();
    });
    shows.push_back([g, group, &r] {
      // The order of the buttons does not matter: checking the chosen one makes the exclusive
      // group release the one checked before.
      for (QAbstractButton* b : group->buttons()) {
        const QSignalBlocker block(b);
        b->setChecked(group->id(b) == r.itemIndex);
      }
      g->setEnabled(r.enabled);
      g->setVisible(r.visible);
    });
    return g;
  }
};

// Each piece below makes one box of the panel in the body; the widgets' connections
// hold the shared panel, which keeps it alive as long as they are.
using PanelPtr = std::shared_ptr<Panel>;

// Takes a plain Panel reference because it makes no connection of its own; check and radio do the
// wiring.
QGroupBox* generalOptions(Panel& panel, EstimatePrintOptions& o, QWidget* body) {
  auto* general = new QGroupBox(QStringLiteral("General Options"), body);
  auto* generalLayout = new QVBoxLayout(general);
  generalLayout->addWidget(panel.radio(general, o.RGFormat, "RGFormat", 2));
  auto* wide = new QGroupBox(QStringLiteral("Estimate Wide Options"), general);
  auto* wideLayout = new QVBoxLayout(wide);
  panel.check(wide, wideLayout, o.CBSOff, "CBSOff");
  // The tooltip is set once on the returned box, as the show leaves tooltips alone.
  panel.check(wide, wideLayout, o.CB_FMV, "CB_FMV")
      ->setToolTip(QStringLiteral("Use Fair Market Value instead of Actual Cash Value and Adjustment instead of "
                                  "Depreciation in estimate printouts"));
  panel.check(wide, wideLayout, o.CBrec, "CBrec");
  generalLayout->addWidget(wide);
  generalLayout->addWidget(panel.radio(general, o.RGShading, "RGShading", 6));
  return general;
}

// The estimate body: its parts, what each line item shows and the costs.
QGroupBox* estimateBody(const PanelPtr& panel, EstimatePrintOptions& o, QWidget* body) {
  auto* estimate = new QGroupBox(body);
  auto* estLayout = new QVBoxLayout(estimate);
  // The group box has no title, so this bold check box stands at its head.
  panel->check(estimate, estLayout, o.CBEst, "CBEst", true);
  panel->check(estimate, estLayout, o.CBBreak, "CBBreak");
  panel->check(estimate, estLayout, o.CBMain, "CBMain");
  panel->check(estimate, estLayout, o.CBUOMs, "CBUOMs");
  panel->check(estimate, estLayout, o.CBAreaPics, "CBAreaPics");
  panel->check(estimate, estLayout, o.CBNotes, "CBNotes");
  panel->check(estimate, estLayout, o.CBGnotes, "CBGnotes");
  panel->check(estimate, estLayout, o.CBOrder, "CBOrder");
  panel->check(estimate, estLayout, o.CBDisclaimer, "CBDisclaimer");
  auto* lineBox = new QGroupBox(QStringLiteral("Show with each Line Item"), estimate);
  auto* lineLayout = new QVBoxLayout(lineBox);
  auto* list = new QListWidget(lineBox);
  list->setObjectName(QStringLiteral("clbShowLineItem"));
  lineLayout->addWidget(list);
  estLayout->addWidget(lineBox);
  // itemChanged also fires while the show below fills the list, hence the guard. The row serves as
  // the index into clbShowLineItem, which holds because the show adds the entries in model order.
  QObject::connect(list, &QListWidget::itemChanged, list, [panel, list](QListWidgetItem* item) {
    if (panel->showing) return;
    // Read the item before changed(): that runs the show, which clears the list and deletes the
    // item.
    panel->o->SetLineItem(list->row(item), item->checkState() == Qt::Checked);
    panel->changed();
  });
  // What the panel shows is drawn from the options alone: a show that held the panel
  // would keep it (and itself) alive for ever.
  panel->shows.push_back([o = panel->o, list] {
    list->clear();
    for (const LineItemEntry& e : o->clbShowLineItem) {
      auto* item = new QListWidgetItem(QString::fromStdString(e.text), list);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(e.checked ? Qt::Checked : Qt::Unchecked);
    }
  });
  estLayout->addWidget(panel->radio(estimate, o.RGCosts, "RGCosts", 3));
  return estimate;
}

// Takes the shared pointer, since the diagram combo's connection has to keep the panel alive.
QGroupBox* coverPage(const PanelPtr& panel, EstimatePrintOptions& o, QWidget* body) {
  auto* cover = new QGroupBox(body);
  cover->setObjectName(QStringLiteral("CoverPanel"));
  auto* coverLayout = new QVBoxLayout(cover);
  panel->check(cover, coverLayout, o.CBCover, "CBCover", true);
  panel->check(cover, coverLayout, o.CBRecap, "CBRecap");
  panel->check(cover, coverLayout, o.CBEnote, "CBEnote");
  panel->check(cover, coverLayout, o.CBVital, "CBVital");
  panel->check(cover, coverLayout, o.CBInfo, "CBInfo");
  panel->check(cover, coverLayout, o.CBVal, "CBVal");
  auto* diagramLabel = new QLabel(QStringLiteral("Diagram (Must check Building Info)"), cover);
  coverLayout->addWidget(diagramLabel);
  auto* diagrams = new QComboBox(cover);
  diagrams->setObjectName(QStringLiteral("LUCB"));
  coverLayout->addWidget(diagrams);
  // Refilling the combo fires this signal several times. With three diagrams and LUCBIndex 2,
  // clearing a chosen entry gives -1, the first added item gives 0 and the final call gives 2; the
  // guard keeps these from reaching SelectDiagram.
  QObject::connect(diagrams, &QComboBox::currentIndexChanged, diagrams, [panel](int index) {
    if (panel->showing) return;
    panel->o->SelectDiagram(index);
    panel->changed();
  });
  panel->shows.push_back([o = panel->o, diagrams, diagramLabel, cover] {
    diagrams->clear();
    for (const DiagramEntry& d : o->LUCB) diagrams->addItem(QString::fromStdString(d.text));
    // Has to follow the filling, because Qt selects the first item added to an empty combo by
    // itself.
    diagrams->setCurrentIndex(o->LUCBIndex);
    diagrams->setEnabled(o->LUCBEnabled);
    diagrams->setVisible(o->LUCBVisible);
    // The label is a sibling of the combo, so hiding the combo would leave it standing.
    diagramLabel->setVisible(o->LUCBVisible);
    cover->setVisible(o->CoverPanelVisible);
  });
  return cover;
}

QGroupBox* totalPage(Panel& panel, EstimatePrintOptions& o, QWidget* body) {
  auto* total = new QGroupBox(QStringLiteral("Total Page"), body);
  auto* totalLayout = new QVBoxLayout(total);
  panel.check(total, totalLayout, o.CBTPage, "CBTPage");
  return total;
}

QGroupBox* appendixOptions(const PanelPtr& panel, EstimatePrintOptions& o, QWidget* body) {
  auto* appendices = new QGroupBox(QStringLiteral("Appendices"), body);
  appendices->setObjectName(QStringLiteral("AppendixPanel"));
  auto* appLayout = new QVBoxLayout(appendices);
  panel->check(appendices, appLayout, o.CBAddons, "CBAddons");
  panel->check(appendices, appLayout, o.CBAST, "CBAST");
  panel->check(appendices, appLayout, o.CBLessTrades, "CBLessTrades");
  panel->check(appendices, appLayout, o.CBTrades, "CBTrades");
  auto* detailRow = new QHBoxLayout;
  auto* detailed = new QRadioButton(QStringLiteral("Detailed"), appendices);
  detailed->setObjectName(QStringLiteral("RBDetailed"));
  auto* summary = new QRadioButton(QStringLiteral("Summary"), appendices);
  summary->setObjectName(QStringLiteral("RBSummary"));
  detailRow->addWidget(detailed);
  detailRow->addWidget(summary);
  appLayout->addLayout(detailRow);
  // One connection serves both buttons. They share a parent and are therefore exclusive, so a
  // click on Summary turns Detailed off and arrives here as false.
  QObject::connect(detailed, &QRadioButton::toggled, detailed, [panel](bool on) {
    if (panel->showing) return;
    panel->o->SetDetailed(on);
    panel->changed();
  });
  panel->shows.push_back([o = panel->o, detailed, summary] {
    // When the model goes from Detailed to Summary, Qt ignores this call, as the checked button of
    // an exclusive set cannot be unchecked directly; checking Summary on the next line then
    // releases Detailed.
    detailed->setChecked(o->RBDetailed.checked);
    summary->setChecked(o->RBSummary.checked);
    detailed->setEnabled(o->RBDetailed.enabled);
    summary->setEnabled(o->RBSummary.enabled);
  });
  panel->check(appendices, appLayout, o.CBRemprot, "CBRemprot");
  panel->check(appendices, appLayout, o.CBMold, "CBMold");
  panel->check(appendices, appLayout, o.CBNonmold, "CBNonmold");
  auto* clear = new QPushButton(QStringLiteral("Clear"), appendices);
  clear->setObjectName(QStringLiteral("SpeedButton1"));
  appLayout->addWidget(clear);
  // Needs no showing guard, because clicked is not emitted by anything the shows do.
  QObject::connect(clear, &QPushButton::clicked, clear, [panel] {
    panel->o->SpeedButton1Click();
    panel->changed();
  });
  // Hides the whole box with its children; the states of the check boxes inside stay in the model.
  panel->shows.push_back([o = panel->o, appendices] { appendices->setVisible(o->AppendixPanelVisible); });
  return appendices;
}

QGroupBox* gmtAudit(const PanelPtr& panel, EstimatePrintOptions& o, QWidget* body) {
  auto* audit = new QGroupBox(QStringLiteral("GMT Audit"), body);
  audit->setObjectName(QStringLiteral("AuditPanel"));
  auto* auditLayout = new QVBoxLayout(audit);
  panel->check(audit, auditLayout, o.CBGMT, "CBGMT");
  auditLayout->addWidget(new QLabel(QStringLiteral("Repair Database:"), audit));
  auto* db = new QLineEdit(audit);
  db->setObjectName(QStringLiteral("EDB"));
  // Display only, so it has no connection back to the model.
  db->setReadOnly(true);
  auditLayout->addWidget(db);
  auditLayout->addWidget(new QLabel(QStringLiteral("GMT To Compare:"), audit));
  auto* gmt = new QComboBox(audit);
  gmt->setObjectName(QStringLiteral("EGMT"));
  auditLayout->addWidget(gmt);
  QObject::connect(gmt, &QComboBox::currentIndexChanged, gmt, [panel](int index) {
    if (panel->showing) return;
    // Stored directly, with no click rule to run, so nothing else is shown again.
    panel->o->EGMTIndex = index;
  });
  panel->shows.push_back([o = panel->o, db, gmt, audit] {
    db->setText(QString::fromStdString(o->EDB));
    gmt->clear();
    for (const std::string& name : o->EGMTItems) gmt->addItem(QString::fromStdString(name));
    // Set after the names are added, for the same reason as the diagram index.
    gmt->setCurrentIndex(o->EGMTIndex);
    audit->setVisible(o->AuditPanelVisible);
  });
  return audit;
}

// The option controls into the options panel's client area: two columns of boxes.
void buildOptionsPanel(EstimatePrintOptions& o, QWidget& client) {
  auto panel = std::make_shared<Panel>();
  // Must come before the pieces are built: their shows copy this pointer when they are made and
  // would otherwise keep a null one.
  panel->o = &o;
  client.setWindowTitle(QString::fromStdString(o.Caption));

  auto* outer = new QVBoxLayout(&client);
  auto* scroll = new QScrollArea(&client);
  // Lets the body grow with the client area; when the boxes need more room, the area scrolls.
  scroll->setWidgetResizable(true);
  outer->addWidget(scroll);
  auto* body = new QWidget(scroll);
  scroll->setWidget(body);
  auto* columns = new QHBoxLayout(body);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);

  left->addWidget(generalOptions(*panel, o, body));
  left->addWidget(estimateBody(panel, o, body));
  // Takes up the spare height, so the boxes stay together at the top of the column.
  left->addStretch();
  right->addWidget(coverPage(panel, o, body));
  right->addWidget(totalPage(*panel, o, body));
  right->addWidget(appendixOptions(panel, o, body));
  right->addWidget(gmtAudit(panel, o, body));
  right->addStretch();

  // The widgets still have Qt's default states here. This brings them to the model's values, with
  // the guard up so that no click rule runs on opening.
  panel->showAll();
}

}  // namespace

// The cast is to a reference, so a form of another kind throws std::bad_cast instead of giving a
// null. The builder keeps a reference to the form's options, so the form must outlive the panel.
std::unique_ptr<qx::print::PrintOptionsPanel> MakeEstimatePanel(qx::print::TForm_VKRPrint& form) {
  EstimatePrintOptions& options = dynamic_cast<TForm_EstimatePrint&>(form).Options();
  return qx::print::widgets::MakeOptionsPanel(options.Caption,
                                              [&options](QWidget& client) { buildOptionsPanel(options, client); });
}

// Also throws std::bad_cast for a form that is not an ALE form.
std::unique_ptr<qx::print::PrintOptionsPanel> MakeAlePanel(qx::print::TForm_VKRPrint& form) {
  return qx::print::widgets::MakeLabelPanel(dynamic_cast<TForm_ALEPrint&>(form).Caption,
                                            "No Options for ALE Estimate Printing");
}

}  // namespace qx::reports::estimate
