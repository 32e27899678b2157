// main() of the tests that use Qt widgets or painting: an offscreen application.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "qx/base/ui.h"
#include "qx/test/support.h"

namespace {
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
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The application object takes the same locale, and says nothing when it cannot.
  if (const std::string problem = qx::test::TakeUserLocale(); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  if (const auto code = qx::test::runChildEntry()) return *code;
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new UiGuard);
  return RUN_ALL_TESTS();
}
