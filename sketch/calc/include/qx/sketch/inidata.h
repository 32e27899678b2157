#pragma once
// Small integer settings kept in the table "INIData.db" of a folder, addressed like an
// ini file by a group and an item name (the diagram form keeps each diagram's roof
// type there).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qx::paradox {
class Table;
}

namespace qx::sketch {

class TIniData {
 public:
  // When the folder has no "INIData.db", the empty template of dataFolder is copied
  // into it.
  TIniData(const std::filesystem::path& folder, const std::filesystem::path& dataFolder);
  ~TIniData();
  TIniData(const TIniData&) = delete;
  TIniData& operator=(const TIniData&) = delete;

  // Guarded; a failure has shown its box and aborts silently.
  void Open();
  // Posts a pending change and closes; guarded like Open.
  void Close();
  // True when the value was stored.
  bool WriteInteger(std::string_view group, std::string_view item, std::int32_t value);
  std::int32_t ReadInteger(std::string_view group, std::string_view item, std::int32_t defaultValue);

 private:
  bool find(std::string_view group, std::string_view item);
  std::unique_ptr<qx::paradox::Table> table_;
};

// Create, open, write, close: false on any failure.
bool WriteIniDataInteger(const std::filesystem::path& folder, const std::filesystem::path& dataFolder,
                         std::string_view group, std::string_view item, std::int32_t value);
// Create, open, read, close: the default on any failure.
std::int32_t ReadIniDataInteger(const std::filesystem::path& folder, const std::filesystem::path& dataFolder,
                                std::string_view group, std::string_view item, std::int32_t defaultValue);

}  // namespace qx::sketch
