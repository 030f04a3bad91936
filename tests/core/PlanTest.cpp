// The build plan both toolkits realise: places, orders, links and menus, worked out from a definition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/Definitions.h"
#include "forms/Names.h"
#include "platform/host/Plan.h"

namespace mj::test {
namespace {

using platform::ControlDef;
using platform::ControlKind;
using platform::host::kNone;
using platform::host::MakePlan;
using platform::host::Plan;

std::size_t IndexOf(const Plan& plan, const std::string& name) {
    for (std::size_t i = 0; i < plan.controls.size(); ++i)
        if (plan.controls[i].def->name == name) return i;
    return kNone;
}

std::vector<std::string> Names(const Plan& plan, const std::vector<std::size_t>& order) {
    std::vector<std::string> names;
    for (const std::size_t i : order) names.push_back(plan.controls[i].def->name);
    return names;
}

TEST(Plan, MainWindowsPlacesOrdersAndMenu) {
    const Plan plan = MakePlan(forms::MainWindow());
    // A control inside the group box lies at the box's corner plus its own place.
    const auto& guide = plan.controls[IndexOf(plan, forms::main::kGuideButton)];
    EXPECT_EQ(guide.parent, IndexOf(plan, forms::main::kHintGroup));
    EXPECT_EQ(guide.onWindow.left, 8 + 240);
    EXPECT_EQ(guide.onWindow.top, 96 + 32);
    EXPECT_EQ(plan.controls[IndexOf(plan, forms::main::kUpdateButton)].onWindow.left, 8);

    // Made: every control once, the group box before what lies in it.
    ASSERT_EQ(plan.creation.size(), plan.controls.size());
    std::vector<std::size_t> madeAt(plan.controls.size(), kNone);
    for (std::size_t k = 0; k < plan.creation.size(); ++k) madeAt[plan.creation[k]] = k;
    for (std::size_t i = 0; i < plan.controls.size(); ++i) {
        ASSERT_NE(madeAt[i], kNone) << plan.controls[i].def->name;
        if (plan.controls[i].parent != kNone) {
            EXPECT_LT(madeAt[plan.controls[i].parent], madeAt[i]);
        }
    }
    // Raised from the last listed up, so the first listed ends on top.
    EXPECT_EQ(plan.stacking.front(), plan.controls.size() - 1);
    EXPECT_EQ(plan.stacking.back(), 0u);

    // Tab: the keyboard stops from the last listed to the first, the link among them.
    const std::vector<std::string> tab = Names(plan, plan.tabOrder);
    using namespace forms::main;
    const std::vector<std::string> want = {kUpdateButton, kSpeedList,          kVersionBox,          kExitButton,
                                           kSearchBox,    kPortalSearchButton, kPlayerButton,        kFalseAlarmButton,
                                           kAboutButton,  kMovieSearchButton,  kNetDiskSearchButton, kWebTvButton,
                                           kPortalLink,   kGuideButton,        kVideoSearchButton};
    EXPECT_EQ(tab, want);
    EXPECT_EQ(plan.firstFocus, IndexOf(plan, forms::main::kSearchBox));

    ASSERT_EQ(plan.menus.size(), 1u);
    EXPECT_EQ(plan.menus[0].menu->caption, std::string(forms::main::kTrayMenu));
    EXPECT_TRUE(plan.menus[0].menu->hidden);
    std::vector<std::string> entries;
    for (const auto* e : plan.menus[0].entries) entries.push_back(e->caption);
    EXPECT_EQ(entries, (std::vector<std::string>{"显示", "关于", "退出"}));
}

TEST(Plan, ParentsThatAreMissingOrGoRoundDoNotLoop) {
    platform::WindowDef def;
    const auto control = [](std::string name, std::string parent, int left) {
        ControlDef c;
        c.kind = ControlKind::GroupBox;
        c.name = std::move(name);
        c.parent = std::move(parent);
        c.place = {left, 1, 10, 10};
        return c;
    };
    def.controls = {control("a", "b", 1), control("b", "a", 2), control("c", "nowhere", 3), control("d", "d", 4)};
    const Plan plan = MakePlan(def);
    ASSERT_EQ(plan.creation.size(), 4u);
    EXPECT_EQ(plan.controls[2].parent, kNone) << "a parent that does not exist is the window";
    EXPECT_EQ(plan.controls[3].parent, kNone) << "a control is not its own parent";
    EXPECT_EQ(plan.controls[2].onWindow.left, 3);
    EXPECT_LE(plan.controls[0].onWindow.left, 1 + 2);
}

TEST(Plan, TabWrapsBothWays) {
    using platform::host::NextStop;
    const struct {
        std::size_t at, count;
        bool backwards;
        std::size_t want;
    } rows[] = {{kNone, 3, false, 0}, {kNone, 3, true, 2}, {0, 3, false, 1}, {2, 3, false, 0},
                {0, 3, true, 2},      {1, 3, true, 0},     {0, 1, false, 0}, {kNone, 0, false, kNone}};
    for (const auto& r : rows)
        EXPECT_EQ(NextStop(r.at, r.count, r.backwards), r.want) << r.at << " of " << r.count << " " << r.backwards;
}

TEST(Plan, LinksOpenTheirAddress) {
    using platform::host::LinkCaption;
    using platform::host::LinkTarget;
    using platform::host::LinkTipText;
    ControlDef web;
    web.kind = ControlKind::Hyperlink;
    web.webAddress = "http://www.mijutong.example";
    EXPECT_EQ(LinkTarget(web), "http://www.mijutong.example");
    EXPECT_EQ(LinkCaption(web), "http://www.mijutong.example") << "an empty caption shows the address";
    web.text = "主站";
    EXPECT_EQ(LinkCaption(web), "主站");
    ControlDef mail = web;
    mail.text.clear();
    mail.webLink = false;
    mail.emailAddress = "kf@mijutong.example";
    EXPECT_EQ(LinkTarget(mail), "mailto:kf@mijutong.example");
    EXPECT_EQ(LinkCaption(mail), "kf@mijutong.example");
    EXPECT_EQ(LinkTipText(LinkTarget(mail)), "kf@mijutong.example");
    mail.emailAddress.clear();
    EXPECT_EQ(LinkTarget(mail), "") << "no address, nothing to open";
}

}  // namespace
}  // namespace mj::test
