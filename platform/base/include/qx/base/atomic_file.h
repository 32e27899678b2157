#pragma once
// A file written whole or not at all, the one way every output of the system reaches
// the disk: the bytes go to a temporary file beside the target, every write is
// checked (a short write is an error, told with the system's reason: "No space left
// on device"), and commit() flushes the file to disk and renames it over the target.
// Destroyed uncommitted, it takes its temporary file away: a failed or abandoned
// output leaves nothing behind, and an older file of that name stays as it was.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qx::base {

class AtomicFile {
 public:
  // Makes the temporary file; PathError ("Cannot write "<target>": <reason>") when it
  // cannot be made.
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  const std::filesystem::path& target() const { return target_; }

  // Appends bytes; false once a write has failed.  The first failure is kept and
  // raised by commit(), so a writer that cannot take exceptions (Qt's) may go on.
  bool append(const void* data, std::size_t size) noexcept;
  // Appends bytes; PathError on failure.
  void write(std::string_view bytes);
  bool failed() const { return error_ != 0; }
  // "Cannot write "<target>": <the system's reason>"; empty while nothing failed.
  std::string errorText() const;
  // The bytes handed over so far.
  std::size_t size() const { return size_; }

  // Writes what is buffered, flushes the file to disk and puts it in the target's
  // place.  PathError when any write failed or the file could not be finished; the
  // temporary file is gone then.
  void commit();

 private:
  bool flush() noexcept;
  void fail(int error) noexcept;
  void discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  int error_ = 0;
  std::size_t size_ = 0;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace qx::base
