#pragma once
// A data folder for the shared services' tests: a fresh temporary folder that the claim
// session (no claim open, fresh for each test) names and the alias QXNCLAIMSDB points
// at, as the claim run has them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/paradox/dataset.h"
#include "qx/test/support.h"

namespace qx::db::testing {

inline qx::base::ScriptedUi& scriptedUi() { return dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()); }

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qx::paradox::Session::instance().setAlias("QXNCLAIMSDB", dir_.path());
    ResetAliasPathCache();
    session_.DataFolderPath = dir_.path().string();
  }
  void TearDown() override {
    qx::paradox::Session::instance().removeAlias("QXNCLAIMSDB");
    ResetAliasPathCache();
  }

  // Makes the data folder unknown: the session names none and the alias has an empty path.
  void forgetDataFolder() {
    qx::paradox::Session::instance().setAlias("QXNCLAIMSDB", "");
    ResetAliasPathCache();
    session_.DataFolderPath.clear();
  }

  const std::filesystem::path& data() const { return dir_.path(); }
  ClaimSession& session() { return session_; }
  std::vector<std::string> boxes() const { return scriptedUi().texts(); }

  qx::test::TempDir dir_;
  ClaimSession session_;
};

}  // namespace qx::db::testing
