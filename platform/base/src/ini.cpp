#include "qx/base/ini.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qx/base/codepage.h"
#include "qx/base/format.h"
#include "qx/base/paths.h"

namespace qx::base {

namespace {
std::string_view trimView(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Section names compare as the ini rules say: ASCII letters without regard to case.
std::string foldedName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
}  // namespace

std::string PrivateProfileValue(std::string_view raw) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  std::size_t b = 0, e = raw.size();
  while (b < e && blank(raw[b])) ++b;
  while (e > b && blank(raw[e - 1])) --e;
  std::string_view v = raw.substr(b, e - b);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return std::string(v);
}

void IniDocument::setText(std::string_view text) {
  sections_.clear();
  byName_.clear();
  Section* current = nullptr;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = eol + 1;
    const std::string_view t = trimView(line);
    if (t.empty() || t[0] == ';') continue;
    if (t.front() == '[' && t.back() == ']') {
      const std::string name(trimView(t.substr(1, t.size() - 2)));
      current = &sectionFor(name);
      continue;
    }
    if (!current) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string key(trimView(line.substr(0, eq)));
    if (key.empty()) continue;
    // The first of two equal keys wins: later ones are kept for writing back but never read.
    current->entries.push_back({key, std::string(line.substr(eq + 1))});
  }
}

std::string IniDocument::text() const {
  std::string out;
  for (const auto& s : sections_) {
    out += "[" + s.name + "]\r\n";
    for (const auto& e : s.entries) out += e.key + "=" + e.value + "\r\n";
    out += "\r\n";
  }
  return out;
}

const IniDocument::Section* IniDocument::findSection(std::string_view name) const {
  const auto it = byName_.find(foldedName(name));
  return it == byName_.end() ? nullptr : &sections_[it->second];
}

IniDocument::Section* IniDocument::findSection(std::string_view name) {
  const auto it = byName_.find(foldedName(name));
  return it == byName_.end() ? nullptr : &sections_[it->second];
}

IniDocument::Section& IniDocument::sectionFor(std::string_view name) {
  const auto [it, added] = byName_.try_emplace(foldedName(name), sections_.size());
  if (added) sections_.push_back({std::string(name), {}});
  return sections_[it->second];
}

void IniDocument::reindex() {
  byName_.clear();
  for (std::size_t i = 0; i < sections_.size(); ++i) byName_.try_emplace(foldedName(sections_[i].name), i);
}

bool IniDocument::sectionExists(std::string_view section) const { return findSection(section) != nullptr; }

bool IniDocument::valueExists(std::string_view section, std::string_view key) const {
  if (const auto* s = findSection(section))
    for (const auto& e : s->entries)
      if (SameText(e.key, key)) return true;
  return false;
}

std::string IniDocument::readString(std::string_view section, std::string_view key, std::string_view def) const {
  if (const auto* s = findSection(section))
    for (const auto& e : s->entries)
      if (SameText(e.key, key)) return values_ == IniValues::PrivateProfile ? PrivateProfileValue(e.value) : e.value;
  return std::string(def);
}

bool IniDocument::readBool(std::string_view section, std::string_view key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

int IniDocument::readInteger(std::string_view section, std::string_view key, int def) const {
  const std::string v = readString(section, key, "");
  if (v.empty()) return def;
  return StrToIntDef(v, def);
}

double IniDocument::readFloat(std::string_view section, std::string_view key, double def) const {
  const std::string v = readString(section, key, "");
  if (v.empty()) return def;
  return StrToFloatDef(v, def);
}

void IniDocument::writeString(std::string_view section, std::string_view key, std::string_view value) {
  // A line break in a value would start new keys or sections when read back.
  std::string clean(value);
  for (char& c : clean)
    if (c == '\r' || c == '\n') c = ' ';
  Section& s = sectionFor(section);
  for (auto& e : s.entries)
    if (SameText(e.key, key)) {
      e.value = clean;
      return;
    }
  s.entries.push_back({std::string(key), clean});
}

void IniDocument::writeBool(std::string_view section, std::string_view key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

void IniDocument::writeInteger(std::string_view section, std::string_view key, int value) {
  writeString(section, key, std::to_string(value));
}

void IniDocument::writeFloat(std::string_view section, std::string_view key, double value) {
  writeString(section, key, FloatToStr(value));
}

std::vector<std::string> IniDocument::sections() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> IniDocument::keys(std::string_view section) const {
  std::vector<std::string> names;
  if (const auto* s = findSection(section))
    for (const auto& e : s->entries) names.push_back(e.key);
  return names;
}

std::vector<std::string> IniDocument::sectionValues(std::string_view section) const {
  std::vector<std::string> lines;
  if (const auto* s = findSection(section))
    for (const auto& e : s->entries)
      lines.push_back(e.key + "=" + (values_ == IniValues::PrivateProfile ? PrivateProfileValue(e.value) : e.value));
  return lines;
}

void IniDocument::eraseSection(std::string_view section) {
  if (!findSection(section)) return;
  std::erase_if(sections_, [&](const Section& s) { return SameText(s.name, section); });
  reindex();
}

void IniDocument::deleteKey(std::string_view section, std::string_view key) {
  if (auto* s = findSection(section))
    std::erase_if(s->entries, [&](const Entry& e) { return SameText(e.key, key); });
}

void IniDocument::clear() {
  sections_.clear();
  byName_.clear();
}

// ---- IniFile

IniDocument IniFile::load() const {
  IniDocument doc;
  doc.setValueRules(IniValues::PrivateProfile);
  try {
    doc.setText(storedTextToUtf8(readFile(path_, 16u * 1024u * 1024u)));
  } catch (const std::exception&) {
    // A missing or unreadable file reads as defaults.
  }
  return doc;
}

void IniFile::save(const IniDocument& doc) {
  const std::string text = doc.text();
  const std::string bytes = isCp1252Representable(text) ? utf8ToCp1252(text) : text;
  // A file that already holds these bytes is left alone: its rights, owner and time stay.
  std::error_code ec;
  if (std::filesystem::is_regular_file(path_, ec)) {
    try {
      if (readFile(path_, bytes.size()) == bytes) return;
    } catch (const std::exception&) {
      // Larger or unreadable: written below.
    }
    // One this account may not write (made read-only, or another account's) is not
    // replaced behind its back: the write fails, as an ini write does on Windows.
    if (::access(path_.c_str(), W_OK) != 0)
      throw PathError("Cannot write \"" + path_.string() + "\": " + std::strerror(errno));
  }
  writeFileAtomic(path_, bytes);
}

void IniFile::change(const std::function<void(IniDocument&)>& edit) {
  IniDocument doc = load();
  const std::string before = doc.text();
  edit(doc);
  // A write that changes nothing writes nothing: settings are written back on every
  // print, and a file another account owns or that is read-only must stay as it is.
  if (doc.text() != before) save(doc);
}

bool IniFile::sectionExists(std::string_view section) const { return load().sectionExists(section); }
bool IniFile::valueExists(std::string_view section, std::string_view key) const {
  return load().valueExists(section, key);
}
std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
  return load().readString(section, key, def);
}
bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
  return load().readBool(section, key, def);
}
int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
  return load().readInteger(section, key, def);
}
double IniFile::readFloat(std::string_view section, std::string_view key, double def) const {
  return load().readFloat(section, key, def);
}
std::vector<std::string> IniFile::sections() const { return load().sections(); }
std::vector<std::string> IniFile::keys(std::string_view section) const { return load().keys(section); }

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  change([&](IniDocument& doc) { doc.writeString(section, key, value); });
}
void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
  change([&](IniDocument& doc) { doc.writeBool(section, key, value); });
}
void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
  change([&](IniDocument& doc) { doc.writeInteger(section, key, value); });
}
void IniFile::writeFloat(std::string_view section, std::string_view key, double value) {
  change([&](IniDocument& doc) { doc.writeFloat(section, key, value); });
}
void IniFile::eraseSection(std::string_view section) {
  change([&](IniDocument& doc) { doc.eraseSection(section); });
}
void IniFile::deleteKey(std::string_view section, std::string_view key) {
  change([&](IniDocument& doc) { doc.deleteKey(section, key); });
}

}  // namespace qx::base
