// Every name that code uses for a control or a menu entry, and every key a window's handlers are found by,
// names something of that window's definition: a misspelt name would otherwise do nothing at all.
#include <gtest/gtest.h>

#include <string>

#include "forms/Definitions.h"
#include "forms/Names.h"
#include "search/Search.h"
#include "ui/MainWindow.h"

namespace mj::test {
namespace {

const platform::WindowDef* DefinitionOf(const std::string& window) {
    for (const platform::WindowDef* def : forms::AllWindows())
        if (def->name == window) return def;
    return nullptr;
}

bool HasMenuEntry(const platform::WindowDef& def, const std::string& caption) {
    for (const auto& m : def.menu)
        if (m.caption == caption) return true;
    return false;
}

TEST(Names, EveryConstantNamesAControlOrMenuEntryOfItsWindow) {
    for (const forms::ControlName& c : forms::AllControlNames()) {
        const platform::WindowDef* def = DefinitionOf(c.window);
        ASSERT_NE(def, nullptr) << c.window;
        EXPECT_NE(def->Find(c.name), nullptr) << c.window << " has no control " << c.name;
        // Scripts name a control by its constant: one constant per name and control in each window.
        for (const forms::ControlName& other : forms::AllControlNames())
            if (&other != &c && std::string(other.window) == c.window) {
                EXPECT_TRUE(std::string(other.code) != c.code && std::string(other.name) != c.name)
                    << c.window << ": " << c.code << " and " << other.code;
            }
    }
    for (const forms::MenuEntryName& m : forms::AllMenuEntryNames()) {
        const platform::WindowDef* def = DefinitionOf(m.window);
        ASSERT_NE(def, nullptr) << m.window;
        EXPECT_TRUE(HasMenuEntry(*def, m.caption)) << m.window << " has no menu entry " << m.caption;
    }
}

TEST(Names, EveryHandlerKeyNamesAControlOrMenuEntryOfItsWindow) {
    const auto check = [](const std::string& window, const platform::WindowHandlers& h) {
        const platform::WindowDef* def = DefinitionOf(window);
        ASSERT_NE(def, nullptr) << window;
        for (const auto& [key, fn] : h.clicked) EXPECT_NE(def->Find(key), nullptr) << window << ": clicked " << key;
        for (const auto& [key, fn] : h.ticks) EXPECT_NE(def->Find(key), nullptr) << window << ": tick " << key;
        for (const auto& [key, fn] : h.menuSelected) EXPECT_TRUE(HasMenuEntry(*def, key)) << window << ": menu " << key;
    };
    check(forms::kMain, ui::MainWindowHandlers());
    for (const char* window : {forms::kVideoWindow, forms::kMovieWindow, forms::kNetDiskWindow}) {
        const platform::WindowHandlers h = search::SearchWindowHandlers(window);
        EXPECT_FALSE(h.clicked.empty()) << window;
        check(window, h);
    }
    // The search targets' boxes too: the box typed into and the filter beside it.
    for (const search::SearchTarget& t : search::Targets()) {
        const platform::WindowDef* def = DefinitionOf(t.window);
        ASSERT_NE(def, nullptr) << t.window;
        EXPECT_NE(def->Find(t.typedBox), nullptr) << t.window << " " << t.typedBox;
        if (t.filterBox) {
            EXPECT_NE(def->Find(t.filterBox), nullptr) << t.window << " " << t.filterBox;
        }
    }
}

}  // namespace
}  // namespace mj::test
