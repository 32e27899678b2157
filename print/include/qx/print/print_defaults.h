#pragma once
// The per-user print destination defaults, "PrtDeflts.ini", one section per user name.
#include <filesystem>

namespace qx::print {

inline constexpr const char* kPrintDefaultsFile = "PrtDeflts.ini";

namespace prtkey {
inline constexpr const char* Output = "PrintDefault_Output";        // 1 printer .. 5 queue
inline constexpr const char* PdfFile = "PrintDefault_PDFFile";      // folder of the last PDF
inline constexpr const char* OutFile = "PrintDefault_OutFile";      // folder of the last output file
inline constexpr const char* FormatIndex = "PrintDefault_OF_Index";  // last file format
inline constexpr const char* OutFileName = "PrintDefault_OutFileName";  // proposed output name
}  // namespace prtkey

// Where the defaults live: beside the executable when the program folder is
// writable; otherwise in the user's configuration folder, so that an installed,
// read-only program folder still keeps each user's choices.
std::filesystem::path printDefaultsPath();
// The same choice for given folders.  Nothing is made: the user's configuration folder
// only once there is something to keep (makePrintDefaultsFolder, before writing).
std::filesystem::path choosePrintDefaultsPath(const std::filesystem::path& programDir,
                                              const std::filesystem::path& userConfigDir);
// Makes the folder of the defaults file when it is missing; a failure is left to the
// writing of the file.
void makePrintDefaultsFolder(const std::filesystem::path& file);
// True when files can be created in the folder.
bool folderWritable(const std::filesystem::path& dir);

}  // namespace qx::print
