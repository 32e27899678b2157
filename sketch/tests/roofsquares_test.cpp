#include <gtest/gtest.h>

#include "qx/sketch/roofsquares.h"

namespace qx::sketch {
namespace {

TEST(RoundRoofSquares, RoundingTable) {
  const struct {
    double area, waste;
    const char* step;
    const char* mode;
    double squares;
  } cases[] = {
      // g = 11.5
      {1000, 15, "0", "0", 11.50}, {1000, 15, "0", "1", 11.75}, {1000, 15, "1", "0", 11.33},
      {1000, 15, "1", "1", 11.66}, {1000, 15, "2", "0", 11.50}, {1000, 15, "2", "1", 12.00},
      {1000, 15, "3", "0", 11},    {1000, 15, "3", "1", 12},    {1000, 15, "0", "2", 11.5},
      // g = 11.7, the fraction just under 70: three thirds up become a whole square
      {1170, 0, "1", "0", 11.66}, {1170, 0, "1", "1", 12},
      // up adds a step also on a step
      {1000, 0, "0", "1", 10.25}, {1000, 0, "3", "1", 11},
      // unknown step or mode: unrounded
      {1000, 15, "7", "0", 11.5}, {1000, 15, "3", "", 11.5}, {1000, 15, " 3", "0", 11.5},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(RoundRoofSquares(c.step, c.mode, c.area, c.waste), c.squares, 1e-9)
        << c.area << " " << c.waste << " step " << c.step << " mode " << c.mode;
}

}  // namespace
}  // namespace qx::sketch
