// The builder against the definitions: every window, every control.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <set>

#include "forms/Definitions.h"
#include "platform/linux/qt/Hyperlink.h"
#include "support/Harness.h"

namespace mj::test {
namespace {

using platform::ControlKind;
using platform::WindowDef;

// Parameterised over every definition returned by forms::AllWindows(), so each test below runs
// once per window.
class EveryWindow : public ::testing::TestWithParam<const WindowDef*> {};

TEST_P(EveryWindow, DefinitionIsConsistent) {
    const WindowDef& def = *GetParam();
    std::set<std::string> names;
    for (const auto& c : def.controls) {
        // insert(...).second is false for a name already seen, so each repeat is reported. The
        // check runs before the timer skip, so timers need unique names too.
        EXPECT_TRUE(names.insert(c.name).second) << "duplicate " << c.name;
        if (c.kind == ControlKind::Timer) continue;
        // A top-level control must fit the window's inner area, outerWidth - 6 by outerHeight -
        // 29. For example, a window defined as 971 by 551 gives 965 by 522.
        int pw = def.outerWidth - 6, ph = def.outerHeight - 29;
        if (!c.parent.empty()) {
            // A named parent must exist and must be a group box. The child is then checked against
            // the group box's own width and height instead of the window's.
            const auto* parent = def.Find(c.parent);
            ASSERT_NE(parent, nullptr) << c.name;
            EXPECT_EQ(parent->kind, ControlKind::GroupBox) << c.name;
            pw = parent->place.width;
            ph = parent->place.height;
        }
        // Only the web browser box lies beyond its window on purpose.
        if (c.kind == ControlKind::WebBrowser) continue;
        EXPECT_GE(c.place.left, 0) << c.name;
        EXPECT_GE(c.place.top, 0) << c.name;
        // Right and bottom edges may touch the limit but not pass it: a control at left 900 with
        // width 65 ends at 965, which passes in a 965-wide area.
        EXPECT_LE(c.place.left + c.place.width, pw) << c.name;
        EXPECT_LE(c.place.top + c.place.height, ph) << c.name;
    }
}

// Opens the real window through the toolkit and compares what Qt built with the definition. It
// checks size, flags and position, then each control's geometry, parent, visibility, focus policy,
// text, fit and colour, and finally stacking and tab order.
TEST_P(EveryWindow, IsRealisedAsDefined) {
    Harness h;
    const WindowDef& def = *GetParam();
    ASSERT_TRUE(h.toolkit.OpenWindow(def, {}, false));
    QWidget* w = h.W(def.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), def.caption);
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "fixed size";
    EXPECT_EQ(w->width(), def.outerWidth - 6);
    EXPECT_EQ(w->height(), def.outerHeight - 29);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(bool(w->windowFlags() & Qt::WindowMinimizeButtonHint), def.minimizeButton);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centring uses the outer size and integer division: on a 1920-wide screen, a 971-wide window
    // gets x = 949 / 2 = 474.
    EXPECT_EQ(w->x(), (screen.width() - def.outerWidth) / 2);
    EXPECT_EQ(w->y(), (screen.height() - def.outerHeight) / 2);

    for (const auto& c : def.controls) {
        // Timers are not widgets, so they are found by name with findChild. They must not be
        // running right after the window opens.
        if (c.kind == ControlKind::Timer) {
            auto* t = w->findChild<QTimer*>(QString::fromStdString(c.name));
            ASSERT_NE(t, nullptr) << c.name;
            EXPECT_FALSE(t->isActive()) << c.name;
            continue;
        }
        QWidget* cw = h.W(def.name, c.name);
        ASSERT_NE(cw, nullptr) << c.name;
        EXPECT_EQ(cw->geometry(), QRect(c.place.left, c.place.top, c.place.width, c.place.height)) << c.name;
        // A top-level control sits directly on the window; any other sits on the widget built for
        // its named group box.
        EXPECT_EQ(cw->parentWidget(), c.parent.empty() ? w : h.W(def.name, c.parent)) << c.name;
        EXPECT_EQ(cw->isVisibleTo(w), c.shown) << c.name;
        // A link is a keyboard stop whatever the definition says: every address is reachable by keyboard.
        EXPECT_EQ(bool(cw->focusPolicy() & Qt::TabFocus), c.tabStop || c.kind == ControlKind::Hyperlink) << c.name;
        EXPECT_TRUE(cw->isEnabled()) << c.name;
        // Text is compared with the definition only for kinds other than combo box, progress bar
        // and hyperlink. The speed list's items are checked in MainWindowControlsOfTheirOwnKind.
        if (c.kind != ControlKind::ComboBox && c.kind != ControlKind::ProgressBar && c.kind != ControlKind::Hyperlink) {
            EXPECT_EQ(h.toolkit.GetText(def.name, c.name), c.text) << c.name;
        }
        // Shown whole, never cut: an edit box's line fits its height, a link's caption its width.
        if (auto* plain = qobject_cast<QPlainTextEdit*>(cw)) {
            EXPECT_LE(plain->fontMetrics().lineSpacing(), plain->contentsRect().height()) << c.name;
        }
        if (auto* line = qobject_cast<QLineEdit*>(cw)) {
            // A single-line edit must leave two pixels beyond the font's height inside its
            // contents rect.
            EXPECT_LE(line->fontMetrics().height() + 2, line->contentsRect().height()) << c.name;
        }
        if (auto* link = dynamic_cast<platform::qt::Hyperlink*>(cw)) {
            EXPECT_TRUE(link->Fits()) << c.name << ": " << link->Caption().toStdString();
        }
        // Colour is checked only for the two label kinds, and only when a text colour is set. The
        // QColor is built from red, green and blue alone, so it is opaque.
        if (c.textColour && (c.kind == ControlKind::Label || c.kind == ControlKind::TransparentLabel)) {
            EXPECT_EQ(cw->palette().color(QPalette::WindowText),
                      QColor(c.textColour->r, c.textColour->g, c.textColour->b))
                << c.name;
        }
    }

    // Stacking: among siblings, the one listed first lies above (later in its parent's child list).
    for (std::size_t i = 0; i < def.controls.size(); ++i)
        for (std::size_t j = i + 1; j < def.controls.size(); ++j) {
            // W gives null for controls without a widget, and such pairs are skipped. Controls
            // with different parents are skipped too, since stacking only applies among siblings.
            QWidget* a = h.W(def.name, def.controls[i].name);
            QWidget* b = h.W(def.name, def.controls[j].name);
            if (!a || !b || a->parentWidget() != b->parentWidget()) continue;
            const auto& kids = a->parentWidget()->children();
            // In Qt a later child paints over earlier siblings, so the control listed first (i)
            // must have the higher index in its parent's children list.
            EXPECT_GT(kids.indexOf(a), kids.indexOf(b)) << def.controls[i].name << " over " << def.controls[j].name;
        }

    // Tab: from the last listed keyboard stop to the first, then around.
    std::vector<QWidget*> stops;
    // Walking the definitions backwards puts the last listed stop at the front, matching the order
    // the Tab key is expected to follow.
    for (auto it = def.controls.rbegin(); it != def.controls.rend(); ++it)
        if (it->tabStop || it->kind == ControlKind::Hyperlink) stops.push_back(h.W(def.name, it->name));
    if (!stops.empty()) {
        // Keys reach only a shown, active window, so the window is shown and activated before any
        // Tab is sent.
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        stops.front()->setFocus(Qt::TabFocusReason);
        // After k Tabs, focus should be on stops[k % size]. With three stops, k = 1 and 2 reach
        // stops[1] and stops[2], and k = 3 wraps back to stops[0], so the last step checks that
        // the cycle closes.
        for (std::size_t k = 1; k <= stops.size(); ++k) {
            QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
            QWidget* want = stops[k % stops.size()];
            QWidget* got = w->focusWidget();
            // A combo box's inner view may own the focus; compare the control it belongs to.
            while (got && got != want && got->parentWidget() != w && got->parentWidget()) {
                bool isControl = false;
                for (const auto& c : def.controls)
                    if (got == h.W(def.name, c.name)) isControl = true;
                if (isControl) break;
                got = got->parentWidget();
            }
            EXPECT_EQ(got, want) << "stop " << k;
        }
    }
    h.toolkit.CloseWindow(def.name);
}

// The name generator labels each instance with its window's name, so a failure shows which window
// it came from.
INSTANTIATE_TEST_SUITE_P(Windows, EveryWindow,
                         ::testing::ValuesIn(forms::AllWindows().begin(), forms::AllWindows().end()),
                         [](const auto& info) { return info.param->name; });

// A close-request handler returning false is asked exactly once and the window stays open. A
// window opened with no handlers closes on Esc.
TEST(Builder, EscSendsTheCloseRequest) {
    Harness h;
    int asked = 0;
    platform::WindowHandlers handlers;
    handlers.closeRequest = [&] {
        ++asked;
        return std::optional<bool>(false);
    };
    ASSERT_TRUE(h.toolkit.OpenWindow(forms::MainWindow(), handlers, false));
    QApplication::setActiveWindow(h.W("MainWindow"));  // keys reach the active window only
    QTest::keyClick(h.W(forms::kMainWindow, forms::main::kSearchBox), Qt::Key_Escape);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(h.toolkit.IsOpen("MainWindow"));
    // A window without a handler closes on Esc.
    ASSERT_TRUE(h.toolkit.OpenWindow(forms::VideoSearchWindow(), {}, false));
    QApplication::setActiveWindow(h.W("VideoSearchWindow"));
    QTest::keyClick(h.W(forms::kVideoWindow, forms::video::kSearchBox), Qt::Key_Escape);
    // The wait lets pending events run before the window's open state is checked.
    QTest::qWait(20);
    EXPECT_FALSE(h.toolkit.IsOpen("VideoSearchWindow"));
    // Enter moves no focus.
    QWidget* edit = h.W(forms::kMainWindow, forms::main::kSearchBox);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(h.W("MainWindow")->focusWidget(), edit);
}

// The keyboard at a window's first showing: typing goes to its text box, and Enter presses a focused button.
TEST(Builder, TheFirstFocusIsTheTextBoxAndEnterPressesAFocusedButton) {
    Harness h;
    // Each entry pairs a window with the text box expected to hold focus first and a button whose
    // click handler counts presses.
    const struct {
        const platform::WindowDef* def;
        forms::ControlName box, button;
    } windows[] = {{&forms::MainWindow(), forms::main::kSearchBox, forms::main::kNetDiskSearchButton},
                   {&forms::VideoSearchWindow(), forms::video::kSearchBox, forms::video::kSina},
                   {&forms::NetDiskSearchWindow(), forms::netdisk::kSearchBox, forms::netdisk::kSite115Search}};
    for (const auto& [def, box, buttonName] : windows) {
        int clicks = 0;
        platform::WindowHandlers handlers;
        // Only this button has a handler, and clicks is fresh for each window, so it counts Enter
        // presses on this button alone.
        handlers.clicked[buttonName] = [&] { ++clicks; };
        ASSERT_TRUE(h.toolkit.OpenWindow(*def, handlers, false));
        QWidget* w = h.W(def->name);
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_EQ(w->focusWidget(), h.W(def->name, box)) << def->name;
        QWidget* button = h.W(def->name, buttonName);
        button->setFocus(Qt::TabFocusReason);
        // Return goes to the focused button itself: exactly one click is expected, and focus must
        // stay where it was.
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(clicks, 1) << def->name;
        EXPECT_EQ(w->focusWidget(), button) << def->name << ": Enter moves no focus";
        // Closing each window before opening the next keeps the first-focus check about one window
        // at a time.
        h.toolkit.CloseWindow(def->name);
    }
}

TEST(Builder, MainWindowControlsOfTheirOwnKind) {
    Harness h;
    ASSERT_TRUE(h.toolkit.OpenWindow(forms::MainWindow(), {}, false));
    auto* combo = qobject_cast<QComboBox*>(h.W(forms::kMainWindow, forms::main::kSpeedList));
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    // Each item pairs the caption shown with the integer the toolkit stores for it, which
    // ItemValue reads back by index.
    const std::pair<const char*, int> items[] = {
        {"超速更新", 200}, {"高速更新", 120}, {"快速更新", 60}, {"普通更新", 20}, {"低速更新", 6}};
    ASSERT_EQ(combo->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(combo->itemText(i).toStdString(), items[i].first);
        EXPECT_EQ(h.toolkit.ItemValue(forms::kMainWindow, forms::main::kSpeedList, i), items[i].second);
    }
    // The item at index 1 is the one selected on opening.
    EXPECT_EQ(h.toolkit.CurrentIndex(forms::kMainWindow, forms::main::kSpeedList), 1);
    EXPECT_EQ(combo->currentText().toStdString(), "高速更新");
    // Index 5 is one past the last of the five items, so ItemValue yields nullopt instead of a
    // value.
    EXPECT_EQ(h.toolkit.ItemValue(forms::kMainWindow, forms::main::kSpeedList, 5), std::nullopt);

    auto* bar = qobject_cast<QProgressBar*>(h.W(forms::kMainWindow, forms::main::kProgressBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(bar->isTextVisible());

    // Right-aligned and centred labels; the tray menu entry shows no menu bar.
    auto* size = qobject_cast<QLabel*>(h.W(forms::kMainWindow, forms::main::kSizeLabel));
    EXPECT_TRUE(size->alignment() & Qt::AlignRight);
    EXPECT_TRUE(qobject_cast<QLabel*>(h.W(forms::kMainWindow, forms::main::kSpeedLabel))->alignment() &
                Qt::AlignHCenter);
    EXPECT_EQ(h.W("MainWindow")->findChild<QMenuBar*>(), nullptr);
    // The tray menu is looked up by its caption, and its three actions must come in this order.
    // InfoWindowTest relies on it when it triggers the action at index 1.
    QMenu* menu = h.toolkit.Menu("MainWindow", "托盘菜单");
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* a : menu->actions()) captions << a->text();
    EXPECT_EQ(captions, QStringList({"显示", "关于", "退出"}));

    // A positive period starts the timer with that interval in milliseconds; a period of 0 stops
    // it.
    h.toolkit.SetTimerPeriod(forms::kMainWindow, forms::main::kProgressTimer, 50);
    auto* timer = h.W("MainWindow")->findChild<QTimer*>(forms::main::kProgressTimer.name);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 50);
    h.toolkit.SetTimerPeriod(forms::kMainWindow, forms::main::kProgressTimer, 0);
    EXPECT_FALSE(timer->isActive());
}

}  // namespace
}  // namespace mj::test
