/*
 * Drives the keyboard drawing of walls through the component, as a user would: a click sets the
 * starting point, typed digits build a length, and an arrow key turns it into a dimension line
 * from the current point. Results are read from the status text, the object list, the run's own
 * state and the drawings the component stored. A run carries its current point, entry and drawn
 * walls from key to key, so the order of keys in each test matters. It ends on a closing key,
 * another click or a change of mode.
 */
#include <gtest/gtest.h>

#include "qx/base/ui.h"
#include "qx/sketch/editing.h"
#include "qx/sketch/kvdraw.h"
#include "recording_draw.h"
#include "qx/sketch/trackdraw.h"

namespace qx::sketch {
namespace {

using testing::RecordingDraw;

struct Key {
  std::uint16_t code;
  bool shift = false;
};

const Key kRight{vk::Right}, kLeft{vk::Left}, kUp{vk::Up}, kDown{vk::Down};
// Foot and inch marks share one key code and differ only in the shift flag.
const Key kSpace{vk::Space}, kFoot{vk::Quote}, kInch{vk::Quote, true}, kEsc{vk::Escape}, kA{vk::KeyA};
const Key kBack{vk::Back}, kDot{vk::Period};
Key digit(int n) { return {static_cast<std::uint16_t>(vk::Key0 + n)}; }
Key pad(int n) { return {static_cast<std::uint16_t>(vk::Numpad0 + n)}; }

// One pixel per drawing unit, grid 24; a run started by a click at (48, 48).
class TrackdrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes pixels and units equal, so the tests can give clicks and expected points in the same
    // numbers.
    d.SetDrawSurfaceStartSize(960);
    d.SetDrawSurfaceMode(kModeTrackdraw);
  }
  void clickAt(int x, int y) {
    ShiftState s;
    s.left = true;
    d.Editor().MouseDown(MouseButton::Left, s, x, y);
    d.Editor().MouseUp(MouseButton::Left, {}, x, y);
  }
  // Each key through the component's key handling; true when the last one goes on.
  bool type(std::initializer_list<Key> keys) {
    bool goesOn = true;
    for (const Key& k : keys) {
      ShiftState s;
      s.shift = k.shift;
      goesOn = d.KeyDown(k.code, s);
    }
    return goesOn;
  }
  const std::string& status() { return d.GetTrackdrawStatus(); }
  TTrackdraw& td() { return d.Trackdraw(); }
  // Index 1 is the far end of a wall, the point its arrow key computed. A missing wall makes at()
  // throw instead of reading past the list.
  RealPoint end(int i) { return d.GetObjects().at(static_cast<std::size_t>(i))->RealPts[1]; }

  RecordingDraw d;
};

TEST_F(TrackdrawTest, FeetAndInchesThenAnArrowDrawADimensionLine) {
  // Snapped to the grid of 24: (50, 50) becomes the starting point (48, 48).
  clickAt(50, 50);
  EXPECT_EQ(td().State(), TTrackdraw::kFeet);
  EXPECT_EQ(status(), "STARTING POINT: 48,48 ->");
  // The first space closes the feet and the second the inches, after which the entry is complete.
  // The arrow then draws 12 * 12 + 6 = 150 units, from x = 48 to 198.
  const std::pair<Key, const char*> steps[] = {
      {digit(1), "STARTING POINT: 48,48 ->1"},    {digit(2), "STARTING POINT: 48,48 ->12"},
      {kSpace, "STARTING POINT: 48,48 ->12'"},    {digit(6), "STARTING POINT: 48,48 ->12'6"},
      {kSpace, "STARTING POINT: 48,48 ->12'6\""},
  };
  for (const auto& [key, text] : steps) {
    EXPECT_FALSE(type({key})) << "a running Trackdraw uses every key";
    EXPECT_EQ(status(), text);
  }
  EXPECT_EQ(td().State(), TTrackdraw::kComplete);
  // Drops what was stored so far, so the count of one below belongs to this wall alone.
  d.stored.clear();
  EXPECT_FALSE(type({kRight}));
  ASSERT_EQ(d.DrawSurfaceObjCount(), 1);
  const TKVDrawObject& line = *d.GetObjects()[0];
  EXPECT_EQ(line.LineMode, 1);
  EXPECT_EQ(line.RealPts[0], (RealPoint{48, 48}));
  EXPECT_EQ(line.RealPts[1], (RealPoint{198, 48}));
  EXPECT_TRUE(line.Selected);
  EXPECT_EQ(status(), "Drawn Right, CURRENT POINT: 198,48 ->");
  EXPECT_EQ(td().State(), TTrackdraw::kFeet);
  // The entry starts over at 0, ready for the next wall without another click.
  EXPECT_EQ(td().EntryText(), "0");
  EXPECT_EQ(td().FeetText(), "0");
  EXPECT_EQ(td().DrawnItems().size(), 1u);
  EXPECT_EQ(d.stored.size(), 1u) << "each wall is stored";
}

TEST_F(TrackdrawTest, LengthsAndDirectionsAsTyped) {
  struct Case {
    std::vector<Key> keys;
    RealPoint end;
    const char* status;
  };
  // A bare number means feet, and a fraction is allowed: 1.5 is 18 units, and .5 feet with 3
  // inches is 9. An inch mark straight after the first number makes it inches. Up subtracts from y
  // and may leave the surface, 48 - 120 = -72. Status texts are compared exactly, including the
  // missing comma after Left.
  const Case cases[] = {
      {{digit(6), kInch, kDown}, {48, 54}, "Drawn Down, CURRENT POINT: 48,54 ->"},
      {{digit(1), digit(0), kUp}, {48, -72}, "Drawn Up, CURRENT POINT: 48,-72 ->"},
      {{digit(2), kFoot, digit(6), kInch, kLeft}, {18, 48}, "Drawn Left CURRENT POINT: 18,48 ->"},
      {{pad(1), {vk::Decimal}, pad(5), kRight}, {66, 48}, "Drawn Right, CURRENT POINT: 66,48 ->"},
      {{kDot, digit(5), kSpace, digit(3), kRight}, {57, 48}, "Drawn Right, CURRENT POINT: 57,48 ->"},
  };
  for (const Case& c : cases) {
    RecordingDraw draw;
    draw.SetDrawSurfaceStartSize(960);
    draw.SetDrawSurfaceMode(kModeTrackdraw);
    ShiftState s;
    s.left = true;
    // Sending only the press is enough, because the run starts on mouse down and not on release.
    draw.Editor().MouseDown(MouseButton::Left, s, 48, 48);
    for (const Key& k : c.keys) {
      ShiftState ks;
      ks.shift = k.shift;
      draw.KeyDown(k.code, ks);
    }
    SCOPED_TRACE(c.status);
    ASSERT_EQ(draw.DrawSurfaceObjCount(), 1);
    EXPECT_EQ(draw.GetObjects()[0]->RealPts[1], c.end);
    EXPECT_EQ(draw.GetTrackdrawStatus(), c.status);
  }
}

TEST_F(TrackdrawTest, AnArrowWithNoLengthNudgesTheLastWall) {
  clickAt(48, 48);
  type({kRight});
  EXPECT_EQ(d.DrawSurfaceObjCount(), 0) << "nothing drawn yet, nothing to nudge";
  type({digit(1), kRight});
  d.stored.clear();
  // With the entry at 0 each arrow moves the wall's end by one unit: (60, 48) goes to (61, 48),
  // then (61, 49). The current point follows, so the next wall would still join on.
  type({kRight, kDown});
  EXPECT_EQ(end(0), (RealPoint{61, 49}));
  EXPECT_EQ(td().CurrentPoint(), (RealPoint{61, 49}));
  EXPECT_EQ(status(), "Drawn Right, CURRENT POINT: 60,48 ->") << "a nudge keeps the status";
  ASSERT_FALSE(d.stored.empty());
  EXPECT_EQ(d.stored.back(), d.Surface().SaveToText()) << "the stored drawing follows the nudge";
}

TEST_F(TrackdrawTest, ACloseAwayFromTheStartDrawsTheLastWallAndEndsTheRun) {
  clickAt(48, 48);
  // Leads through (168, 48) and (168, 144) to (48, 144), 96 units below the start, so the closing
  // wall is vertical.
  type({digit(1), digit(0), kRight, digit(8), kDown, digit(1), digit(0), kLeft});
  EXPECT_TRUE(type({kA})) << "the key that ends the run goes on";
  ASSERT_EQ(d.DrawSurfaceObjCount(), 4);
  const TKVDrawObject& closing = *d.GetObjects()[3];
  EXPECT_EQ(closing.RealPts[0], (RealPoint{48, 144}));
  EXPECT_EQ(closing.RealPts[1], (RealPoint{48, 48}));
  EXPECT_EQ(closing.LineMode, 1);
  EXPECT_TRUE(closing.Selected);
  EXPECT_EQ(status(), "Closing Trackdraw Area...");
  EXPECT_FALSE(td().Running());
  EXPECT_EQ(d.ScreenCursor(), SketchCursor::Crosshair);
  EXPECT_TRUE(type({digit(5)})) << "keys while idle go on";
}

TEST_F(TrackdrawTest, ACloseOnTheStartPointDoesNothingAndAClickEndsTheRun) {
  clickAt(48, 48);
  // A square of one foot a side that ends on its own starting point, so a closing wall would have
  // no length. The key is still used up and the run goes on.
  type({digit(1), kRight, digit(1), kDown, digit(1), kLeft, digit(1), kUp});
  const std::string before = status();
  EXPECT_FALSE(type({kA}));
  EXPECT_EQ(d.DrawSurfaceObjCount(), 4);
  EXPECT_EQ(status(), before);
  EXPECT_TRUE(td().Running());
  // This click only ends the run; it does not begin a new one at (200, 200).
  clickAt(200, 200);
  EXPECT_FALSE(td().Running());
  EXPECT_EQ(status(), before) << "stopping keeps the status";
}

TEST_F(TrackdrawTest, EscTakesBackWallsToTheStart) {
  clickAt(48, 48);
  // The second wall runs from (60, 48) to (60, 72), so taking it back returns the current point to
  // where it began.
  type({digit(1), kRight, digit(2), kDown});
  d.stored.clear();
  type({kEsc});
  EXPECT_EQ(d.DrawSurfaceObjCount(), 1);
  EXPECT_TRUE(d.GetObjects()[0]->Selected) << "the new last wall is selected";
  EXPECT_EQ(td().CurrentPoint(), (RealPoint{60, 48}));
  EXPECT_EQ(status(), "Last Drawn Item Removed...");
  ASSERT_FALSE(d.stored.empty());
  EXPECT_EQ(d.stored.back(), d.Surface().SaveToText()) << "the stored drawing loses the wall too";
  type({kEsc});
  EXPECT_EQ(d.DrawSurfaceObjCount(), 0);
  EXPECT_EQ(td().CurrentPoint(), td().StartPoint());
  // Nothing is left to remove, and the run survives. The text is the one the previous Esc set.
  type({kEsc});
  EXPECT_EQ(status(), "Last Drawn Item Removed...");
  EXPECT_TRUE(td().Running());
}

TEST_F(TrackdrawTest, BackspaceTakesOffTheLastTypedCharacter) {
  clickAt(48, 48);
  type({digit(1), digit(2), kBack});
  // The entry keeps its leading 0, which the status hides: 012 loses its last character and
  // becomes 01, shown as 1.
  EXPECT_EQ(td().EntryText(), "01");
  EXPECT_EQ(td().FeetText(), "01");
  EXPECT_EQ(status(), "STARTING POINT: 48,48 ->1");
  type({kBack, kBack});
  EXPECT_EQ(td().EntryText(), "0");
  EXPECT_EQ(status(), "STARTING POINT: 48,48 ->") << "the starting 0 stays";
}

TEST_F(TrackdrawTest, DrawnWallsDeletedElsewhereAreNeverTakenBack) {
  clickAt(48, 48);
  type({digit(1), kRight, digit(1), kDown});
  // The selected second wall is deleted through the component, then the first is
  // deleted behind its back; the drawn list follows both.
  d.DeleteSelected();
  EXPECT_EQ(td().DrawnItems().size(), 1u);
  d.GetObjects()[0]->Selected = true;
  // Goes past the component straight to the surface, so the drawn list has to notice the loss
  // itself. Otherwise Esc or a nudge would act on a wall that is gone.
  d.Surface().DeleteSelected();
  EXPECT_TRUE(td().DrawnItems().empty());
  type({kEsc});
  EXPECT_NE(status(), "Last Drawn Item Removed...");
  type({digit(1), kRight, kRight});
  ASSERT_EQ(d.DrawSurfaceObjCount(), 1);
  EXPECT_EQ(td().DrawnItems().size(), 1u);

  // A drawing loaded anew leaves nothing to take back.
  d.Surface().LoadFromText(d.Surface().SaveToText());
  type({kEsc, kRight});
  EXPECT_EQ(d.DrawSurfaceObjCount(), 1);
  EXPECT_TRUE(td().DrawnItems().empty());
}

TEST_F(TrackdrawTest, KeyStrokeEventSeesWhetherTheKeyWasUsed) {
  std::vector<bool> seen;
  bool release = false;
  // The flag arrives holding the component's own verdict, true when the key goes on, and whatever
  // the handler leaves in it becomes KeyDown's result. It is recorded before being changed, so the
  // list below shows the verdicts alone.
  d.OnKeyStroke = [&](TKVDraw& sender, std::uint16_t, ShiftState, bool& canHandle) {
    EXPECT_EQ(&sender, &d);
    seen.push_back(canHandle);
    if (release) canHandle = true;
  };
  EXPECT_TRUE(type({digit(1)})) << "idle: the key goes on";
  clickAt(48, 48);
  EXPECT_FALSE(type({digit(1)}));
  release = true;
  EXPECT_TRUE(type({digit(2)})) << "the event may hand the key on";
  d.SetDrawSurfaceMode(kModeSelect);
  release = false;
  EXPECT_TRUE(type({kRight}));
  EXPECT_EQ(seen, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(d.DrawSurfaceObjCount(), 0) << "keys outside mode 10 draw nothing";
}

TEST_F(TrackdrawTest, AnIllFormedLengthShowsAnErrorAndKeepsTheRun) {
  qx::base::ScriptedUi ui;
  // Has to be in place before the keys are typed, so that the error message is collected here.
  ui.install();
  clickAt(48, 48);
  // The error comes with the second point, before any arrow, so the entry is parsed as it is
  // typed. One backspace leaves 01., which reads as 1 foot and ends the wall at x = 60.
  EXPECT_FALSE(type({digit(1), kDot, kDot}));
  ASSERT_EQ(ui.texts(), (std::vector<std::string>{"'01..' is not a valid floating point value"}));
  EXPECT_EQ(td().State(), TTrackdraw::kFeet);
  type({kBack, kRight});
  ASSERT_EQ(d.DrawSurfaceObjCount(), 1);
  EXPECT_EQ(end(0), (RealPoint{60, 48}));
}

TEST_F(TrackdrawTest, CursorsFollowTheRunAndLeavingTheModeEndsIt) {
  d.MouseEnter();
  EXPECT_EQ(d.ScreenCursor(), SketchCursor::Crosshair);
  clickAt(48, 48);
  EXPECT_EQ(d.ScreenCursor(), SketchCursor::Crosshair2);
  // Leaving with the mouse changes only the cursor: the run is still on, so coming back shows its
  // cursor again and not the idle one.
  d.MouseLeave();
  EXPECT_EQ(d.ScreenCursor(), SketchCursor::Arrow);
  d.MouseEnter();
  EXPECT_EQ(d.ScreenCursor(), SketchCursor::Crosshair2);
  type({digit(3), kRight});
  // The mode change ends the run but keeps its last status and drawn list. The wall before it
  // ended at 48 + 36 = 84.
  d.SetDrawSurfaceMode(kModeLine);
  EXPECT_FALSE(td().Running());
  EXPECT_EQ(d.ScreenCursor(), SketchCursor::Arrow) << "outside mode 10 the saved cursor";
  EXPECT_EQ(status(), "Drawn Right, CURRENT POINT: 84,48 ->");
  EXPECT_EQ(td().DrawnItems().size(), 1u) << "the drawn items stay";
}

}  // namespace
}  // namespace qx::sketch
