#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "qx/base/tempfile.h"

using namespace qx::base;

TEST(TempFile, CreatesUniquePrivateFilesWithThePrefixAndDeletesThem) {
  std::set<std::filesystem::path> seen;
  std::filesystem::path kept;
  {
    TempFile a(".emf"), b(".emf");
    for (const auto* t : {&a, &b}) {
      EXPECT_TRUE(std::filesystem::exists(t->path()));
      EXPECT_EQ(t->path().filename().string().rfind("QXN", 0), 0u);
      EXPECT_EQ(t->path().extension(), ".emf");
      EXPECT_EQ(t->path().parent_path(), tempDir());
      struct stat st {};
      ASSERT_EQ(stat(t->path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 077, 0u);
      seen.insert(t->path());
    }
    TempFile c;
    kept = c.release();
  }
  EXPECT_EQ(seen.size(), 2u);
  for (const auto& p : seen) EXPECT_FALSE(std::filesystem::exists(p));
  EXPECT_TRUE(std::filesystem::exists(kept));
  std::filesystem::remove(kept);
}
