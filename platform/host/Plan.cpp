/*
 * Turns a window definition into a Plan, one pass per concern. Parent names become indices, and
 * each control's place is summed along its parent chain. Creation puts parents first, while
 * stacking and Tab order run from the last listed control to the first. Menu entries gather under
 * the top-level item before them. Each ControlPlan's def points into the given definition, which
 * must outlive the plan. The link helpers work on a single ControlDef and do not use the plan.
 */
#include "platform/host/Plan.h"

#include <functional>
#include <map>

namespace mj::platform::host {

Plan MakePlan(const WindowDef& def) {
    Plan plan;
    const std::size_t n = def.controls.size();
    std::map<std::string, std::size_t> byName;
    // emplace keeps the first control of a repeated name, so a parent name shared by two controls
    // resolves to the earlier one.
    for (std::size_t i = 0; i < n; ++i) byName.emplace(def.controls[i].name, i);
    plan.controls.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        plan.controls[i].def = &def.controls[i];
        const std::string& parent = def.controls[i].parent;
        // An empty, unknown or self-naming parent leaves the control at kNone, placed directly on
        // the client area.
        if (auto it = parent.empty() ? byName.end() : byName.find(parent); it != byName.end() && it->second != i)
            plan.controls[i].parent = it->second;
    }
    // Places add up along the parents; a chain that comes back on itself stops where it started.
    std::vector<bool> placed(n, false), placing(n, false);
    // The parent is placed first so its window place is known before the child adds to it.
    // Example: A at (10,5) holding B at (2,3) gives B (12,8). In a loop where B lies in C and C
    // lies in B, placing B marks B, so C keeps its own place and B adds C's.
    std::function<void(std::size_t)> place = [&](std::size_t i) {
        if (placed[i]) return;
        Place p = def.controls[i].place;
        if (const std::size_t up = plan.controls[i].parent; up != kNone && !placing[up]) {
            placing[i] = true;
            place(up);
            p.left += plan.controls[up].onWindow.left;
            p.top += plan.controls[up].onWindow.top;
            placing[i] = false;
        }
        plan.controls[i].onWindow = p;
        placed[i] = true;
    };
    for (std::size_t i = 0; i < n; ++i) place(i);

    std::vector<bool> made(n, false), making(n, false);
    // Same parent-first walk, for creation order; making breaks a loop, so a control in a looped
    // chain may come before its parent.
    std::function<void(std::size_t)> make = [&](std::size_t i) {
        if (made[i] || making[i]) return;
        making[i] = true;
        if (const std::size_t up = plan.controls[i].parent; up != kNone) make(up);
        making[i] = false;
        made[i] = true;
        plan.creation.push_back(i);
    };
    // Walking from the last index puts unrelated controls last listed first, each parent pulled in
    // ahead of its children.
    for (std::size_t i = n; i-- > 0;) make(i);
    // Pushing n-1 down to 0 means raising in this order leaves index 0, the first listed, on top;
    // tabOrder follows the same reverse order.
    for (std::size_t i = n; i-- > 0;) {
        plan.stacking.push_back(i);
        if (KeyboardStop(def.controls[i])) plan.tabOrder.push_back(i);
    }

    // The first listed single-line, writable, shown Edit with a tab stop wins; the loop ends as
    // soon as it is set.
    for (std::size_t i = 0; i < n && plan.firstFocus == kNone; ++i) {
        const ControlDef& c = def.controls[i];
        if (c.kind == ControlKind::Edit && !c.multiLine && !c.readOnly && c.shown && c.tabStop) plan.firstFocus = i;
    }

    // Any item above level 0 goes under the latest top-level item. Items before any top-level
    // item, and hidden ones, are dropped, but a hidden top-level item still gets its MenuPlan.
    for (const MenuItemDef& item : def.menu) {
        if (item.level == 0) {
            plan.menus.push_back({&item, {}});
            continue;
        }
        if (!plan.menus.empty() && !item.hidden) plan.menus.back().entries.push_back(&item);
    }
    return plan;
}

bool KeyboardStop(const ControlDef& c) {
    return c.tabStop || c.kind == ControlKind::Hyperlink;
}

// Wraps at both ends: with 3 stops, forward from 2 gives 0 and backward from 0 gives 2. Any
// out-of-range at, kNone included, starts at the first or the last stop.
std::size_t NextStop(std::size_t at, std::size_t count, bool backwards) {
    if (count == 0) return kNone;
    if (at >= count) return backwards ? count - 1 : 0;
    return backwards ? (at + count - 1) % count : (at + 1) % count;
}

std::string LinkTarget(const ControlDef& c) {
    if (c.webLink) return c.webAddress;
    return c.emailAddress.empty() ? std::string() : "mailto:" + c.emailAddress;
}

std::string LinkCaption(const ControlDef& c) {
    if (!c.text.empty()) return c.text;
    return c.webLink ? c.webAddress : c.emailAddress;
}

// Drops the 7-character "mailto:" prefix only when it starts the target; web addresses come back
// unchanged.
std::string LinkTipText(const std::string& target) {
    return target.rfind("mailto:", 0) == 0 ? target.substr(7) : target;
}

}  // namespace mj::platform::host
