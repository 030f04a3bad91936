// The one modal model both toolkits use: who is disabled while modal windows are open, and what each window
// gets back, whatever order they close in. Windows here are numbers with an enabled flag.
#include <gtest/gtest.h>

#include <map>

#include "platform/host/ModalStack.h"

namespace mj::test {
namespace {

struct Desk {
    std::map<int, bool> enabled{{1, true}, {2, true}, {3, true}, {4, false}};
    platform::host::ModalStack<int> modals{{
        [this](int w) { return enabled.at(w); },
        [this](int w, bool e) { enabled.at(w) = e; },
        [](int) { return true; },
    }};
};

TEST(ModalStack, NestedWindowsGiveEachWindowItsOwnStateBack) {
    Desk d;
    d.modals.Open(2, {1, 4});        // 2 over the main window 1 and the already disabled 4
    d.modals.Open(3, {1, 2, 4, 2});  // 3 over all of them; the list repeats 2 (open and on the stack)
    EXPECT_EQ(d.modals.Innermost(), 3);
    EXPECT_FALSE(d.enabled[1]);
    EXPECT_FALSE(d.enabled[2]);
    d.modals.Close(3);
    EXPECT_TRUE(d.enabled[2]) << "the modal window under it takes input again";
    EXPECT_FALSE(d.enabled[1]) << "the main window waits for the last one";
    d.modals.Close(2);
    EXPECT_TRUE(d.enabled[1]);
    EXPECT_FALSE(d.enabled[4]) << "a window disabled before stays so";
    EXPECT_EQ(d.modals.Innermost(), 0);
}

TEST(ModalStack, OutOfOrderClosesAndGoneWindows) {
    Desk d;
    d.modals.Open(2, {1});
    d.modals.Open(3, {1, 2});
    d.modals.GiveBack(2);  // the outer one goes first (given back before it is destroyed, as a dialog does)
    d.modals.Forget(2);
    EXPECT_FALSE(d.enabled[1]) << "3 still holds the main window";
    EXPECT_EQ(d.modals.Innermost(), 3);
    d.modals.Close(3);
    EXPECT_TRUE(d.enabled[1]);
    EXPECT_TRUE(d.modals.Windows().empty());

    // A window that went while disabled is never touched again.
    d.modals.Open(2, {1, 3});
    d.modals.Forget(3);
    d.enabled.erase(3);  // touching it now would throw
    d.modals.Close(2);
    EXPECT_TRUE(d.enabled[1]);
}

}  // namespace
}  // namespace mj::test
