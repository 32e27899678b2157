// Templates and answers from stored forms are outside input: the scanner and the
// interpreter must take anything.
#include <cstdint>
#include <string>
#include <vector>

#include "qx/base/ui.h"
#include "qx/forms/interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qx::base::ScriptedUi* ui = [] {
    auto* scripted = new qx::base::ScriptedUi;
    scripted->install();
    return scripted;
  }();
  ui->clear();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\n');
  const std::string prompt = input.substr(0, split);
  const std::string answers = split == std::string::npos ? std::string() : input.substr(split + 1);

  qx::forms::TInterpreter2 in;
  in.SetFieldCallback([&](std::string& value, bool& found, const std::string& name) {
    found = !name.empty() && name[0] != 'Z';
    if (!found) return;
    if (name[0] == 'R') {
      in.Interpret(value, prompt.substr(0, 64), answers);  // short nested templates only
    } else {
      value = name.size() % 2 ? answers.substr(0, 16) : "12.5";
    }
  });
  std::string out;
  in.Interpret(out, prompt, answers);
  in.CountAnswerFields(prompt);
  std::vector<std::string> values, names;
  in.ListAnswerFields(prompt, answers, values, names);
  double value = 0;
  in.EvaluateExpression(value, prompt);
  return 0;
}
