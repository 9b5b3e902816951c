#pragma once
// The one shape of a rectangle of the desktop: its top-left corner and its
// size. The display gives monitors and work areas, and takes window
// positions and sizes, in whole pixels (Rect); the popover's placement
// computes with the tray's fractional pointer and with halves, and so in
// doubles, converting the monitors once as it lists them.

namespace base {

template <class T>
struct BasicRect {
    T x{};
    T y{};
    T width{};
    T height{};
    bool operator==(const BasicRect&) const = default;
};

// In the caller's whole pixels: the shell's logical ones, or the X
// server's own for the screenshot source.
using Rect = BasicRect<int>;

}  // namespace base
