// What a user sees of the desktop's own parts: icons, message-box buttons, a disabled window's close button,
// addresses that do not fit their box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

#include "forms/Definitions.h"
#include "platform/linux/qt/Hyperlink.h"
#include "support/Harness.h"

namespace mj::test {
namespace {

TEST(Desktop, EveryWindowAndMessageBoxShowsTheProgramsIconAndChineseButtons) {
    Harness h;
    StartProgram(h.platform);
    const QImage icon = h.W("MainWindow")->windowIcon().pixmap(32).toImage();
    ASSERT_FALSE(icon.isNull());
    for (const platform::WindowDef* def : forms::AllWindows()) {
        if (def->name != "MainWindow") {
            ASSERT_TRUE(h.toolkit.OpenWindow(*def, {}, false)) << def->name;
        }
        EXPECT_EQ(h.W(def->name)->windowIcon().pixmap(32).toImage(), icon) << def->name;
        if (def->name != "MainWindow") h.toolkit.CloseWindow(def->name);
    }
    for (const int flags : {platform::kMbOkCancel, platform::kMbStopOk}) {
        QString texts;
        QImage boxIcon;
        WhenBox([&](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons()) texts += b->text() + " ";
            boxIcon = box->windowIcon().pixmap(32).toImage();
            box->buttons().front()->click();
        });
        h.toolkit.MessageBox("任务下载中...是否强行结束当前下载?", "提示", flags);
        EXPECT_EQ(boxIcon, icon) << flags;
        EXPECT_TRUE(texts.contains("确定")) << texts.toStdString();
        EXPECT_EQ(texts.contains("取消"), flags == platform::kMbOkCancel) << texts.toStdString();
        EXPECT_FALSE(texts.contains("OK") || texts.contains("Cancel")) << texts.toStdString();
    }
}

TEST(Desktop, ADisabledWindowRefusesItsCloseButtonButTheProgramMayCloseIt) {
    Harness h;
    StartProgram(h.platform);
    QWidget* main = h.W("MainWindow");
    main->setEnabled(false);  // as while a modal window is open
    main->close();            // what the title bar's button asks for
    EXPECT_TRUE(main->isVisible()) << "a disabled window takes no input";
    main->setEnabled(true);
    ASSERT_TRUE(h.toolkit.OpenWindow(forms::AboutWindow(), {}, false));
    h.W("AboutWindow")->setEnabled(false);
    h.toolkit.CloseWindow("AboutWindow");
    EXPECT_EQ(h.W("AboutWindow"), nullptr) << "the program's own close still closes it";

    // A message box under a modal window opened over it (关于 from the tray during the exit question) is
    // disabled too, and its close button does not answer it behind the user's back.
    bool triedClose = false;
    WhenBox([&](QMessageBox* box) {
        WhenOpen(h.toolkit, "AboutWindow", [&, box] {
            EXPECT_FALSE(box->isEnabled());
            box->close();
            EXPECT_TRUE(box->isVisible()) << "a disabled box refuses its close button";
            triedClose = true;
            h.toolkit.CloseWindow("AboutWindow");
        });
        h.toolkit.OpenWindow(forms::AboutWindow(), {}, true);
        EXPECT_TRUE(box->isEnabled());
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(h.toolkit.MessageBox("任务下载中...是否强行结束当前下载?", "提示:", platform::kMbOkCancel),
              platform::kAnswerCancel);
    EXPECT_TRUE(triedClose);
}

TEST(Desktop, AnAddressCutByItsBoxIsItsTooltip) {
    Harness h;
    StartProgram(h.platform);
    ASSERT_TRUE(h.toolkit.OpenWindow(forms::AboutWindow(), {}, false));
    int links = 0;
    for (const platform::WindowDef* def : {&forms::MainWindow(), &forms::AboutWindow()})
        for (const platform::ControlDef& c : def->controls) {
            if (c.kind != platform::ControlKind::Hyperlink) continue;
            auto* link = dynamic_cast<platform::qt::Hyperlink*>(h.W(def->name, c.name.c_str()));
            ASSERT_NE(link, nullptr) << c.name;
            ++links;
            const bool cut = link->fontMetrics().horizontalAdvance(link->Caption()) > link->width();
            const std::string address = c.webLink ? c.webAddress : c.emailAddress;
            EXPECT_EQ(link->toolTip().toStdString(), cut ? address : "") << c.name;
        }
    EXPECT_EQ(links, 4);
}

}  // namespace
}  // namespace mj::test
