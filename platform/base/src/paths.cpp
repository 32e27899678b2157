#include "qx/base/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "qx/base/folder_listing.h"
#include "qx/base/format.h"

namespace qx::base {

std::vector<std::string> splitWinPath(std::string_view winPath) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : winPath) {
    if (c == '\\' || c == '/') {
      if (!cur.empty() && cur != ".") parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty() && cur != ".") parts.push_back(cur);
  return parts;
}

fs::path findCaseInsensitive(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  const fs::path exact = dir / std::string(name);
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  if (dir.empty()) return exact;
  const auto names = folderNames(dir);
  for (const std::string& entry : *names)
    if (SameText(entry, name)) return dir / entry;
  return exact;
}

fs::path resolveUnder(const fs::path& base, std::string_view winPath) {
  if (winPath.size() >= 2 && winPath[1] == ':')
    throw PathError("The path \"" + std::string(winPath) + "\" names a drive");
  fs::path result = base;
  for (const std::string& part : splitWinPath(winPath)) {
    if (part == "..") throw PathError("The path \"" + std::string(winPath) + "\" leaves its folder");
    result = findCaseInsensitive(result, part);
  }
  return result;
}

bool fileExistsCI(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec)) return true;
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  return fs::exists(findCaseInsensitive(dir, path.filename().string()), ec);
}

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool wildMatch(std::string_view name, std::string_view pat) {
  // Iterative matcher with one backtrack point for '*'.
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || upper(pat[p]) == upper(name[n]))) {
      ++n, ++p;
    } else if (p < pat.size() && pat[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace

bool matchesWildcard(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (wildMatch(name, pattern)) return true;
  // "Name.*" also matches "Name" with no extension, as on DOS.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
    return wildMatch(name, pattern.substr(0, pattern.size() - 2));
  return false;
}

std::vector<FindEntry> findFiles(const fs::path& dir, std::string_view pattern) {
  std::vector<FindEntry> result;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return result;
  for (const char* dot : {".", ".."})
    if (matchesWildcard(dot, pattern)) result.push_back({dot, true, 0});
  std::vector<FindEntry> rest;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    FindEntry e;
    e.name = it->path().filename().string();
    if (!matchesWildcard(e.name, pattern)) continue;
    std::error_code ec2;
    e.isDirectory = it->is_directory(ec2);
    if (!e.isDirectory) e.size = it->file_size(ec2);
    rest.push_back(std::move(e));
  }
  std::sort(rest.begin(), rest.end(), [](const FindEntry& a, const FindEntry& b) { return CompareText(a.name, b.name) < 0; });
  result.insert(result.end(), rest.begin(), rest.end());
  return result;
}

bool copyFile(const fs::path& src, const fs::path& dst, bool failIfExists, std::string* error) {
  std::error_code ec;
  if (failIfExists && fs::exists(dst, ec)) {
    if (error) *error = "The file exists.";
    return false;
  }
  try {
    writeFileAtomic(dst, readFile(src));
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

int copyMatching(const fs::path& srcDir, std::string_view pattern, const fs::path& dstDir) {
  int count = 0;
  for (const auto& e : findFiles(srcDir, pattern)) {
    if (e.isDirectory) continue;
    if (copyFile(srcDir / e.name, dstDir / e.name, false)) ++count;
  }
  return count;
}

int deleteMatching(const fs::path& dir, std::string_view pattern) {
  int count = 0;
  for (const auto& e : findFiles(dir, pattern)) {
    if (e.isDirectory) continue;
    if (deleteFile(dir / e.name)) ++count;
  }
  return count;
}

bool deleteFile(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) return false;
  return fs::remove(path, ec);
}

std::string readFile(const fs::path& path, std::uintmax_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PathError("Cannot open \"" + path.string() + "\"");
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) throw PathError("Cannot read \"" + path.string() + "\"");
  if (size > maxBytes) throw PathError("The file \"" + path.string() + "\" is too large");
  std::string data(static_cast<std::size_t>(size), '\0');
  in.read(data.data(), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) throw PathError("Cannot read \"" + path.string() + "\"");
  return data;
}

fs::path executableDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

namespace {
std::size_t lastSeparator(std::string_view path) {
  const std::size_t a = path.find_last_of("\\/:");
  return a;
}
}  // namespace

std::string extractFileName(std::string_view path) {
  const std::size_t s = lastSeparator(path);
  return std::string(s == std::string_view::npos ? path : path.substr(s + 1));
}

std::string extractFilePath(std::string_view path) {
  const std::size_t s = lastSeparator(path);
  return s == std::string_view::npos ? std::string() : std::string(path.substr(0, s + 1));
}

std::string extractFileExt(std::string_view path) {
  const std::string name = extractFileName(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string changeFileExt(std::string_view path, std::string_view ext) {
  const std::size_t s = lastSeparator(path);
  const std::size_t dot = path.rfind('.');
  std::string base(path);
  if (dot != std::string_view::npos && (s == std::string_view::npos || dot > s)) base = std::string(path.substr(0, dot));
  return base + std::string(ext);
}

}  // namespace qx::base
