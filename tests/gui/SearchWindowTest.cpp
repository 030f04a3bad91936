// Every search button, typed into on real widgets, opens its address through the real shell hand-off.
#include <gtest/gtest.h>

#include "forms/Names.h"
#include "search/Search.h"
#include "support/Harness.h"

namespace mj::test {
namespace {

// Any window name other than the video and movie ones falls through to the net-disk button.
forms::ControlName OpenerOf(const std::string& window) {
    if (window == forms::kVideoWindow) return forms::main::kVideoSearchButton;
    if (window == forms::kMovieWindow) return forms::main::kMovieSearchButton;
    return forms::main::kNetDiskSearchButton;
}

// Same fallback as OpenerOf: an unknown window gets the net-disk box.
forms::ControlName SearchBoxOf(const std::string& window) {
    if (window == forms::kVideoWindow) return forms::video::kSearchBox;
    if (window == forms::kMovieWindow) return forms::movie::kSearchBox;
    return forms::netdisk::kSearchBox;
}

TEST(SearchWindows, EveryTargetOpensItsAddressForEachInput) {
    Harness h;
    StartProgram(h.platform);
    // Inputs cover Chinese text, characters with meaning in addresses (&, #, %, +), an empty box
    // and surrounding spaces.
    const QString inputs[] = {"阿凡达", "Tom & Jerry #2 100%+", "", "  blank  "};
    std::vector<std::string> want;
    for (const QString& input : inputs) {
        for (const char* window : {forms::kVideoWindow, forms::kMovieWindow, forms::kNetDiskWindow}) {
            WhenOpen(h.toolkit, window, [&, window] {
                TypeText(h.W(window, SearchBoxOf(window)), input);
                // Only targets belonging to this window are clicked; for each, the expected
                // address is composed from the same input and filter text.
                for (const auto& t : search::Targets()) {
                    if (std::string(t.window) != window) continue;
                    QTest::mouseClick(h.W(window, t.button), Qt::LeftButton);
                    // A target without a filter box composes with an empty filter.
                    const std::string filter = t.filterBox ? h.toolkit.GetText(window, t.filterBox) : "";
                    want.push_back(search::ComposeAddress(t, input.toStdString(), filter));
                }
                EXPECT_EQ(h.toolkit.GetText(window, SearchBoxOf(window)), input.toStdString())
                    << "the box keeps its text";
                h.toolkit.CloseWindow(window);
            });
            // This click returns once the callback has closed the modal window.
            QTest::mouseClick(h.W("MainWindow", OpenerOf(window)), Qt::LeftButton);
        }
        TypeText(h.W(forms::kMainWindow, forms::main::kSearchBox), input);
        QTest::mouseClick(h.W(forms::kMainWindow, forms::main::kPortalSearchButton), Qt::LeftButton);
        // The last target is the one used for the main window's own search button.
        want.push_back(search::ComposeAddress(search::Targets().back(), input.toStdString()));
        // The box is emptied so the next input starts from nothing.
        qobject_cast<QLineEdit*>(h.W(forms::kMainWindow, forms::main::kSearchBox))->clear();
    }
    // 21 addresses per input: 20 from the three windows' targets and one from the main window;
    // four inputs give 84.
    ASSERT_EQ(want.size(), 4u * 21);
    // The recorder runs detached, so lines may arrive out of click order; compare as multisets.
    std::vector<std::string> got = h.Opened(want.size());
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST(SearchWindows, HiddenFilterBoxesAreReachedByTabAndChangeTheSuffix) {
    Harness h;
    StartProgram(h.platform);
    WhenOpen(h.toolkit, "NetDiskSearchWindow", [&] {
        QWidget* box = h.W(forms::kNetDiskWindow, forms::netdisk::kSearchBox);
        QWidget* filter = h.W(forms::kNetDiskWindow, forms::netdisk::kRayfileFilter);
        EXPECT_TRUE(filter->isVisible());
        // Covered: the input box lies above it and holds its whole rectangle.
        const auto& kids = box->parentWidget()->children();
        // A later child is painted above earlier siblings, so the box covers the filter.
        EXPECT_GT(kids.indexOf(box), kids.indexOf(filter));
        EXPECT_TRUE(box->geometry().contains(filter->geometry()));
        QWidget* win = h.W("NetDiskSearchWindow");
        box->setFocus();
        // Tab from the box lands on the net-disk button; two Shift+Tab from there reach the
        // filter, so the filter is two stops before that button.
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(win->focusWidget(), h.W(forms::kNetDiskWindow, forms::netdisk::kNetDiskSearch));
        QTest::keyClick(win->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(win->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(win->focusWidget(), filter);
        // Emptied so only the typed suffix remains.
        qobject_cast<QLineEdit*>(filter)->clear();
        TypeText(filter, " site:disk.example");
        TypeText(box, "x");
        QTest::mouseClick(h.W(forms::kNetDiskWindow, forms::netdisk::kRayfileSearch), Qt::LeftButton);
        h.toolkit.CloseWindow("NetDiskSearchWindow");
    });
    QTest::mouseClick(h.W(forms::kMainWindow, forms::main::kNetDiskSearchButton), Qt::LeftButton);
    // The box's "x" is followed by the filter's " site:disk.example", percent-encoded: the space
    // becomes %20 and the colon %3A.
    EXPECT_EQ(h.Opened(1), std::vector<std::string>{"http://www.google.com.hk/search?q=x%20site%3Adisk.example"});
}

}  // namespace
}  // namespace mj::test
