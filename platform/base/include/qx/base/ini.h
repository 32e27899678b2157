#pragma once
// Ini files with the Windows semantics the stored settings rely on: sections and keys
// are case-insensitive, the first of two equal keys wins, the value is everything
// after the first "=" (files on disk: without surrounding blanks and one pair of
// surrounding quotes), nothing is escaped.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qx::base {

// A value as the platform's private-profile reads give it: leading and trailing blanks
// dropped, then one pair of surrounding quotes ('...' or "...") taken off.
std::string PrivateProfileValue(std::string_view raw);

// How a document gives its values: raw (everything after the first "=") or with the
// private-profile rules of ini files on disk.
enum class IniValues { Raw, PrivateProfile };

// An ini text held in memory; the order of sections and keys is kept.
class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(std::string_view text, IniValues values = IniValues::Raw) : values_(values) { setText(text); }
  void setValueRules(IniValues values) { values_ = values; }

  // Parses UTF-8 text; lines end with LF or CR LF.  Lines before the first section
  // and lines without "=" are ignored, as are blank lines.
  void setText(std::string_view text);
  // Writes the text back, lines ended by CR LF, sections separated by an empty line.
  std::string text() const;

  bool sectionExists(std::string_view section) const;
  bool valueExists(std::string_view section, std::string_view key) const;

  std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
  // "1"/"0" as the platform writes them; any other integer is true when not 0; a
  // value that is not an integer gives the default.
  bool readBool(std::string_view section, std::string_view key, bool def) const;
  // Decimal or "$"/"0x" hexadecimal; anything else gives the default.
  int readInteger(std::string_view section, std::string_view key, int def) const;
  double readFloat(std::string_view section, std::string_view key, double def) const;

  void writeString(std::string_view section, std::string_view key, std::string_view value);
  void writeBool(std::string_view section, std::string_view key, bool value);
  void writeInteger(std::string_view section, std::string_view key, int value);
  void writeFloat(std::string_view section, std::string_view key, double value);

  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;
  // "key=value" lines of a section, as the platform's ReadSectionValues.
  std::vector<std::string> sectionValues(std::string_view section) const;

  void eraseSection(std::string_view section);
  void deleteKey(std::string_view section, std::string_view key);
  void clear();

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const Section* findSection(std::string_view name) const;
  Section* findSection(std::string_view name);
  Section& sectionFor(std::string_view name);
  void reindex();

  std::vector<Section> sections_;
  // Position of each section by its name in capitals, so that a drawing of many
  // numbered sections reads and writes in time proportional to its size.
  std::unordered_map<std::string, std::size_t> byName_;
  IniValues values_ = IniValues::Raw;
};

// A file-backed ini: every call opens the file, reads or changes one thing and
// closes it.  A missing or unreadable file reads as defaults; the first write
// creates it.  Writes replace the file atomically, keeping its rights and group, and
// only when they change it: a write of what the file already says leaves it untouched
// (rights, owner and bytes), and a file this account may not write is not replaced.
// The file is read as UTF-8 when it is valid UTF-8, else as code page 1252, and
// written as code page 1252 when every character fits, else as UTF-8.  Values follow
// the private-profile rules.
class IniFile {
 public:
  explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }

  bool sectionExists(std::string_view section) const;
  bool valueExists(std::string_view section, std::string_view key) const;
  std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
  bool readBool(std::string_view section, std::string_view key, bool def) const;
  int readInteger(std::string_view section, std::string_view key, int def) const;
  double readFloat(std::string_view section, std::string_view key, double def) const;
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;

  // Writes raise PathError when the file cannot be written (or may not be).
  void writeString(std::string_view section, std::string_view key, std::string_view value);
  void writeBool(std::string_view section, std::string_view key, bool value);
  void writeInteger(std::string_view section, std::string_view key, int value);
  void writeFloat(std::string_view section, std::string_view key, double value);
  void eraseSection(std::string_view section);
  void deleteKey(std::string_view section, std::string_view key);

  IniDocument load() const;
  // Writes the document's text; a file that already holds it is left as it is.
  void save(const IniDocument& doc);

 private:
  // Loads, edits and saves when the edit changed the document.
  void change(const std::function<void(IniDocument&)>& edit);
  std::filesystem::path path_;
};

}  // namespace qx::base
