// Shorthands for writing definitions as tables.
#pragma once

#include <string>

#include "platform/WindowDef.h"

namespace mj::forms::def {

using platform::Align;
using platform::ControlDef;
using platform::ControlKind;
using platform::Rgb;

// Every builder below starts from this one. It fills kind, name, parent, place, tab stop and text,
// and leaves every other ControlDef field at its default.
inline ControlDef Control(ControlKind kind, std::string name, std::string parent, platform::Place place, bool tabStop,
                          std::string text = {}) {
    ControlDef c;
    c.kind = kind;
    c.name = std::move(name);
    c.parent = std::move(parent);
    c.place = place;
    c.tabStop = tabStop;
    c.text = std::move(text);
    return c;
}

inline ControlDef Button(std::string name, std::string parent, platform::Place place, std::string text) {
    return Control(ControlKind::Button, std::move(name), std::move(parent), place, true, std::move(text));
}

// Labels are built without a tab stop. Colour, alignment and wrapping are applied after Control,
// and they are the only label fields it adds.
inline ControlDef Label(std::string name, std::string parent, platform::Place place, std::string text,
                        std::optional<Rgb> colour = {}, Align align = Align::Left, bool wrap = false) {
    ControlDef c = Control(ControlKind::Label, std::move(name), std::move(parent), place, false, std::move(text));
    c.textColour = colour;
    c.align = align;
    c.wordWrap = wrap;
    return c;
}

// Built as a Label with the colour required and left alignment, and then only the kind is changed.
// So it keeps every label field, and wrap still works on it.
inline ControlDef Transparent(std::string name, std::string parent, platform::Place place, std::string text, Rgb colour,
                              bool wrap = false) {
    ControlDef c = Label(std::move(name), std::move(parent), place, std::move(text), colour, Align::Left, wrap);
    c.kind = ControlKind::TransparentLabel;
    return c;
}

// Groups and edits take no parent argument. They are always built with an empty parent, that is,
// directly in their window; edits get the tab stop and groups do not.
inline ControlDef Group(std::string name, platform::Place place, std::string text = {},
                        std::optional<Rgb> colour = {}) {
    ControlDef c = Control(ControlKind::GroupBox, std::move(name), {}, place, false, std::move(text));
    c.textColour = colour;
    return c;
}

inline ControlDef Edit(std::string name, platform::Place place, std::string text = {}) {
    return Control(ControlKind::Edit, std::move(name), {}, place, true, std::move(text));
}

// A timer has no place or text and is marked not shown. The Win32 benchmark peer skips timers when
// it creates controls.
inline ControlDef Timer(std::string name) {
    ControlDef c = Control(ControlKind::Timer, std::move(name), {}, {}, false);
    c.shown = false;
    return c;
}

// The caption goes to text and the address to webAddress. Setting webLink to true separates it
// from the About window's mail link, a hyperlink built with webLink false and an emailAddress
// instead.
inline ControlDef WebLink(std::string name, std::string parent, platform::Place place, std::string caption,
                          std::string address) {
    ControlDef c =
        Control(ControlKind::Hyperlink, std::move(name), std::move(parent), place, false, std::move(caption));
    c.webLink = true;
    c.webAddress = std::move(address);
    return c;
}

// Set on the heading labels of the video and net-disk search windows; the other windows keep their
// default font.
inline const platform::FontDef kHeadingFont{"微软雅黑", 19, true};

}  // namespace mj::forms::def
