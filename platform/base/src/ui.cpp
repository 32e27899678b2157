#include "qx/base/ui.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <variant>

namespace qx::base {

namespace {

const char* kindName(MsgKind kind) {
  switch (kind) {
    case MsgKind::Error: return "Error";
    case MsgKind::Warning: return "Warning";
    case MsgKind::Information: return "Information";
    case MsgKind::Confirmation: return "Confirm";
    default: return "Message";
  }
}

// Used when no window system is set up: reports to standard error and takes the
// answer that changes nothing.
class ConsoleUi : public UiService {
 public:
  MsgResult messageBox(MsgKind kind, const std::string& text, MsgButtons buttons, const std::string&) override {
    std::fprintf(stderr, "%s: %s\n", kindName(kind), text.c_str());
    switch (buttons) {
      case MsgButtons::OK: return MsgResult::OK;
      case MsgButtons::OKCancel: return MsgResult::Cancel;
      case MsgButtons::YesNo: return MsgResult::No;
      case MsgButtons::YesNoCancel: return MsgResult::Cancel;
      case MsgButtons::RetryIgnore: return MsgResult::Ignore;
      case MsgButtons::RetryCancel: return MsgResult::Cancel;
      case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    }
    return MsgResult::Cancel;
  }
  bool inputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  std::optional<std::filesystem::path> openFile(const FileDialogOptions&) override { return std::nullopt; }
  std::optional<std::filesystem::path> saveFile(const FileDialogOptions&) override { return std::nullopt; }
  void setBusy(bool) override {}
};

ConsoleUi& consoleUi() {
  static ConsoleUi console;
  return console;
}

UiService* g_current = nullptr;

bool onlyOk(MsgButtons b) { return b == MsgButtons::OK; }

}  // namespace

UiService& ui() { return g_current ? *g_current : consoleUi(); }
void setUi(UiService* service) { g_current = service; }

ErrorsOnce::ErrorsOnce() : previous_(g_current) { g_current = this; }

ErrorsOnce::~ErrorsOnce() {
  if (g_current == this) g_current = previous_;
}

UiService& ErrorsOnce::next() { return previous_ ? *previous_ : consoleUi(); }

MsgResult ErrorsOnce::messageBox(MsgKind kind, const std::string& text, MsgButtons buttons, const std::string& caption) {
  if (kind == MsgKind::Error && buttons == MsgButtons::OK) {
    if (std::find(shown_.begin(), shown_.end(), text) != shown_.end()) return MsgResult::OK;
    shown_.push_back(text);
  }
  return next().messageBox(kind, text, buttons, caption);
}

bool ErrorsOnce::inputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  return next().inputQuery(caption, prompt, value);
}

std::optional<std::filesystem::path> ErrorsOnce::openFile(const FileDialogOptions& options) {
  return next().openFile(options);
}

std::optional<std::filesystem::path> ErrorsOnce::saveFile(const FileDialogOptions& options) {
  return next().saveFile(options);
}

void ErrorsOnce::setBusy(bool busy) { next().setBusy(busy); }

struct ScriptedUi::Answer {
  std::variant<MsgResult, std::optional<std::string>, std::optional<std::filesystem::path>> value;
  bool missing = false;
};

ScriptedUi::ScriptedUi() : answers_(new std::vector<Answer>) {}

ScriptedUi::~ScriptedUi() {
  if (installed_ && g_current == this) g_current = previous_;
  delete answers_;
}

ScriptedUi& ScriptedUi::install() {
  if (!installed_) {
    previous_ = g_current;
    g_current = this;
    installed_ = true;
  }
  return *this;
}

ScriptedUi& ScriptedUi::answer(MsgResult result) {
  answers_->push_back({result});
  return *this;
}
ScriptedUi& ScriptedUi::answerInput(std::optional<std::string> value) {
  answers_->push_back({std::move(value)});
  return *this;
}
ScriptedUi& ScriptedUi::answerFile(std::optional<std::filesystem::path> path) {
  answers_->push_back({std::move(path)});
  return *this;
}

std::vector<std::string> ScriptedUi::texts() const {
  std::vector<std::string> t;
  for (const auto& e : events_) t.push_back(e.text);
  return t;
}

std::size_t ScriptedUi::pendingAnswers() const { return answers_->size() - next_; }

void ScriptedUi::clear() {
  events_.clear();
  answers_->clear();
  next_ = 0;
}

void ScriptedUi::fail(const std::string& message) {
  if (onFailure_) {
    onFailure_(message);
    return;
  }
  throw std::logic_error(message);
}

ScriptedUi::Answer ScriptedUi::take(const char* what, const std::string& text) {
  if (next_ >= answers_->size()) {
    fail(std::string("Unscripted ") + what + ": \"" + text + "\"");
    Answer a;
    a.missing = true;
    return a;
  }
  return (*answers_)[next_++];
}

MsgResult ScriptedUi::messageBox(MsgKind kind, const std::string& text, MsgButtons buttons, const std::string& caption) {
  events_.push_back({UiEvent::Type::Message, kind, buttons, caption, text});
  if (onlyOk(buttons)) return MsgResult::OK;
  Answer a = take("question", text);
  if (a.missing) return MsgResult::Cancel;
  if (auto r = std::get_if<MsgResult>(&a.value)) return *r;
  fail("Scripted answer for \"" + text + "\" is not a button");
  return MsgResult::Cancel;
}

bool ScriptedUi::inputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  events_.push_back({UiEvent::Type::Input, MsgKind::Plain, MsgButtons::OKCancel, caption, prompt});
  Answer a = take("input query", prompt);
  if (a.missing) return false;
  if (auto v = std::get_if<std::optional<std::string>>(&a.value)) {
    if (!*v) return false;
    value = **v;
    return true;
  }
  fail("Scripted answer for input \"" + prompt + "\" is not a text");
  return false;
}

std::optional<std::filesystem::path> ScriptedUi::openFile(const FileDialogOptions& options) {
  events_.push_back({UiEvent::Type::Open, MsgKind::Plain, MsgButtons::OKCancel, options.title, options.filter});
  Answer a = take("open dialog", options.title);
  if (a.missing) return std::nullopt;
  if (auto p = std::get_if<std::optional<std::filesystem::path>>(&a.value)) return *p;
  fail("Scripted answer for open dialog is not a path");
  return std::nullopt;
}

std::optional<std::filesystem::path> ScriptedUi::saveFile(const FileDialogOptions& options) {
  events_.push_back({UiEvent::Type::Save, MsgKind::Plain, MsgButtons::OKCancel, options.title, options.filter});
  Answer a = take("save dialog", options.title);
  if (a.missing) return std::nullopt;
  if (auto p = std::get_if<std::optional<std::filesystem::path>>(&a.value)) return *p;
  fail("Scripted answer for save dialog is not a path");
  return std::nullopt;
}

void ScriptedUi::setBusy(bool busy) { busy_ += busy ? 1 : -1; }

}  // namespace qx::base
