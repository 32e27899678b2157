// The progress window of the update pass and RunUpdate on it.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>

#include "qx/db/widgets/update_form.h"
#include "qx/test/support.h"
#include "update_fixture.h"

namespace qx::db {
namespace {

TEST(UpdateWindowTest, LooksAsDesignedAndRefusesToCloseWhileThePassRuns) {
  widgets::TForm_Update form;
  EXPECT_EQ(form.windowTitle(), "Updating System Files");
  EXPECT_EQ(form.Label1()->text(), "Update / Validation in progress.  Please wait..");
  EXPECT_TRUE(form.Label1()->font().bold());
  form.ShowWindow();
  form.ShowStep("Updating - /some/folder");
  EXPECT_EQ(form.Panel_Dir()->text(), "Updating - /some/folder");
  form.SetFinished(false);
  QCloseEvent refused;
  QCoreApplication::sendEvent(&form, &refused);
  EXPECT_FALSE(refused.isAccepted());
  EXPECT_TRUE(form.WindowVisible());
  form.SetFinished(true);
  QCloseEvent accepted;
  QCoreApplication::sendEvent(&form, &accepted);
  EXPECT_TRUE(accepted.isAccepted());
}

TEST(UpdateWindowTest, DetailsMemoKeepsTheLast15Lines) {
  widgets::TForm_Update form;
  for (int i = 1; i <= 20; ++i) form.Memo_Details()->appendPlainText(QString("line %1").arg(i));
  const QStringList lines = form.Memo_Details()->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 15);
  EXPECT_EQ(lines.front(), "line 6");
  EXPECT_EQ(lines.back(), "line 20");
}

TEST(RunUpdateTest, ShowsANonEmptyLogWithTheViewerOnly) {
  std::vector<std::filesystem::path> shown;
  SetUpdateLogViewer([&](const std::filesystem::path& p) { shown.push_back(p); });
  qx::test::TempDir dir;
  testing::makeOldClaim(dir.path());
  widgets::TForm_Update form;
  EXPECT_EQ(RunUpdate(dir.path(), true, form), 0);
  EXPECT_FALSE(form.WindowVisible());
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(qx::test::readFile(dir / "errorlog.txt"), "");
  std::filesystem::remove(dir / "LOCALPB.DB");
  EXPECT_EQ(RunUpdate(dir.path(), true, form), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], dir / "errorlog.txt");
  EXPECT_NE(qx::test::readFile(dir / "errorlog.txt").find("File Not Found when adding MT Bool Record"),
            std::string::npos);
  SetUpdateLogViewer({});
}

}  // namespace
}  // namespace qx::db
