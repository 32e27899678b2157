#include "qx/base/atomic_file.h"

#include <gtest/gtest.h>

#include "qx/base/paths.h"
#include "qx/test/disk_limit.h"
#include "qx/test/support.h"

namespace {

namespace fs = std::filesystem;
using qx::base::AtomicFile;
using qx::base::PathError;

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A file of 200 KB written in pieces onto a disk with room for `room` bytes: whole when
// it fits; otherwise the commit fails with the system's reason, nothing is left beside
// the older file of that name, and that file is as it was.
TEST(AtomicFile, FullDiskFailsTheCommitAndLeavesTheOldFile) {
  std::string payload;
  for (int i = 0; payload.size() < 200000; ++i) payload += "line " + std::to_string(i) + "\n";
  const std::size_t size = payload.size();
  for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                 std::size_t{65537}, size - 1, size, size + 1000}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(size) + " bytes");
    qx::test::TempDir dir;
    const fs::path target = dir / "out.pdf";
    qx::base::writeFileAtomic(target, "the older file");
    std::string error;
    {
      qx::test::DiskSpaceLimit disk(dir.path(), room);
      AtomicFile file(target);
      for (std::size_t at = 0; at < size; at += 1000) file.append(payload.data() + at, std::min<std::size_t>(1000, size - at));
      try {
        file.commit();
      } catch (const PathError& e) {
        error = e.what();
      }
      EXPECT_EQ(file.failed(), room < size);
    }
    if (room >= size) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(qx::base::readFile(target), payload);
    } else {
      EXPECT_EQ(error, "Cannot write \"" + target.string() + "\": No space left on device");
      EXPECT_EQ(qx::base::readFile(target), "the older file");
    }
    EXPECT_EQ(entries(dir.path()), 1u);
  }
}

TEST(AtomicFile, AbandonedOrUnmadeLeavesNothing) {
  qx::test::TempDir dir;
  {
    AtomicFile file(dir / "x.htm");
    file.write("half a page");
  }
  EXPECT_EQ(entries(dir.path()), 0u);
  try {
    AtomicFile file(dir / "missing" / "x.htm");
    ADD_FAILURE() << "a file in a missing folder was made";
  } catch (const PathError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write \"" + (dir / "missing" / "x.htm").string() + "\": No such file or directory");
  }
  // The one-piece form fails the same way on a full disk.
  qx::test::DiskSpaceLimit disk(dir.path(), 3);
  EXPECT_THROW(qx::base::writeFileAtomic(dir / "y.rtf", "{\\rtf1 }"), PathError);
  EXPECT_EQ(entries(dir.path()), 0u);
}

}  // namespace
