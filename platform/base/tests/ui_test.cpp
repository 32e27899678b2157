#include <gtest/gtest.h>

#include "qx/base/ui.h"

using namespace qx::base;

TEST(ScriptedUi, RecordsBoxesAndAnswersQuestionsInOrder) {
  ScriptedUi script;
  script.install().answer(MsgResult::Yes).answerInput(std::string("Job 1")).answerFile(std::nullopt);
  ui().showError("General Database Exception");
  EXPECT_TRUE(ui().confirm("Delete this template?"));
  std::string name = "old";
  EXPECT_TRUE(ui().inputQuery("Template", "Name:", name));
  EXPECT_EQ(name, "Job 1");
  EXPECT_FALSE(ui().openFile({"Open Claim", "Claim files|*.qxr", {}, {}, {}}).has_value());
  {
    BusyCursor busy;
    EXPECT_EQ(script.busyDepth(), 1);
  }
  EXPECT_EQ(script.busyDepth(), 0);
  ASSERT_EQ(script.events().size(), 4u);
  EXPECT_EQ(script.events()[0].kind, MsgKind::Error);
  EXPECT_EQ(script.texts()[1], "Delete this template?");
  EXPECT_EQ(script.pendingAnswers(), 0u);
}

TEST(ScriptedUi, UnscriptedQuestionFailsInsteadOfWaiting) {
  ScriptedUi script;
  script.install();
  static std::string failure;
  script.setFailureHandler([](const std::string& m) { failure = m; });
  EXPECT_FALSE(ui().confirm("Overwrite?"));
  EXPECT_NE(failure.find("Overwrite?"), std::string::npos);
  ScriptedUi strict;
  strict.install();
  EXPECT_THROW(ui().confirm("Again?"), std::logic_error);
}

TEST(ScriptedUi, RestoresThePreviousServiceWhenDestroyed) {
  UiService* before = &ui();
  {
    ScriptedUi inner;
    inner.install();
    EXPECT_EQ(&ui(), &inner);
  }
  EXPECT_EQ(&ui(), before);
}

// One fault met by several steps of an action is told once; warnings, questions and the
// errors after the action are told as ever.
TEST(ErrorsOnce, AnErrorAlreadyShownIsNotShownAgain) {
  ScriptedUi script;
  script.install().answer(MsgResult::Yes);
  {
    ErrorsOnce once;
    EXPECT_EQ(&ui(), &once);
    ui().showError("General Database Exception\r\nOpen Table Name : Coverage.db");
    ui().showWarning("Photo Sheets: a picture could not be drawn");
    ui().showError("General Database Exception\r\nOpen Table Name : Coverage.db");
    ui().showWarning("Photo Sheets: a picture could not be drawn");
    ui().showError("General Database Exception\r\nOpen Table Name : Trades.db");
    EXPECT_TRUE(ui().confirm("Go on?"));
  }
  EXPECT_EQ(&ui(), &script);
  ui().showError("General Database Exception\r\nOpen Table Name : Coverage.db");
  EXPECT_EQ(script.texts(), (std::vector<std::string>{"General Database Exception\r\nOpen Table Name : Coverage.db",
                                                      "Photo Sheets: a picture could not be drawn",
                                                      "Photo Sheets: a picture could not be drawn",
                                                      "General Database Exception\r\nOpen Table Name : Trades.db",
                                                      "Go on?",
                                                      "General Database Exception\r\nOpen Table Name : Coverage.db"}));
}
