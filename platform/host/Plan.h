// What both toolkits build from a window definition, worked out once: where each control lies, the order in
// which controls are made and stacked, the keyboard's Tab order, each link's target, and the menus. Qt and
// Win32 only make the native pieces the plan names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/WindowDef.h"

namespace mj::platform::host {

// The design's outer sizes include a frame of 3 pixels at the sides and the bottom and a 26-pixel title bar; the
// client area is what remains. The system's own frame is drawn outside it.
inline constexpr int kDesignFrameWidth = 6;
inline constexpr int kDesignFrameHeight = 29;
// Text that does not fit its control is shown in a smaller face, a pixel at a time, down to this size (at 96 DPI).
inline constexpr int kSmallestPixels = 8;

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct ControlPlan {
    const ControlDef* def = nullptr;
    std::size_t parent = kNone;  // the control it lies in (its place is relative to that one), or none
    Place onWindow;              // its place relative to the window's client area
};

struct MenuPlan {
    const MenuItemDef* menu = nullptr;        // the top-level entry (shown in a menu bar unless hidden)
    std::vector<const MenuItemDef*> entries;  // its shown entries, in order
};

struct Plan {
    std::vector<ControlPlan> controls;  // in the definition's order: the first listed lies on top
    std::vector<std::size_t> creation;  // a parent before what lies in it; otherwise the last listed first
    std::vector<std::size_t> stacking;  // from the bottom up: raising in this order leaves the first on top
    std::vector<std::size_t> tabOrder;  // the keyboard stops, from the last listed to the first
    // Where the keyboard is when the window opens: its first shown text box one can type into, so that typing
    // goes there at once (and Space never starts a button's work by surprise); none without one.
    std::size_t firstFocus = kNone;
    std::vector<MenuPlan> menus;
};

Plan MakePlan(const WindowDef& def);

// A keyboard stop: what the definition marks, and every link, so that a keyboard reaches each address.
bool KeyboardStop(const ControlDef& c);

// Where Tab (or Shift+Tab) goes from the stop at `at` (kNone: from none of them) among `count` stops.
std::size_t NextStop(std::size_t at, std::size_t count, bool backwards);

// A link opens its web address, or "mailto:" and its e-mail address; empty when it has neither.
std::string LinkTarget(const ControlDef& c);
// What a link shows: its caption, or its address when the caption is empty.
std::string LinkCaption(const ControlDef& c);
// The address a link's tooltip shows when its caption is cut.
std::string LinkTipText(const std::string& target);

// A link's colours, unless a skin gives its own.
inline constexpr Rgb kLinkColour{0, 0, 255};
inline constexpr Rgb kLinkVisitedColour{128, 0, 0};
inline constexpr Rgb kLinkHoverColour{49, 106, 197};

// The tray tooltip holds this many bytes of code page 936.
inline constexpr std::size_t kTooltipBytes = 62;

}  // namespace mj::platform::host
