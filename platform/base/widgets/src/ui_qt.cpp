#include "qx/base/ui_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace qx::base {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

const QScreen* screenOf(const QWidget& w) {
  const QScreen* screen = w.screen();
  return screen ? screen : QGuiApplication::primaryScreen();
}

// Moves r inside the area, as far as it fits.
QRect within(QRect r, const QRect& area) {
  r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width())));
  r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height())));
  return r;
}

// Where a shown box goes: Qt centres it on its owner.  Without an owner it is centred on
// the screen; over an owner that must stay in sight it opens beside it.
void placeBox(QWidget& box, const QWidget* owner) {
  if (owner && owner->property(kKeepInSightProperty).toBool()) {
    PlaceBeside(box, *owner);
    return;
  }
  if (owner) return;
  const QScreen* screen = screenOf(box);
  if (!screen) return;
  QRect r = box.frameGeometry();
  r.moveCenter(screen->availableGeometry().center());
  box.move(within(r, screen->availableGeometry()).topLeft());
}
}  // namespace

QWidget* WindowKeptInSight() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->property(kKeepInSightProperty).toBool()) return w;
  return nullptr;
}

void PlaceBeside(QWidget& window, const QWidget& inSight) {
  const QScreen* screen = screenOf(inSight);
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  constexpr int kGap = 8;
  const QRect o = inSight.frameGeometry();
  QRect r = window.frameGeometry();
  r.moveLeft(o.center().x() - r.width() / 2);
  r.moveTop(o.bottom() + 1 + kGap);
  if (r.bottom() > area.bottom()) r.moveBottom(o.top() - 1 - kGap);
  window.move(within(r, area).topLeft());
}

QString QtUiService::boxText(const std::string& text) {
  // A box wraps its text at word breaks, and the text engine's line breaking allows a
  // break after any "/" followed by a letter, so a long path was cut as "/" and
  // "tmp/...".  A path breaks before its separators instead (each of its lines starts
  // with "/"), and never right after one.
  constexpr QChar kZeroWidthSpace(0x200B), kWordJoiner(0x2060);
  const QString in = q(text);
  QString out;
  out.reserve(in.size() + in.size() / 4);
  for (qsizetype i = 0; i < in.size(); ++i) {
    const QChar c = in[i];
    if (c != u'/') {
      out += c;
      continue;
    }
    // Inside a path (after a name, not at its start), a break may come before the
    // separator.
    const bool leading = i == 0 || in[i - 1].isSpace() || in[i - 1] == u'"' || in[i - 1] == u'\'' ||
                         in[i - 1] == u'(' || in[i - 1] == u'/';
    if (!leading) out += kZeroWidthSpace;
    out += c;
    out += kWordJoiner;
  }
  return out;
}

QWidget* QtUiService::dialogOwner() const {
  // The window the user is working in, so that a box opens centred on it; the main
  // window is often hidden and would put boxes in a corner of the screen.
  for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow(), parent_})
    if (w && w->isVisible()) return w->window();
  return nullptr;
}

MsgResult QtUiService::messageBox(MsgKind kind, const std::string& text, MsgButtons buttons,
                                  const std::string& caption) {
  QWidget* owner = dialogOwner();
  QMessageBox box(owner);
  // Placed once shown, when its size is known.
  QTimer::singleShot(0, &box, [&box, owner] { placeBox(box, owner); });
  box.setWindowTitle(q(caption.empty() ? title_ : caption));
  box.setText(boxText(text));
  switch (kind) {
    case MsgKind::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgKind::Information: box.setIcon(QMessageBox::Information); break;
    case MsgKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    case MsgKind::Plain: box.setIcon(QMessageBox::NoIcon); break;
  }
  QMessageBox::StandardButtons set;
  switch (buttons) {
    case MsgButtons::OK: set = QMessageBox::Ok; break;
    case MsgButtons::OKCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MsgButtons::RetryIgnore: set = QMessageBox::Retry | QMessageBox::Ignore; break;
    case MsgButtons::RetryCancel: set = QMessageBox::Retry | QMessageBox::Cancel; break;
    case MsgButtons::AbortRetryIgnore: set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
  }
  box.setStandardButtons(set);
  // A box must be answerable even while an hourglass is up.
  const bool restore = busy_ > 0;
  if (restore) QApplication::restoreOverrideCursor();
  const int r = box.exec();
  if (restore) QApplication::setOverrideCursor(Qt::WaitCursor);
  switch (r) {
    case QMessageBox::Ok: return MsgResult::OK;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Retry: return MsgResult::Retry;
    case QMessageBox::Ignore: return MsgResult::Ignore;
    case QMessageBox::Abort: return MsgResult::Abort;
    default: return buttons == MsgButtons::OK ? MsgResult::OK : MsgResult::Cancel;
  }
}

bool QtUiService::inputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  bool ok = false;
  const QString v = QInputDialog::getText(dialogOwner(), q(caption), q(prompt), QLineEdit::Normal, q(value), &ok);
  if (ok) value = v.toStdString();
  return ok;
}

std::string QtUiService::qtFilter(const std::string& platformFilter) {
  // "Text|*.a;*.b|Other|*.*" -> "Text (*.a *.b);;Other (*)"
  std::vector<std::string> parts;
  std::string cur;
  for (char c : platformFilter) {
    if (c == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  std::string out;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& c : patterns)
      if (c == ';') c = ' ';
    if (patterns == "*.*") patterns = "*";
    std::string label = parts[i];
    if (const auto open = label.find(" ("); open != std::string::npos) label = label.substr(0, open);
    if (!out.empty()) out += ";;";
    out += label + " (" + patterns + ")";
  }
  return out;
}

std::optional<std::filesystem::path> QtUiService::openFile(const FileDialogOptions& o) {
  const QString dir = q((o.initialDir / o.initialName).string());
  const QString f = QFileDialog::getOpenFileName(dialogOwner(), q(o.title), dir, q(qtFilter(o.filter)));
  if (f.isEmpty()) return std::nullopt;
  return std::filesystem::path(f.toStdString());
}

std::optional<std::filesystem::path> QtUiService::saveFile(const FileDialogOptions& o) {
  QFileDialog dialog(dialogOwner(), q(o.title), q(o.initialDir.string()), q(qtFilter(o.filter)));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!o.initialName.empty()) dialog.selectFile(q(o.initialName));
  // The dialog adds the extension itself, so that it asks about the name that is written.
  if (!o.defaultExt.empty())
    dialog.setDefaultSuffix(q(o.defaultExt.front() == '.' ? o.defaultExt.substr(1) : o.defaultExt));
  if (!o.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

void QtUiService::setBusy(bool busy) {
  if (busy) {
    if (busy_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (busy_ > 0) {
    if (--busy_ == 0) QApplication::restoreOverrideCursor();
  }
}

}  // namespace qx::base
