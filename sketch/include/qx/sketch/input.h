#pragma once
// Mouse buttons, modifier state, key codes and cursors as the sketch component sees
// them.  Keys are the virtual key codes the keyboard sketching works with; the window
// maps its toolkit's key events onto them.
#include <cstdint>

namespace qx::sketch {

enum class MouseButton { Left, Right, Middle };

// Modifier keys and the mouse buttons held during an event.
struct ShiftState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool left = false;
  bool right = false;
  bool middle = false;
  bool operator==(const ShiftState&) const = default;
};

// The cursors the component shows over the drawing.
enum class SketchCursor { Arrow, Crosshair, Crosshair2 };

// Virtual key codes.
namespace vk {
inline constexpr std::uint16_t Back = 8;
inline constexpr std::uint16_t Tab = 9;
inline constexpr std::uint16_t Return = 13;
inline constexpr std::uint16_t Escape = 27;
inline constexpr std::uint16_t Space = 32;
inline constexpr std::uint16_t Prior = 33;
inline constexpr std::uint16_t Next = 34;
inline constexpr std::uint16_t End = 35;
inline constexpr std::uint16_t Home = 36;
inline constexpr std::uint16_t Left = 37;
inline constexpr std::uint16_t Up = 38;
inline constexpr std::uint16_t Right = 39;
inline constexpr std::uint16_t Down = 40;
inline constexpr std::uint16_t Delete = 46;
inline constexpr std::uint16_t Key0 = 48;  // '0' to '9' are 48 to 57
inline constexpr std::uint16_t KeyA = 65;  // 'A' to 'Z' are 65 to 90
inline constexpr std::uint16_t Numpad0 = 96;  // numeric pad 0 to 9 are 96 to 105
inline constexpr std::uint16_t Decimal = 110;
inline constexpr std::uint16_t F1 = 112;
inline constexpr std::uint16_t Period = 190;
inline constexpr std::uint16_t Quote = 222;
}  // namespace vk

}  // namespace qx::sketch
