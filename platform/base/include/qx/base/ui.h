#pragma once
// Every message box, question and file dialog of the system goes through this
// service, so that tests can replace it with a scripted one and nothing headless waits.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qx::base {

enum class MsgKind { Plain, Error, Warning, Information, Confirmation };
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryIgnore, RetryCancel, AbortRetryIgnore };
enum class MsgResult { OK, Cancel, Yes, No, Retry, Ignore, Abort };

struct FileDialogOptions {
  std::string title;
  // Filter in the platform's form: "PDF files (*.pdf)|*.pdf|All files (*.*)|*.*".
  std::string filter;
  std::filesystem::path initialDir;
  std::string initialName;
  std::string defaultExt;
  // Save dialogs: whether the dialog asks before an existing file is chosen (off when the
  // caller asks itself, so that the user is asked once).
  bool confirmOverwrite = true;
};

class UiService {
 public:
  virtual ~UiService() = default;

  // A message box; caption empty means the application title.
  virtual MsgResult messageBox(MsgKind kind, const std::string& text, MsgButtons buttons,
                               const std::string& caption = {}) = 0;
  // The platform's input query: true and the changed value when the user confirms.
  virtual bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
  virtual std::optional<std::filesystem::path> openFile(const FileDialogOptions& options) = 0;
  virtual std::optional<std::filesystem::path> saveFile(const FileDialogOptions& options) = 0;
  // Hourglass on (nesting counted) and off.
  virtual void setBusy(bool busy) = 0;

  // Shorthands of the boxes the system uses.
  void showMessage(const std::string& text) { messageBox(MsgKind::Plain, text, MsgButtons::OK); }
  void showError(const std::string& text) { messageBox(MsgKind::Error, text, MsgButtons::OK); }
  void showWarning(const std::string& text) { messageBox(MsgKind::Warning, text, MsgButtons::OK); }
  void showInfo(const std::string& text) { messageBox(MsgKind::Information, text, MsgButtons::OK); }
  bool confirm(const std::string& text) {
    return messageBox(MsgKind::Confirmation, text, MsgButtons::YesNo) == MsgResult::Yes;
  }
};

// The service in use.  Until one is installed, a console service answers: boxes go
// to standard error, questions take their safe answer (No, Cancel, Ignore), dialogs
// are cancelled.
UiService& ui();
// Installs a service (not owned); nullptr puts the console service back.
void setUi(UiService* service);

// While it exists, an error box with the text of one it has already let through is not
// shown again: a fault that several steps of one action meet (a table that every entry
// of a print job reads) is told once.  Everything else passes to the service that was
// in use when it was made, which is in use again when it goes.
class ErrorsOnce : public UiService {
 public:
  ErrorsOnce();
  ~ErrorsOnce() override;
  ErrorsOnce(const ErrorsOnce&) = delete;
  ErrorsOnce& operator=(const ErrorsOnce&) = delete;

  MsgResult messageBox(MsgKind kind, const std::string& text, MsgButtons buttons,
                       const std::string& caption = {}) override;
  bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  std::optional<std::filesystem::path> openFile(const FileDialogOptions& options) override;
  std::optional<std::filesystem::path> saveFile(const FileDialogOptions& options) override;
  void setBusy(bool busy) override;

 private:
  UiService& next();
  UiService* previous_;
  std::vector<std::string> shown_;
};

// Hourglass for the lifetime of the object.
class BusyCursor {
 public:
  BusyCursor() { ui().setBusy(true); }
  ~BusyCursor() { ui().setBusy(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// A record of one interaction with the user.
struct UiEvent {
  enum class Type { Message, Input, Open, Save } type = Type::Message;
  MsgKind kind = MsgKind::Plain;
  MsgButtons buttons = MsgButtons::OK;
  std::string caption;
  std::string text;
};

// The test double: records every box and answers questions from a script.
// A box with only an OK button needs no answer.  A question with no scripted
// answer left calls the failure handler (by default it throws std::logic_error).
class ScriptedUi : public UiService {
 public:
  ScriptedUi();
  ~ScriptedUi() override;  // puts the previous service back when installed

  // Makes this the service of ui() until destroyed.
  ScriptedUi& install();

  // Queue answers, consumed in order by questions, input queries and dialogs.
  ScriptedUi& answer(MsgResult result);
  ScriptedUi& answerInput(std::optional<std::string> value);  // nullopt = cancel
  ScriptedUi& answerFile(std::optional<std::filesystem::path> path);

  const std::vector<UiEvent>& events() const { return events_; }
  std::vector<std::string> texts() const;
  // Number of scripted answers not yet consumed.
  std::size_t pendingAnswers() const;
  int busyDepth() const { return busy_; }
  void clear();

  void setFailureHandler(void (*handler)(const std::string& message)) { onFailure_ = handler; }

  MsgResult messageBox(MsgKind kind, const std::string& text, MsgButtons buttons,
                       const std::string& caption = {}) override;
  bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  std::optional<std::filesystem::path> openFile(const FileDialogOptions& options) override;
  std::optional<std::filesystem::path> saveFile(const FileDialogOptions& options) override;
  void setBusy(bool busy) override;

 private:
  struct Answer;
  Answer take(const char* what, const std::string& text);
  void fail(const std::string& message);

  std::vector<UiEvent> events_;
  std::vector<Answer>* answers_;
  std::size_t next_ = 0;
  int busy_ = 0;
  bool installed_ = false;
  UiService* previous_ = nullptr;
  void (*onFailure_)(const std::string&) = nullptr;
};

}  // namespace qx::base
