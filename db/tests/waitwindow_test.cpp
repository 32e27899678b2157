#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>

#include "qx/db/widgets/waitform.h"
#include "qx/db/waitwindow.h"

using namespace qx::db;

TEST(WaitPercent, Table) {
  struct Case {
    int current, total, percent;
  };
  const Case cases[] = {
      {0, 0, 0},     {5, 0, 100},   {0, 10, 0},     {3, 7, 42},       {7, 7, 100},  {8, 7, 100},
      {-3, 10, 0},   {29, 100, 29}, {1, 3, 33},     {2000000000, 2000000001, 99}, {1, -5, 100},
      {-5, -1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(WaitPercent(c.current, c.total), c.percent) << c.current << "/" << c.total;
}

namespace {
// Measures every text as ten pixels per character, or a fixed width for one text.
WaitLayout layoutMeasuring(std::string wide = {}, int wideWidth = 0) {
  return WaitLayout([=](const std::string& s) { return s == wide ? wideWidth : static_cast<int>(s.size()) * 10; });
}
}  // namespace

TEST(WaitLayout, StartsAsDesigned) {
  auto l = layoutMeasuring();
  EXPECT_EQ(l.caption(), "Loading Database...");
  EXPECT_EQ(l.step(), 5);
  EXPECT_EQ(l.width(), 246);
  EXPECT_EQ(l.height(), 57);
  EXPECT_FALSE(l.subMessageVisible());
  EXPECT_EQ(l.barHeight(), l.clientHeight());
  EXPECT_EQ(l.clientWidth(), 239);
  EXPECT_EQ(l.clientHeight(), 40);
}

TEST(WaitLayout, BarMovesOnlyAtStepMultiplesOrFull) {
  auto l = layoutMeasuring();
  EXPECT_TRUE(l.setProgress(1, 10));  // 10 %
  EXPECT_EQ(l.barPercent(), 10);
  EXPECT_FALSE(l.setProgress(3, 7));  // 42 %: not a multiple of 5
  EXPECT_EQ(l.barPercent(), 10);
  EXPECT_TRUE(l.setProgress(7, 7));
  EXPECT_EQ(l.barPercent(), 100);
  l.setProgress(0, 10);
  EXPECT_EQ(l.barPercent(), 0);
  l.setStep(7);
  l.setProgress(3, 7);
  EXPECT_EQ(l.barPercent(), 42);
}

TEST(WaitLayout, StepBelowOneCountsAsOne) {
  for (int step : {0, -4}) {
    auto l = layoutMeasuring();
    l.setStep(step);
    EXPECT_EQ(l.step(), 1);
    EXPECT_TRUE(l.setProgress(3, 7));  // no division by zero; every percent redraws
    EXPECT_EQ(l.barPercent(), 42);
  }
}

TEST(WaitLayout, WideTitleWidensShortTitleKeepsWidth) {
  auto l = layoutMeasuring("Loading A Long Cost Database", 300);
  l.setCaption("Short");
  EXPECT_EQ(l.width(), 246);
  l.setCaption("Loading A Long Cost Database");
  EXPECT_EQ(l.width(), 310);
  EXPECT_EQ(l.caption(), "Loading A Long Cost Database");
  l.setCaption("Short");  // never narrower
  EXPECT_EQ(l.width(), 310);
  auto exact = layoutMeasuring("Edge", 236);  // 246 exactly: not above the design width
  exact.setCaption("Edge");
  EXPECT_EQ(exact.width(), 246);
}

TEST(WaitLayout, SubMessageShowsLineAndHidesAgainKeepingWidth) {
  auto l = layoutMeasuring();
  const std::string text(30, 'x');  // " " + 30 chars = 310 px + 10
  l.setSubMessage(text);
  EXPECT_TRUE(l.subMessageVisible());
  EXPECT_EQ(l.subMessageText(), " " + text);
  EXPECT_EQ(l.height(), 75);
  EXPECT_EQ(l.barHeight(), 20);
  EXPECT_EQ(l.width(), 320);
  l.setSubMessage("");
  EXPECT_FALSE(l.subMessageVisible());
  EXPECT_EQ(l.height(), 57);
  EXPECT_EQ(l.width(), 320);
  EXPECT_EQ(l.barHeight(), l.clientHeight());
}

TEST(TWaitForm, OffscreenWindowFollowsItsLayout) {
  TWaitForm form;
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), "Loading Database...");
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(form.size(), QSize(239, 40));
  EXPECT_FALSE(form.panel()->isVisible());

  form.SetCaption("Loading Sample Cost Database");
  EXPECT_EQ(form.windowTitle(), "Loading Sample Cost Database");
  form.SetSubMessage("Spring List");
  form.Show();
  EXPECT_TRUE(form.panel()->isVisible());
  EXPECT_EQ(form.subLabel()->text(), " Spring List");
  EXPECT_EQ(form.height(), 75 - WaitLayout::kFrameHeight);
  EXPECT_EQ(form.gauge()->height(), 20);

  form.SetStep(5);
  form.SetProgress(0, 0);
  EXPECT_EQ(form.gauge()->value(), 0);
  form.SetProgress(1, 4);  // 25 %
  EXPECT_EQ(form.gauge()->value(), 25);
  form.SetProgress(3, 7);  // 42 %: left alone
  EXPECT_EQ(form.gauge()->value(), 25);
  form.SetProgress(5, 0);
  EXPECT_EQ(form.gauge()->value(), 100);

  const int wide = form.width();
  form.SetSubMessage("");
  EXPECT_FALSE(form.panel()->isVisible());
  EXPECT_EQ(form.height(), 40);
  EXPECT_EQ(form.width(), wide);
  EXPECT_EQ(form.gauge()->height(), 40);
  form.Hide();
  EXPECT_FALSE(form.isVisible());
}

TEST(MakeWaitWindow, InstalledFactoryWinsAndDefaultIsHeadless) {
  int made = 0;
  SetWaitWindowFactory([&made]() -> std::unique_ptr<WaitProgress> {
    ++made;
    return std::make_unique<HeadlessWaitWindow>();
  });
  auto w = MakeWaitWindow();
  EXPECT_EQ(made, 1);
  EXPECT_NE(dynamic_cast<HeadlessWaitWindow*>(w.get()), nullptr);
  SetWaitWindowFactory({});
  auto h = MakeWaitWindow();
  EXPECT_NE(dynamic_cast<HeadlessWaitWindow*>(h.get()), nullptr);
  // The program's factory: the Qt window under a widget application.
  SetWaitWindowFactory(MakeQtWaitWindow);
  auto q = MakeWaitWindow();
  EXPECT_NE(dynamic_cast<TWaitForm*>(q.get()), nullptr);
  SetWaitWindowFactory({});
}
