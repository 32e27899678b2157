#include "qx/print/printform.h"

#include <stdexcept>

#include "qx/base/format.h"
#include "qx/paradox/dataset.h"

namespace qx::print {

TForm_VKRPrint::TForm_VKRPrint() = default;

TForm_VKRPrint::~TForm_VKRPrint() = default;

qx::db::ClaimSession& TForm_VKRPrint::Session() const {
  if (!session_) throw std::runtime_error("No claim is open");
  return *session_;
}

void TForm_VKRPrint::SaveOptions(qx::paradox::Field&) {}
void TForm_VKRPrint::LoadOptions(qx::paradox::Field&) {}
void TForm_VKRPrint::BeginPrint() {}
void TForm_VKRPrint::EndPrint() {}
void TForm_VKRPrint::PrintBody(qx::report::Canvas&) {}
void TForm_VKRPrint::PrintFooter(qx::report::Canvas&) {}
void TForm_VKRPrint::PrintHeader(qx::report::Canvas&) {}
void TForm_VKRPrint::NewPage(qx::report::Canvas&) {}
PrintOptionsPanel* TForm_VKRPrint::OptionsPanel() {
  if (!panel_ && panelMaker_) panel_ = panelMaker_(*this);
  return panel_.get();
}

void TForm_VKRPrint::RefreshOptionsPanel() {
  if (panel_) panel_->Refresh();
}

qx::base::IniDocument ReadStoredOptions(qx::paradox::Field& field) {
  // The options were an ini file on disk: its values read by the private-profile rules.
  qx::base::IniDocument doc;
  doc.setValueRules(qx::base::IniValues::PrivateProfile);
  if (field.isNull()) return doc;
  const auto bytes = field.asBytes();
  doc.setText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return doc;
}

void WriteStoredOptions(qx::paradox::Field& field, const qx::base::IniDocument& options) {
  const std::string text = options.text();
  field.setAsBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

void WriteOptionBool(qx::base::IniDocument& options, std::string_view section, std::string_view key, bool value) {
  options.writeString(section, key, value ? "TRUE" : "FALSE");
}

bool ReadOptionBool(const qx::base::IniDocument& options, std::string_view section, std::string_view key) {
  const std::string v = options.readString(section, key, "FALSE");
  return qx::base::SameText(v, "TRUE") || v == "1";
}

}  // namespace qx::print
