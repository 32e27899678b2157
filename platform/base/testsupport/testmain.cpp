// main() of the tests that need no window system.
#include <gtest/gtest.h>

#include <cstdio>

#include "qx/base/ui.h"
#include "qx/test/support.h"

namespace {
// A question nobody scripted fails the running test instead of waiting.
void failTest(const std::string& message) { ADD_FAILURE() << message; }

class UiGuard : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    ui_ = std::make_unique<qx::base::ScriptedUi>();
    ui_->setFailureHandler(&failTest);
    ui_->install();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { ui_.reset(); }

 private:
  std::unique_ptr<qx::base::ScriptedUi> ui_;
};
}  // namespace

int main(int argc, char** argv) {
  if (const std::string problem = qx::test::TakeUserLocale(); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  if (const auto code = qx::test::runChildEntry()) return *code;
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new UiGuard);
  return RUN_ALL_TESTS();
}
