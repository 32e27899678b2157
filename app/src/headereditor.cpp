// The page-header template editor window.  Commands read and write the template
// through TForm_Header; the Qt document is only the view being edited.
#include "qx/app/headereditor.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QVBoxLayout>

#include "qx/print/mergefields.h"
#include "qx/print/report_system.h"
#include "qx/app/richtextdoc.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/helpers.h"
#include "qx/db/settings.h"
#include "qx/paradox/dberror.h"
#include "qx/richtext/rtf.h"

namespace qx::app {

using namespace qx::print;

namespace rt = qx::richtext;

namespace {

constexpr const char* kRtfMime = "text/rtf";
constexpr const char* kRtfFilter = "Rich Text Files (*.rtf)|*.rtf|All Files (*.*)|*.*";
// Larger files are no header template.
constexpr std::uintmax_t kMaxImportBytes = 64u * 1024u * 1024u;

// A small form of spin boxes in inches.
QDoubleSpinBox* inchBox(QFormLayout* form, const QString& label, int twips) {
  auto* box = new QDoubleSpinBox;
  box->setRange(-22, 22);
  box->setDecimals(2);
  box->setSingleStep(0.1);
  box->setValue(twips / 1440.0);
  form->addRow(label, box);
  return box;
}
int twipsOf(const QDoubleSpinBox* box) { return static_cast<int>(std::lround(box->value() * 1440)); }

bool runDialog(QDialog& dialog, QFormLayout* form) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  dialog.setLayout(form);
  return dialog.exec() == QDialog::Accepted;
}

bool paragraphDialog(rt::ParagraphFormat& p) {
  QDialog dialog;
  dialog.setWindowTitle("Paragraph");
  auto* form = new QFormLayout;
  auto* align = new QComboBox;
  align->addItems({"Left", "Center", "Right", "Justify"});
  align->setCurrentIndex(static_cast<int>(p.alignment));
  form->addRow("Alignment", align);
  auto* left = inchBox(form, "Left indent", p.leftIndent);
  auto* right = inchBox(form, "Right indent", p.rightIndent);
  auto* first = inchBox(form, "First line", p.firstIndent);
  auto* before = inchBox(form, "Space before", p.spaceBefore);
  auto* after = inchBox(form, "Space after", p.spaceAfter);
  if (!runDialog(dialog, form)) return false;
  p.alignment = static_cast<rt::Alignment>(align->currentIndex());
  p.leftIndent = twipsOf(left), p.rightIndent = twipsOf(right), p.firstIndent = twipsOf(first);
  p.spaceBefore = std::max(0, twipsOf(before)), p.spaceAfter = std::max(0, twipsOf(after));
  return true;
}

bool bordersDialog(rt::ParagraphFormat& p) {
  QDialog dialog;
  dialog.setWindowTitle("Borders");
  auto* form = new QFormLayout;
  const char* names[] = {"Top", "Left", "Bottom", "Right"};
  QComboBox* styles[4];
  for (int side = 0; side < 4; ++side) {
    styles[side] = new QComboBox;
    styles[side]->addItems({"None", "Single", "Thick", "Double", "Dotted", "Dashed", "Hairline"});
    styles[side]->setCurrentIndex(static_cast<int>(p.borders[static_cast<std::size_t>(side)].style));
    form->addRow(names[side], styles[side]);
  }
  auto* space = inchBox(form, "Distance to text", p.borders[0].space);
  if (!runDialog(dialog, form)) return false;
  for (int side = 0; side < 4; ++side) {
    rt::Border& b = p.borders[static_cast<std::size_t>(side)];
    b.style = static_cast<rt::BorderStyle>(styles[side]->currentIndex());
    if (b.style != rt::BorderStyle::None && b.width == 0) b.width = 15;
    b.space = std::max(0, twipsOf(space));
  }
  return true;
}

std::optional<std::pair<int, int>> tableSizeDialog() {
  QDialog dialog;
  dialog.setWindowTitle("Insert Table");
  auto* form = new QFormLayout;
  auto* rows = new QSpinBox;
  rows->setRange(1, 50);
  rows->setValue(2);
  auto* cols = new QSpinBox;
  cols->setRange(1, 20);
  cols->setValue(2);
  form->addRow("Rows", rows);
  form->addRow("Columns", cols);
  if (!runDialog(dialog, form)) return std::nullopt;
  return std::pair{rows->value(), cols->value()};
}

std::optional<QString> symbolDialog() {
  const QStringList symbols = {"\u00A9", "\u00AE", "\u2122", "\u00A7", "\u00B6", "\u2022", "\u00B0", "\u00B1",
                               "\u00BD", "\u00BC", "\u00BE", "\u2013", "\u2014", "\u2026", "\u20AC", "\u00A3"};
  bool ok = false;
  const QString s = QInputDialog::getItem(nullptr, "Insert Symbol", "Symbol", symbols, 0, false, &ok);
  if (!ok) return std::nullopt;
  return s;
}

}  // namespace

// ----------------------------------------------------------------------- clipboard

QMimeData* THeaderTextEdit::createMimeDataFromSelection() const {
  auto* mime = new QMimeData;
  QTextDocument copy;
  QTextCursor(&copy).insertFragment(textCursor().selection());
  rt::Document d;
  d.body = FromTextDocument(copy, zoom);
  mime->setData(kRtfMime, QByteArray::fromStdString(rt::writeRtf(d)));
  mime->setText(QString::fromStdString(rt::plainText(d.body)).chopped(d.body.empty() ? 0 : 1));
  return mime;
}

bool THeaderTextEdit::canInsertFromMimeData(const QMimeData* source) const {
  return source->hasFormat(kRtfMime) || source->hasText();
}

void THeaderTextEdit::insertFromMimeData(const QMimeData* source) {
  if (source->hasFormat(kRtfMime)) {
    const QByteArray bytes = source->data(kRtfMime);
    try {
      const rt::Document d = rt::readRtf(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      QTextDocument pasted;
      ToTextDocument(d.body, pasted, zoom);
      textCursor().insertFragment(QTextDocumentFragment(&pasted));
      return;
    } catch (const rt::RtfError&) {
      // Broken rich text from elsewhere: its plain text below.
    }
  }
  if (source->hasText()) textCursor().insertText(source->text());
}

// ----------------------------------------------------------------------- window

THeaderEditor::THeaderEditor(TForm_Header& form, TDBReportSystem* reportSystem, QWidget* parent)
    : QMainWindow(parent), form_(form), reportSystem_(reportSystem) {
  setWindowTitle(kHeaderCaption);
  dialogs.chooseFont = [this](const QFont& current) -> std::optional<QFont> {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, current, this);
    return ok ? std::optional<QFont>(f) : std::nullopt;
  };
  dialogs.editParagraph = paragraphDialog;
  dialogs.editBorders = bordersDialog;
  dialogs.chooseTableSize = tableSizeDialog;
  dialogs.chooseSymbol = symbolDialog;
  dialogs.printerSetup = [] {};
  dialogs.showHelp = [](int) {};

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  label_ = new QLabel(kHeaderHeightRule);
  label_->setWordWrap(true);
  editor_ = new THeaderTextEdit;
  editor_->setLineWrapMode(QTextEdit::FixedPixelWidth);
  editor_->setContextMenuPolicy(Qt::NoContextMenu);  // the right button inserts a merge field
  editor_->viewport()->installEventFilter(this);
  InstallInlineObjects(*editor_->document());
  layout->addWidget(label_);
  layout->addWidget(editor_);
  setCentralWidget(central);

  QMenu* file = menuBar()->addMenu("&File");
  add(file, "Import", &THeaderEditor::importRtf);
  add(file, "Export", &THeaderEditor::exportRtf);
  add(file, "Printer Setup ...", &THeaderEditor::printerSetup);
  add(file, "Print", &THeaderEditor::print)->setEnabled(reportSystem_ != nullptr);
  add(file, "Exit", nullptr);
  connect(action("Exit"), &QAction::triggered, this, &QWidget::close);
  QMenu* edit = menuBar()->addMenu("&Edit");
  connect(add(edit, "Cut", nullptr), &QAction::triggered, editor_, &QTextEdit::cut);
  connect(add(edit, "Copy", nullptr), &QAction::triggered, editor_, &QTextEdit::copy);
  connect(add(edit, "Paste", nullptr), &QAction::triggered, editor_, &QTextEdit::paste);
  QMenu* search = menuBar()->addMenu("&Search");
  add(search, "Find", &THeaderEditor::find);
  add(search, "Replace", &THeaderEditor::replace);
  QMenu* format = menuBar()->addMenu("F&ormat");
  add(format, "Character", &THeaderEditor::formatCharacter);
  add(format, "Paragraph", &THeaderEditor::formatParagraph);
  add(format, "Borders", &THeaderEditor::formatBorders);
  add(format, "Page", nullptr)->setEnabled(false);
  add(menuBar()->addMenu("&Help"), "Help", &THeaderEditor::help);

  QToolBar* tools = addToolBar("Template");
  auto tool = [&](const QString& hint, QAction* same) {
    QAction* a = tools->addAction(hint);
    a->setToolTip(hint);
    if (same) connect(a, &QAction::triggered, same, &QAction::trigger);
    actions_.push_back(a);
    return a;
  };
  tool("Import RTF File to Template", action("Import"));
  tool("Export Template to RTF File", action("Export"));
  tool("Exit System", action("Exit"));
  tool("Borders", action("Borders"));
  tool("Help On Template Reports", action("Help"));
  connect(tool("Save Current Edits", nullptr), &QAction::triggered, this, &THeaderEditor::saveCurrentEdits);
  connect(tool("Delete Template", nullptr), &QAction::triggered, this, &THeaderEditor::deleteTemplate);
  connect(tool("Insert Symbol", nullptr), &QAction::triggered, this, &THeaderEditor::insertSymbol);
  connect(tool("Insert Table", nullptr), &QAction::triggered, this, &THeaderEditor::insertTable);
  connect(tool("Insert Graphic", nullptr), &QAction::triggered, this, &THeaderEditor::insertGraphic);
  connect(tool("Insert Merge Field", nullptr), &QAction::triggered, this, &THeaderEditor::insertMergeField);
  tool("Create Template", nullptr);  // no action
  zoomEdit_ = new QSpinBox;
  zoomEdit_->setRange(10, 500);
  zoomEdit_->setSuffix("%");
  zoomEdit_->setValue(100);
  tools->addWidget(zoomEdit_);
  connect(zoomEdit_, &QSpinBox::valueChanged, this, &THeaderEditor::setZoom);

  reload();
}

QAction* THeaderEditor::add(QMenu* menu, const QString& caption, void (THeaderEditor::*slot)()) {
  QAction* a = menu->addAction(caption);
  if (slot) connect(a, &QAction::triggered, this, slot);
  actions_.push_back(a);
  return a;
}

QAction* THeaderEditor::action(const QString& caption) const {
  for (QAction* a : actions_)
    if (QString(a->text()).remove('&') == caption) return a;
  return nullptr;
}

void THeaderEditor::syncToForm() { form_.document().body = FromTextDocument(*editor_->document(), editor_->zoom); }

void THeaderEditor::reload() {
  ToTextDocument(form_.document().body, *editor_->document(), editor_->zoom);
  editor_->setLineWrapColumnOrWidth(static_cast<int>(kHeaderPageWidth * kPixelsPerTwip * editor_->zoom / 100));
}

void THeaderEditor::importRtf() {
  qx::base::FileDialogOptions o{"Import RTF File to Template", kRtfFilter, {}, {}, "rtf"};
  const auto path = qx::base::ui().openFile(o);
  if (!path) return;
  try {
    const rt::Document d = rt::readRtf(qx::base::readFile(*path, kMaxImportBytes));
    form_.document().body = d.body;
  } catch (const std::exception& e) {
    qx::base::ui().showError(e.what());
    return;
  }
  reload();
  editor_->document()->setModified(true);
  editor_->setFocus();
}

void THeaderEditor::exportRtf() {
  qx::base::FileDialogOptions o{"Export Template to RTF File", kRtfFilter, {}, {}, "rtf"};
  const auto path = qx::base::ui().saveFile(o);
  if (!path) return;
  syncToForm();
  try {
    qx::base::writeFileAtomic(*path, rt::writeRtf(form_.document()));
  } catch (const std::exception& e) {
    qx::base::ui().showError(e.what());
  }
  editor_->setFocus();
}

void THeaderEditor::printerSetup() {
  dialogs.printerSetup();
  editor_->setFocus();
}

void THeaderEditor::print() {
  if (!reportSystem_) return;
  syncToForm();
  try {
    form_.PrintForm(*reportSystem_);
  } catch (const qx::paradox::DatabaseError&) {
    // The guarded step has shown its box.
  }
}

void THeaderEditor::find() {
  std::string text = lastFind_;
  if (!qx::base::ui().inputQuery("Find", "Text to find:", text) || text.empty()) return;
  lastFind_ = text;
  const QString q = QString::fromStdString(text);
  if (editor_->find(q)) return;
  // From the top once more before telling the user.
  editor_->moveCursor(QTextCursor::Start);
  if (!editor_->find(q)) qx::base::ui().showInfo("\"" + text + "\" was not found.");
}

void THeaderEditor::replace() {
  std::string from = lastFind_, to;
  if (!qx::base::ui().inputQuery("Replace", "Text to find:", from) || from.empty()) return;
  if (!qx::base::ui().inputQuery("Replace", "Replace with:", to)) return;
  lastFind_ = from;
  QTextDocument* doc = editor_->document();
  QTextCursor edit(doc);
  edit.beginEditBlock();
  for (QTextCursor c = doc->find(QString::fromStdString(from)); !c.isNull();
       c = doc->find(QString::fromStdString(from), c)) {
    c.insertText(QString::fromStdString(to));
  }
  edit.endEditBlock();
}

void THeaderEditor::formatCharacter() {
  const auto font = dialogs.chooseFont(editor_->currentCharFormat().font());
  if (!font) return;
  QTextCharFormat f;
  f.setFontFamilies({font->family()});
  if (font->pointSizeF() > 0) f.setFontPointSize(font->pointSizeF() * editor_->zoom / 100);
  f.setFontWeight(font->bold() ? QFont::Bold : QFont::Normal);
  f.setFontItalic(font->italic());
  f.setFontUnderline(font->underline());
  f.setFontStrikeOut(font->strikeOut());
  editor_->mergeCurrentCharFormat(f);
}

void THeaderEditor::editParagraphs(const std::function<bool(rt::ParagraphFormat&)>& dialog, bool bordersOnly) {
  QTextCursor c = editor_->textCursor();
  rt::ParagraphFormat edited = ParagraphOfBlock(c.blockFormat(), editor_->zoom);
  if (!dialog(edited)) return;
  QTextDocument* doc = editor_->document();
  QTextBlock block = doc->findBlock(c.selectionStart());
  const QTextBlock last = doc->findBlock(c.selectionEnd());
  c.beginEditBlock();
  for (;; block = block.next()) {
    rt::ParagraphFormat p = ParagraphOfBlock(block.blockFormat(), editor_->zoom);
    if (bordersOnly) {
      p.borders = edited.borders;
    } else {
      p.alignment = edited.alignment;
      p.leftIndent = edited.leftIndent, p.rightIndent = edited.rightIndent, p.firstIndent = edited.firstIndent;
      p.spaceBefore = edited.spaceBefore, p.spaceAfter = edited.spaceAfter;
    }
    QTextCursor bc(block);
    QTextBlockFormat f = BlockOfParagraph(p, editor_->zoom);
    f.setProperty(kFillerProperty, false);
    bc.setBlockFormat(f);
    if (block == last || !block.isValid()) break;
  }
  c.endEditBlock();
}

void THeaderEditor::formatParagraph() { editParagraphs(dialogs.editParagraph, false); }
void THeaderEditor::formatBorders() { editParagraphs(dialogs.editBorders, true); }

void THeaderEditor::help() {
  dialogs.showHelp(qx::db::GetHelpTopic(qx::db::DataFolder(form_.session()), "Report Template QXN"));
}

void THeaderEditor::saveCurrentEdits() {
  if (!editor_->document()->isModified()) return;
  const int position = editor_->textCursor().position();
  syncToForm();
  form_.SaveCurrentEdits();
  editor_->document()->setModified(false);
  QTextCursor c = editor_->textCursor();
  c.setPosition(std::min(position, editor_->document()->characterCount() - 1));
  editor_->setTextCursor(c);
}

void THeaderEditor::deleteTemplate() {
  form_.DeleteTemplate();
  reload();
}

void THeaderEditor::insertSymbol() {
  if (const auto s = dialogs.chooseSymbol()) editor_->textCursor().insertText(*s);
}

void THeaderEditor::insertTable() {
  const auto size = dialogs.chooseTableSize();
  if (!size || size->first < 1 || size->second < 1) return;
  // Equal columns over the template's width.
  rt::Table table;
  const int cols = std::min(size->second, 63);
  for (int r = 0; r < std::min(size->first, 500); ++r) {
    rt::TableRow row;
    row.gap = 108;
    for (int c = 0; c < cols; ++c) {
      rt::TableCell cell;
      cell.rightEdge = kHeaderPageWidth * (c + 1) / cols;
      for (auto& b : cell.borders) b = rt::Border{rt::BorderStyle::Single, 15, 0, std::nullopt};
      cell.paragraphs.emplace_back();
      row.cells.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  QTextCursor c = editor_->textCursor();
  InsertTableAt(c, table, editor_->zoom);
}

void THeaderEditor::insertGraphic() {
  qx::base::FileDialogOptions o{"Insert Graphic", kGraphicFilter, {}, {}, {}};
  const auto path = qx::base::ui().openFile(o);
  if (!path) return;
  if (const auto picture = LoadTemplatePicture(*path)) {
    QTextCursor c = editor_->textCursor();
    InsertInlinePicture(c, *picture, editor_->zoom);
  }
}

void THeaderEditor::insertMergeField() {
  int index = 0;
  std::string code, name;
  if (!SelectMergeField(form_.session(), index, code, name)) return;
  QTextCursor c = editor_->textCursor();
  InsertInlineField(c, MakeTemplateMergeField(code, name), editor_->zoom);
}

void THeaderEditor::setZoom(int percent) {
  if (percent == editor_->zoom) return;
  const bool modified = editor_->document()->isModified();
  const int position = editor_->textCursor().position();
  const rt::Text text = FromTextDocument(*editor_->document(), editor_->zoom);
  editor_->zoom = std::clamp(percent, 10, 500);
  ToTextDocument(text, *editor_->document(), editor_->zoom);
  editor_->setLineWrapColumnOrWidth(static_cast<int>(kHeaderPageWidth * kPixelsPerTwip * editor_->zoom / 100));
  editor_->document()->setModified(modified);
  QTextCursor c = editor_->textCursor();
  c.setPosition(std::min(position, editor_->document()->characterCount() - 1));
  editor_->setTextCursor(c);
  if (zoomEdit_->value() != editor_->zoom) zoomEdit_->setValue(editor_->zoom);
}

void THeaderEditor::closeEvent(QCloseEvent* event) {
  if (!form_.printOnly()) {
    syncToForm();
    if (!form_.FormCloseQuery()) {
      event->ignore();
      return;
    }
    // The template is stored when the editor closes, as it is on "Save Current Edits".
    if (editor_->document()->isModified()) {
      form_.SaveCurrentEdits();
      editor_->document()->setModified(false);
    }
  }
  event->accept();
}

void THeaderEditor::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  QTextCharFormat f;
  f.setFontFamilies({QString::fromStdString(qx::db::ReadUserString(form_.session(), "RFontName", "Arial"))});
  f.setFontPointSize(qx::db::ReadUserInt(form_.session(), "RFontSize", 10) * editor_->zoom / 100.0);
  editor_->mergeCurrentCharFormat(f);
  if (editor_->isEnabled()) editor_->setFocus();
}

bool THeaderEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    editor_->setTextCursor(editor_->cursorForPosition(static_cast<QMouseEvent*>(event)->position().toPoint()));
    insertMergeField();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace qx::app
