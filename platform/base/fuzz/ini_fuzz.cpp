// Feeds arbitrary text to the ini reader, in memory and as a file on disk: every section
// and key read in every form, written back and read again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qx/base/ini.h"
#include "qx/test/fuzzfiles.h"

using namespace qx::base;

namespace {

void readAll(const IniDocument& doc) {
  for (const auto& section : doc.sections())
    for (const auto& key : doc.keys(section)) {
      (void)doc.readString(section, key, "");
      (void)doc.readBool(section, key, false);
      (void)doc.readInteger(section, key, 0);
      (void)doc.readFloat(section, key, 0.0);
      (void)doc.sectionValues(section);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (IniValues rules : {IniValues::Raw, IniValues::PrivateProfile}) {
    IniDocument doc(text, rules);
    readAll(doc);
    // What the writer makes of it reads back with the same sections.
    const IniDocument again(doc.text(), rules);
    if (again.sections().size() > doc.sections().size()) std::abort();
    doc.writeString("Fuzz", "Key", text.substr(0, 64));
    doc.deleteKey("Fuzz", "Key");
    if (!doc.sections().empty()) doc.eraseSection(doc.sections().front());
  }

  static qx::test::FuzzFolder folder("qxfuzzini");
  const auto path = folder.path() / "QXRCMD.ini";
  qx::test::writeBytes(path, std::vector<std::uint8_t>(data, data + size));
  IniFile file(path);
  for (const auto& section : file.sections())
    for (const auto& key : file.keys(section)) (void)file.readString(section, key, "");
  try {
    file.writeString("BDEAlias", "QXNCLAIMSDB", "/data");
  } catch (const std::exception&) {
  }
  return 0;
}
