// The room plan drawn into small raster images and compared pixel by pixel with
// images worked out by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "qx/report/canvas.h"
#include "qx/report/page.h"
#include "qx/reports/estimate/roomplan.h"

namespace {

using namespace qx::reports::estimate;
namespace colors = qx::report::colors;

PlanSection section(int type, int quadrant, double offset, double m1, double m2, double m3 = 0, double m4 = 0) {
  PlanSection s;
  s.sectionType = type;
  s.quadrant = quadrant;
  s.offset = offset;
  s.m1 = m1, s.m2 = m2, s.m3 = m3, s.m4 = m4;
  return s;
}

PlanSection room(double width, double height) { return section(100, 0, 0, height, width); }

// The plan in an image of the box's size: '#' black, '.' white, 'r' red, 'm' maroon,
// '?' anything else.
std::vector<std::string> draw(const std::vector<PlanSection>& sections, int width, int height, bool widen = true,
                              bool colours = false, int highlight = -1) {
  RasterPlanCanvas c(width, height);
  DrawRoomPlanSections(sections, highlight, c, 0, 0, width, height, 600, 600, 1, false, widen, colours);
  std::vector<std::string> rows;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      const Color p = c.pixel(x, y);
      row += p == colors::Black ? '#' : p == colors::White ? '.' : p == colors::Red ? 'r'
             : p == qx::report::rgb(0x80, 0, 0) ? 'm' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

std::string show(const std::vector<std::string>& rows) {
  std::string s = "\n";
  for (const auto& r : rows) s += r + "\n";
  return s;
}

// Each case: sections in a box of the image's size, two pixels per foot.
TEST(RoomPlanPixels, SectionKindsAgainstHandDrawnImages) {
  struct Case {
    const char* name;
    std::vector<PlanSection> sections;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // 4 x 3 ft at 2 px/ft: each side leaves out its end pixel, which the next side
      // starts on, so the outline closes on 9 x 7 pixels.
      {"main room", {room(4, 3)},
       {"#########",
        "#.......#",
        "#.......#",
        "#.......#",
        "#.......#",
        "#.......#",
        "#########"}},
      // A 2 ft window 1 ft along the top wall: the margin of 0.5 ft above the wall puts
      // the room one pixel down; the window's filled rectangle (widened by a pixel)
      // clears the wall between its sides.
      {"window", {room(4, 3), section(103, 0, 1, 1, 2)},
       {"..#####..",
        "###...###",
        "#.#####.#",
        "#.......#",
        "#.......#",
        "#.......#",
        "#.......#",
        "#########"}},
      // A 2 ft deep, 1 ft long extension on the right wall, 1 ft down: three sides
      // outside, then the shared wall erased back to its start and redrawn dotted
      // (first pixel set, second not; the end pixel stays erased).
      {"extension", {room(4, 3), section(101, 2, 1, 2, 1)},
       {"#########....",
        "#.......#....",
        "#.......#####",
        "#...........#",
        "#........####",
        "#.......#....",
        "#########...."}},
      // A 1 ft cased opening 1 ft along the bottom wall: the wall cleared over the
      // widened rectangle in the brush colour, then a jamb line at each end, the far
      // one a pixel further along and both a pixel longer.
      {"cased opening", {room(4, 3), section(105, 3, 1, 1, 0)},
       {"#########",
        "#.......#",
        "#.......#",
        "#.......#",
        "#.......#",
        "#.#..#..#",
        "###..####",
        "..#..#..."}},
  };
  for (const Case& c : cases) {
    const int w = static_cast<int>(c.expected[0].size()), h = static_cast<int>(c.expected.size());
    const auto got = draw(c.sections, w, h);
    EXPECT_EQ(got, c.expected) << c.name << show(got);
  }
}

// The scale of the plan: a 20 x 10 ft room in a box of 241 x 121 pixels is 12 pixels
// a foot both ways, and its outline runs from the box's corner 240 by 120 pixels.
TEST(RoomPlanPixels, MainRoomFillsTheBoxFromItsCorner) {
  EXPECT_EQ(FitRoomPlan(20, 10, 241, 121, 600, 600).ppfX, 12);
  EXPECT_EQ(FitRoomPlan(20, 10, 241, 121, 600, 600).ppfY, 12);
  RasterPlanCanvas c(260, 140);
  DrawRoomPlanSections({room(20, 10)}, -1, c, 5, 3, 241, 121, 600, 600, 1, false, true, false);
  for (int x = 5; x <= 245; ++x) {
    EXPECT_EQ(c.pixel(x, 3), colors::Black) << x;
    EXPECT_EQ(c.pixel(x, 123), colors::Black) << x;
  }
  for (int y = 3; y <= 123; ++y) {
    EXPECT_EQ(c.pixel(5, y), colors::Black) << y;
    EXPECT_EQ(c.pixel(245, y), colors::Black) << y;
  }
  EXPECT_EQ(c.pixel(246, 3), colors::White);
  EXPECT_EQ(c.pixel(5, 124), colors::White);
  EXPECT_EQ(c.pixel(4, 3), colors::White);
  EXPECT_EQ(c.pixel(100, 60), colors::White);
}

// Unequal resolutions: the direction of the finer one keeps the scale and the other
// gets it times the coarser over the finer resolution, so the plan looks right on the
// device.
TEST(RoomPlanPixels, AspectWithUnequalResolutions) {
  struct Case {
    int resX, resY, ppfX, ppfY;
  } cases[] = {{600, 1200, 12, 6}, {1200, 600, 6, 12}, {300, 300, 12, 12}};
  for (const Case& c : cases) {
    const PlanScale s = FitRoomPlan(20, 10, 241, 121, c.resX, c.resY);
    EXPECT_EQ(s.ppfX, c.ppfX) << c.resX << "x" << c.resY;
    EXPECT_EQ(s.ppfY, c.ppfY) << c.resX << "x" << c.resY;
  }
  // Drawn at 600 x 1200 the room is 240 pixels wide and 60 high.
  RasterPlanCanvas c(250, 130);
  DrawRoomPlanSections({room(20, 10)}, -1, c, 0, 0, 241, 121, 600, 1200, 1, false, true, false);
  EXPECT_EQ(c.pixel(240, 60), colors::Black);
  EXPECT_EQ(c.pixel(240, 61), colors::White);
  EXPECT_EQ(c.pixel(241, 0), colors::White);
  // Nothing to fit: no scale.
  struct Empty {
    double xe, ye;
    int w, h, rx, ry;
  } empties[] = {{0.0, 10.0, 241, 121, 600, 600}, {20.0, -1.0, 241, 121, 600, 600}, {20.0, 10.0, 241, 121, 0, 600},
                 {20.0, 10.0, 0, 121, 600, 600}, {std::numeric_limits<double>::quiet_NaN(), 10.0, 241, 121, 600, 600}};
  for (const auto& [xe, ye, w, h, rx, ry] : empties) {
    const PlanScale s = FitRoomPlan(xe, ye, w, h, rx, ry);
    EXPECT_EQ(s.ppfX, 0);
    EXPECT_EQ(s.ppfY, 0);
  }
}

// Doors: the leaf is one pixel wider than the pen and swings to the side its wall and
// `swings` give; the quarter arc joins the leaf's end to the far end of the opening.
TEST(RoomPlanPixels, DoorLeavesAndArcs) {
  // Room 10 x 10 ft at 4 px/ft (41 x 41 box plus the door's 2 ft outside each wall it
  // is on).  A 2 ft door 4 ft down the right wall: the opening runs from y 16 to 24.
  struct Case {
    const char* name;
    int quadrant, hinged, swings;
    int leafX, leafY;     // a pixel in the middle of the leaf
    int awayX, awayY;     // the mirror pixel on the other side, which stays empty
    int arcX, arcY;       // a pixel on the arc (45 degrees)
  };
  // Right wall at x = 48 (2 ft margin of 8 px on the left, 40 px room).  Hinge at (48, 16).
  const Case cases[] = {
      {"right wall, swings 0, into the room", 2, 0, 0, 44, 16, 52, 16, 42, 22},
      {"right wall, swings 1, out", 2, 0, 1, 52, 16, 44, 16, 54, 22},
      // Top wall y = 8, door 4 ft along: hinge at (16, 8), leaf down (swings 0).
      {"top wall, swings 0, into the room", 0, 0, 0, 16, 12, 16, 4, 22, 14},
      // Hinged at the end of the opening: the box moves right by the door's width.
      {"top wall, hinged at the end, swings 0", 0, 1, 0, 24, 12, 24, 4, 18, 14},
  };
  for (const Case& c : cases) {
    PlanSection door = section(104, c.quadrant, 4, 1, 2);
    door.hinged = c.hinged;
    door.swings = c.swings;
    // Doors on both side walls so the fit gives a 2 ft margin on each side.
    PlanSection other = section(104, c.quadrant == 2 ? 1 : 3, 0, 1, 2);
    other.hinged = 7;  // no such hinge: nothing drawn, only the extent counts
    RasterPlanCanvas canvas(60, 60);
    DrawRoomPlanSections({room(10, 10), door, other}, -1, canvas, 0, 0, 57, 57, 600, 600, 1, false, true, false);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canvas.pixel(c.leafX, c.leafY), colors::Black);
    EXPECT_EQ(canvas.pixel(c.awayX, c.awayY), colors::White);
    // The arc lies on the circle of radius 8 about the hinge; sample its pixels near 45 degrees.
    bool onArc = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) onArc |= canvas.pixel(c.arcX + dx, c.arcY + dy) == colors::Black;
    EXPECT_TRUE(onArc);
  }
}

// A fixture is hatched with a diagonal cross in the pen colour, the pattern laid from
// the image origin; one whose length converts to no pixel still shows one pixel wide.
TEST(RoomPlanPixels, FixtureHatchAndZeroLength) {
  // 20 x 10 ft at 12 px/ft; fixture 2 ft from the top wall, 5 ft along, 6 ft long, 3 ft deep.
  PlanSection fixture = section(106, 0, 5, 3, 0, 6, 2);
  RasterPlanCanvas c(250, 130);
  DrawRoomPlanSections({room(20, 10), fixture}, -1, c, 0, 0, 241, 121, 600, 600, 1, false, true, true);
  const Color maroon = qx::report::rgb(0x80, 0, 0);
  // Rectangle (60, 24)-(132, 60), widened: outline on x 60 and 132, y 24 and 60.
  EXPECT_EQ(c.pixel(60, 40), maroon);
  EXPECT_EQ(c.pixel(132, 40), maroon);
  EXPECT_EQ(c.pixel(100, 24), maroon);
  EXPECT_EQ(c.pixel(100, 60), maroon);
  EXPECT_EQ(c.pixel(133, 40), colors::White);
  for (int y = 25; y < 60; ++y)
    for (int x = 61; x < 132; ++x) {
      const bool hatch = x % 8 == y % 8 || x % 8 == 7 - y % 8;
      ASSERT_EQ(c.pixel(x, y), hatch ? maroon : colors::White) << x << "," << y;
    }

  // Zero length on the top wall: one pixel wide, two with the widened right edge.
  fixture.m3 = 0.01;
  RasterPlanCanvas thin(250, 130);
  DrawRoomPlanSections({room(20, 10), fixture}, -1, thin, 0, 0, 241, 121, 600, 600, 1, false, true, false);
  for (int y = 24; y <= 60; ++y) {
    EXPECT_EQ(thin.pixel(60, y), colors::Black) << y;
    EXPECT_EQ(thin.pixel(61, y), colors::Black) << y;
  }
  EXPECT_EQ(thin.pixel(62, 40), colors::White);
}

// Colours by type, the highlighted section red (never the main room), and without
// colours everything black.
TEST(RoomPlanPixels, ColoursAndHighlight) {
  PlanSection window = section(103, 0, 1, 1, 2);
  window.sequence = 5;
  PlanSection main = room(4, 3);
  main.sequence = 5;
  EXPECT_EQ(draw({main, window}, 9, 8, true, true, 5)[0], "..rrrrr..");
  EXPECT_EQ(draw({main, window}, 9, 8, true, true, 5)[7], "#########");
  EXPECT_EQ(draw({main, window}, 9, 8, true, true, 4)[0], "..?????..");
  EXPECT_EQ(draw({main, window}, 9, 8, true, false, 5)[0], "..#####..");
}

// A level-3 section lies on a wall of the last level-2 section: an alcove on the left
// wall of an extension on the top wall starts at the extension's far (top) edge.
TEST(RoomPlanPixels, LevelThreeOnItsParent) {
  PlanSection ext = section(101, 0, 1, 2, 2);  // 2 ft deep, 2 ft along, 1 ft from the left
  ext.level = 2;
  PlanSection alcove = section(102, 1, 0, 1, 1);  // 1 ft deep, 1 ft along, no opening
  alcove.level = 3;
  alcove.doorType = 9;
  // Margin u = 1 ft (the level-3 alcove), extent above = 2 ft: the room starts at (1, 3)
  // ft; the extension spans x 2..4, y 1..3 ft; the alcove x 1..2, y 1..2 ft.  2 px/ft.
  RasterPlanCanvas c(13, 17);
  DrawRoomPlanSections({room(4, 3), ext, alcove}, -1, c, 0, 0, 13, 17, 600, 600, 1, false, true, false);
  const std::vector<std::pair<int, int>> outline = {{2, 2}, {3, 2}, {4, 2}, {2, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}};
  for (auto [x, y] : outline) EXPECT_EQ(c.pixel(x, y), colors::Black) << x << "," << y;
  EXPECT_EQ(c.pixel(3, 3), colors::White);
  EXPECT_EQ(c.pixel(1, 2), colors::White);
  // Before any level-2 section a level-3 one lies on the main room.
  RasterPlanCanvas alone(13, 17);
  DrawRoomPlanSections({room(4, 3), alcove}, -1, alone, 0, 0, 13, 17, 600, 600, 1, false, true, false);
  EXPECT_EQ(alone.pixel(0, 2), colors::Black);  // room at (1, 1) ft: alcove x 0..1 ft, y 1..2 ft
}

// Alcove openings: sliding panels overlap on both sides of the wall line; folding doors
// are two wedges into the room with the wall cleared between them.
TEST(RoomPlanPixels, AlcoveOpenings) {
  // 20 x 10 ft room, 12 px/ft box; alcove on the bottom wall, 4 ft along, 2 ft deep,
  // 6 ft long, 4 ft opening (p = 1 ft).
  auto plan = [](int doorType) {
    PlanSection alcove = section(102, 3, 4, 2, 6, 0, 4);
    alcove.doorType = doorType;
    auto c = std::make_unique<RasterPlanCanvas>(250, 160);
    DrawRoomPlanSections({room(20, 10), alcove}, -1, *c, 0, 0, 241, 145, 600, 600, 1, false, true, false);
    return c;
  };
  // Wall at y 120; opening from x 60 to 108.  Sliding: panel 1 x 60..88.8 below the
  // wall (y 120..126), panel 2 x 79..108 above it (y 114..120).
  auto sliding = plan(1);
  EXPECT_EQ(sliding->pixel(60, 123), colors::Black);
  EXPECT_EQ(sliding->pixel(88, 123), colors::Black);
  EXPECT_EQ(sliding->pixel(108, 117), colors::Black);
  EXPECT_EQ(sliding->pixel(79, 117), colors::Black);
  EXPECT_EQ(sliding->pixel(70, 117), colors::White);
  // Folding: the wall between the opening's ends is cleared, the wedges reach 1 ft
  // (12 px) into the room.
  auto folding = plan(2);
  EXPECT_EQ(folding->pixel(84, 120), colors::White);
  bool tip = false;
  for (int x = 60; x < 108; ++x) tip |= folding->pixel(x, 109) == colors::Black;
  EXPECT_TRUE(tip);
  EXPECT_EQ(folding->pixel(84, 100), colors::White);
  // Hinged door in the alcove: its leaf into the room (swings 1, bottom wall).
  auto hinged = [&] {
    PlanSection alcove = section(102, 3, 4, 2, 6, 0, 4);
    alcove.doorType = 0;
    alcove.swings = 1;
    RasterPlanCanvas c(250, 160);
    DrawRoomPlanSections({room(20, 10), alcove}, -1, c, 0, 0, 241, 145, 600, 600, 1, false, true, false);
    return c.pixel(60, 100) == colors::Black && c.pixel(60, 140) == colors::White;
  }();
  EXPECT_TRUE(hinged);
}

// Measures from a damaged table: no crash, no endless loop, nothing outside the image.
TEST(RoomPlanPixels, ForgedMeasuresStayBounded) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<PlanSection>> plans = {
      {room(1e300, 1e300), section(101, 2, -1e300, 1e300, 1e300)},
      {room(1e-300, 1e-300), section(106, 0, 0, 1e200, 0, 1e200, 0)},
      {room(nan, 3), section(104, 1, inf, 1, inf)},
      {room(4, 3), section(104, 9, 1, 1, 2), section(102, -3, 1, 1, 1, 0, 1)},
      {room(-4, 3)},
      {},
  };
  const auto start = std::chrono::steady_clock::now();
  for (const auto& p : plans) {
    RasterPlanCanvas c(50, 50);
    DrawRoomPlanSections(p, -1, c, 0, 0, 50, 50, 600, 600, 1, true, true, true);
    DrawRoomPlanSections(p, -1, c, 0, 0, 50, 50, 0, -5, 1, true, true, true);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The report canvas: the same pixel geometry lands at pixel / resolution + offset
// inches, rectangles without their right and bottom pixel, lines a pixel short.
TEST(RoomPlanReport, PixelsBecomeInchesAtTheOffset) {
  qx::report::PageList pages;
  qx::report::Canvas report(pages);
  report.beginJob();
  const qx::report::Pen before = report.pen();
  {
    ReportPlanCanvas c(report, 600, 600, 5.0, 2.0);
    DrawRoomPlanSections({room(4, 3), section(103, 0, 1, 1, 2)}, -1, c, 0, 0, 9, 8, 600, 600, 1, false, true,
                         false);
  }
  EXPECT_EQ(report.pen(), before);
  report.endJob();
  ASSERT_EQ(pages.pageCount(), 1u);
  const auto& ops = pages.page(0).ops;
  std::vector<qx::report::Op> lines, rects;
  for (const auto& op : ops) {
    if (op.kind == qx::report::OpKind::Line) lines.push_back(op);
    if (op.kind == qx::report::OpKind::Rect) rects.push_back(op);
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_DOUBLE_EQ(lines[0].x1, 5.0);
  EXPECT_DOUBLE_EQ(lines[0].y1, 2.0 + 1 / 600.0);
  EXPECT_DOUBLE_EQ(lines[0].x2, 5.0 + 7 / 600.0);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_DOUBLE_EQ(rects[0].x1, 5.0 + 2 / 600.0);
  EXPECT_DOUBLE_EQ(rects[0].y1, 2.0);
  EXPECT_DOUBLE_EQ(rects[0].x2, 5.0 + 6 / 600.0);
  EXPECT_DOUBLE_EQ(rects[0].y2, 2.0 + 2 / 600.0);
}

}  // namespace
