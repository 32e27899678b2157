#pragma once
// The estimate data export: the claim's estimates printed in their text-export layout
// and written as one RTF file per claim into the export folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace qx::app {

// "QTWPath.ini" in the program's folder names the export folder.
inline constexpr const char* kExportPathIni = "QTWPath.ini";
inline constexpr const char* kExportPathSection = "ProgDirInfo";
inline constexpr const char* kExportPathKey = "PrtPath";

// The export folder the ini names; its default, "Class Export" in the user's
// documents folder, when the key is missing.  Raises when the file cannot be read.
std::filesystem::path ReadExportFolder(const std::filesystem::path& iniFile);

// The file name (without extension) of a claim's export from the primary insured's
// last name and the claim key, counted in characters.
std::string MakeClassExportName(std::string_view lastName, std::string_view claimKey);

// The name as a single file name in the export folder: path separators and control
// characters become "_", so claim fields never choose another folder.
std::string SafeExportFileName(std::string_view name);

// The RTF document of the text filer's text (UTF-8 lines ended by CR LF, a line of a
// single form feed between pages): a fixed prologue in Courier New 8 pt, one paragraph
// per line, a page break for each form feed.
std::string ConvertTextToRtf(std::string_view text);

}  // namespace qx::app
