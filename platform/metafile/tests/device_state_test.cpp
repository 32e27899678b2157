// The device state the metafile players share: world transforms composed in the order
// their mode says, values a device refuses left out, and the states saved and restored
// by relative level.
#include <gtest/gtest.h>

#include <cmath>

#include "qx/metafile/device_state.h"

namespace qx::metafile {
namespace {

Record record(std::uint32_t type, Payload data = NoData{}) {
  Record r;
  r.type = type;
  r.data = std::move(data);
  return r;
}

std::pair<double, double> apply(const Affine& a, double x, double y) {
  return {x * a.m11 + y * a.m21 + a.dx, x * a.m12 + y * a.m22 + a.dy};
}

// The world moves x by 10; the record scales by 2 (or is not finite).  Where (1, 0) lands.
TEST(DeviceState, WorldTransformsComposeInTheOrderOfTheirMode) {
  const XForm scale{2, 0, 0, 2, 0, 0};
  const XForm broken{NAN, 0, 0, 1, 0, 0};
  struct Case {
    const char* name;
    XForm xform;
    std::uint32_t mode;
    double x;
  };
  const Case cases[] = {
      {"identity", scale, 1, 1},
      {"left multiply: the record's first", scale, 2, 12},
      {"right multiply: the world's first", scale, 3, 22},
      {"set", scale, 4, 2},
      {"an unknown mode changes nothing", scale, 5, 11},
      {"a transform that is not finite changes nothing", broken, 2, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceState s;
    ASSERT_TRUE(setDeviceState(s, record(EMR_SETWORLDTRANSFORM, TransformData{{1, 0, 0, 1, 10, 0}, 0})));
    ASSERT_TRUE(setDeviceState(s, record(EMR_MODIFYWORLDTRANSFORM, TransformData{c.xform, c.mode})));
    const auto [x, y] = apply(s.world, 1, 0);
    EXPECT_DOUBLE_EQ(x, c.x);
    EXPECT_DOUBLE_EQ(y, 0);
  }
  // What a device refuses leaves the state; records of other state are not its own.
  DeviceState s;
  EXPECT_TRUE(setDeviceState(s, record(EMR_SETMAPMODE, UIntValue{9})));
  EXPECT_TRUE(setDeviceState(s, record(EMR_SETWINDOWEXTEX, SizeValue{{0, 5}})));
  EXPECT_TRUE(setDeviceState(s, record(EMR_SETTEXTCOLOR, UIntValue{0x020000FF})));
  EXPECT_EQ(s.mapMode, MM_TEXT);
  EXPECT_FALSE(s.windowSet);
  EXPECT_EQ(s.textColor, 0x0000FFu);
  EXPECT_FALSE(setDeviceState(s, record(EMR_SETPOLYFILLMODE, UIntValue{2})));
  EXPECT_FALSE(setDeviceState(s, record(EMR_SAVEDC)));
}

// Three states saved (text colours 1, 2, 3, the current one 4): a restore goes back as
// many as its level says, as far as there are; a level of 0 or more takes none back.
TEST(SavedStates, ARestoreGoesBackByItsRelativeLevel) {
  struct Case {
    std::vector<std::int32_t> levels;
    std::uint32_t color;  // the current state's after the restores
    std::uint32_t next;   // after one more restore of -1 (4: none was left)
  };
  const Case cases[] = {
      {{-1}, 3, 2}, {{-2}, 2, 1}, {{-3}, 1, 1}, {{-9}, 1, 1}, {{0}, 4, 3}, {{1}, 4, 3}, {{-1, -1, -1}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.levels));
    SavedStates<DeviceState> saved;
    DeviceState s;
    for (std::uint32_t color : {1u, 2u, 3u}) {
      s.textColor = color;
      ASSERT_TRUE(saved.play(record(EMR_SAVEDC), s));
    }
    s.textColor = 4;
    for (std::int32_t level : c.levels) ASSERT_TRUE(saved.play(record(EMR_RESTOREDC, IntValue{level}), s));
    EXPECT_EQ(s.textColor, c.color);
    saved.play(record(EMR_RESTOREDC, IntValue{-1}), s);
    EXPECT_EQ(s.textColor, c.next);
  }
  // Saves beyond the most kept keep nothing: the last one kept comes back.
  SavedStates<DeviceState> saved;
  DeviceState s;
  for (std::uint32_t i = 0; i < SavedStates<DeviceState>::kMostSaved + 10; ++i) {
    s.textColor = i;
    saved.play(record(EMR_SAVEDC), s);
  }
  saved.play(record(EMR_RESTOREDC, IntValue{-1}), s);
  EXPECT_EQ(s.textColor, SavedStates<DeviceState>::kMostSaved - 1);
  EXPECT_FALSE(saved.play(record(EMR_SETTEXTCOLOR, UIntValue{0}), s));
}

}  // namespace
}  // namespace qx::metafile
