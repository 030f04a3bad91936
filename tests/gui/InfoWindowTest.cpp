// The about, guide and web-TV windows.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QMenu>
#include <chrono>
#include <cstdio>

#include <jpeglib.h>

#include "forms/Definitions.h"
#include "platform/linux/qt/Hyperlink.h"
#include "platform/linux/qt/Jpeg.h"
#include "platform/linux/qt/PictureBox.h"
#include "platform/linux/qt/WebViewModule.h"
#include "resources/Blocks.h"
#include "support/Harness.h"
#include "support/TestServer.h"

namespace mj::test {
namespace {

// Clicks with the left mouse button. The ControlName carries the window it belongs to, so no
// window name is passed separately.
void Click(Harness& h, forms::ControlName button) {
    QTest::mouseClick(h.W(button.window, button), Qt::LeftButton);
}

TEST(InfoWindows, EscClosesEachAndMainTakesInputAgain) {
    Harness h;
    StartProgram(h.platform);
    const std::pair<forms::ControlName, const char*> openers[] = {{forms::main::kAboutButton, forms::kAboutWindow},
                                                                  {forms::main::kGuideButton, forms::kGuideWindow},
                                                                  {forms::main::kWebTvButton, forms::kWebTvWindow}};
    // seen must be true once Click returns, so the callback ran while the window was open. Inside
    // it, the main window must be disabled; after Esc closes the window, the main window must be
    // enabled again.
    for (const auto& [button, window] : openers) {
        bool seen = false;
        // Structured bindings cannot be captured by a lambda before C++20, so window is copied
        // into an init-capture of the same name.
        WhenOpen(h.toolkit, window, [&, window = window] {
            seen = true;
            EXPECT_FALSE(h.W("MainWindow")->isEnabled()) << window;
            QTest::keyClick(h.W(window), Qt::Key_Escape);
        });
        Click(h, button);
        EXPECT_TRUE(seen) << window;
        EXPECT_FALSE(h.toolkit.IsOpen(window)) << window;
        EXPECT_TRUE(h.W("MainWindow")->isEnabled()) << window;
    }
}

TEST(InfoWindows, AboutLinksOpenTheirTargetsAndTheTrayItemOnlyActivates) {
    Harness h;
    StartProgram(h.platform);
    WhenOpen(h.toolkit, "AboutWindow", [&] {
        auto* mail = static_cast<platform::qt::Hyperlink*>(h.W(forms::kAboutWindow, forms::about::kMailLink));
        EXPECT_EQ(mail->Caption().toStdString(), "kf@mijutong.example") << "an empty caption shows the address";
        // The greeting starts with U+3000, three bytes in UTF-8, then an ASCII space, so its first
        // four bytes are compared.
        EXPECT_EQ(h.toolkit.GetText(forms::kAboutWindow, forms::about::kGreeting).substr(0, 4), "\u3000 ");
        for (const forms::ControlName link :
             {forms::about::kPortalLink, forms::about::kForumLink, forms::about::kMailLink})
            QTest::mouseClick(h.W(link.window, link), Qt::LeftButton);
        // "关于" from the tray while the window is open brings it forward and builds nothing new.
        QWidget* before = h.W("AboutWindow");
        // Triggering the tray menu's second action while the about window is open must leave the
        // same widget in place, not a new one.
        h.toolkit.Menu("MainWindow", "托盘菜单")->actions().at(1)->trigger();
        EXPECT_EQ(h.W("AboutWindow"), before);
        h.toolkit.CloseWindow("AboutWindow");
    });
    Click(h, forms::main::kAboutButton);
    // Opened(3) collects the three addresses the clicks handed out. Sorting makes the comparison
    // independent of the order they arrive in.
    std::vector<std::string> opened = h.Opened(3);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"http://bbs.mijutong.example", "http://www.mijutong.example",
                                                "mailto:kf@mijutong.example"}));
}

TEST(InfoWindows, GuidePictureIsDrawnUnscaledAndClipped) {
    Harness h;
    const QImage picture = platform::qt::DecodeJpeg(blocks::GuidePicture());
    // The source is 822 by 587 while the box is 816 by 584, so 6 columns and 3 rows must fall
    // outside.
    ASSERT_EQ(picture.size(), QSize(822, 587));
    ASSERT_TRUE(h.toolkit.OpenWindow(forms::GuideWindow(), {}, false));
    auto* box = dynamic_cast<platform::qt::PictureBox*>(h.W(forms::kGuideWindow, forms::guide::kPicture));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), QSize(816, 584));
    // Both images are converted to RGB888 so their pixels compare in one format. The corners and
    // one inner point must match the source exactly, which scaling would break.
    const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(shown.size(), QSize(816, 584)) << "the last 6 columns and 3 rows fall outside";
    const QImage want = picture.convertToFormat(QImage::Format_RGB888);
    for (const QPoint p : {QPoint(0, 0), QPoint(815, 0), QPoint(0, 583), QPoint(815, 583), QPoint(400, 300)})
        EXPECT_EQ(shown.pixel(p), want.pixel(p)) << p.x() << "," << p.y();
}

TEST(InfoWindows, ABrokenPictureLeavesTheBoxEmpty) {
    const auto good = blocks::GuidePicture();
    std::vector<unsigned char> garbled(good.begin(), good.end());
    // Bytes 600 to 1999 are XORed with 0xA5, garbling the middle of a valid file. cut keeps the
    // first half, noise is 5000 copies of one byte, and empty input is tried separately.
    for (std::size_t i = 600; i < 2000; ++i) garbled[i] ^= 0xA5;
    const std::vector<unsigned char> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    const std::vector<unsigned char> noise(5000, 0x42);
    const std::vector<unsigned char>* broken[] = {&cut, &garbled, &noise};
    for (const auto* bytes : broken) EXPECT_TRUE(platform::qt::DecodeJpeg(*bytes).isNull());
    EXPECT_TRUE(platform::qt::DecodeJpeg({}).isNull());

    Harness h;
    platform::WindowDef def = forms::GuideWindow();
    // def is a copy, so replacing its first control's picture with the truncated bytes leaves the
    // shared guide definition untouched.
    def.controls[0].picture = cut;
    ASSERT_TRUE(h.toolkit.OpenWindow(def, {}, false));
    auto* box = dynamic_cast<platform::qt::PictureBox*>(h.W(forms::kGuideWindow, forms::guide::kPicture));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->Picture().isNull());
}

// A small progressive JPEG whose frame header then claims width x height.
std::vector<unsigned char> ProgressiveClaiming(unsigned width, unsigned height) {
    // libjpeg encodes a 16 by 16 RGB image, every sample 0x80, into memory.
    // jpeg_simple_progression makes the output progressive, so its frame header uses the SOF2
    // marker.
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = c.image_height = 16;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(16 * 3, 0x80);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The buffer jpeg_mem_dest allocated is copied into bytes and then released with free.
    std::vector<unsigned char> bytes(out, out + size);
    std::free(out);
    // The bound i + 8 < size keeps every index written below inside the buffer. After FF C2 come a
    // two-byte length and a precision byte, so height sits at i+5..i+6 and width at i+7..i+8,
    // big-endian. For example, 60000 is 0xEA60, written as 0xEA then 0x60.
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC2) {  // SOF2: length, precision, height, width
            bytes[i + 5] = static_cast<unsigned char>(height >> 8);
            bytes[i + 6] = static_cast<unsigned char>(height);
            bytes[i + 7] = static_cast<unsigned char>(width >> 8);
            bytes[i + 8] = static_cast<unsigned char>(width);
            break;
        }
    return bytes;
}

// getrusage reports the process's peak resident size, in kilobytes on Linux. The peak never falls,
// so comparing it before and after a call shows how far that call raised it.
long PeakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TEST(InfoWindows, APictureThatClaimsToBeHugeIsRefusedBeforeAnythingIsAllocated) {
    ASSERT_FALSE(platform::qt::DecodeJpeg(ProgressiveClaiming(16, 16)).isNull()) << "the small picture itself is fine";
    // At three bytes per pixel, 60000 by 60000 would need about 10.8 GB and 16000 by 16000 about
    // 768 MB. Yet each file stays under 4096 bytes and must decode to a null image.
    for (const auto& [w, h] : {std::pair{60000u, 60000u}, std::pair{16000u, 16000u}, std::pair{65500u, 300u}}) {
        const std::vector<unsigned char> bytes = ProgressiveClaiming(w, h);
        EXPECT_LT(bytes.size(), 4096u);
        const long before = PeakKilobytes();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(platform::qt::DecodeJpeg(bytes).isNull()) << w << "x" << h;
        // Far above a refusal's time, far below a decode of the claimed size.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << w << "x" << h;
        // 64 * 1024 kilobytes allows at most 64 MiB of growth in peak memory.
        EXPECT_LT(PeakKilobytes() - before, 64 * 1024) << w << "x" << h << " allocated its claim";
    }
}

// Opens the window twice to show that each opening configures and points the box afresh.
TEST(InfoWindows, WebTvBoxAppliesItsSettingsAndNavigatesOncePerOpening) {
    Harness h;
    for (int opening = 0; opening < 2; ++opening) {
        ASSERT_TRUE(h.toolkit.OpenWindow(forms::WebTvWindow(), {}, false));
        QWidget* box = h.W(forms::kWebTvWindow, forms::webtv::kBrowser);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(platform::qt::WebViewModuleLoaded());
        EXPECT_STREQ(box->metaObject()->className(), "QWebEngineView");
        // The box starts 232 pixels above its window's top, the placement DefinitionIsConsistent
        // lets web browser boxes keep.
        EXPECT_EQ(box->geometry(), QRect(0, -232, 992, 744));
        EXPECT_TRUE(box->property("mjSilent").toBool());
        EXPECT_FALSE(box->property("mjOffline").toBool());
        EXPECT_EQ(box->property("url").toUrl().toString().toStdString(),
                  "http://bbs.mijutong.example/faq.php?action=faq&id=101");
        h.toolkit.CloseWindow("WebTvWindow");
        // The short wait lets the closed window's events run before the next opening.
        QTest::qWait(50);
    }
}

TEST(InfoWindows, TheBrowserBoxLoadsARealPageWithoutDialogs) {
    FaultServer server;
    const std::string address = server.Url("/page");
    QWidget parent;
    // The bare parent gets the web-TV window's inner area, 971 - 6 by 551 - 29, that is 965 by
    // 522. The view points at a page served locally by FaultServer.
    parent.resize(971 - 6, 551 - 29);
    const MjWebViewSettings s{address.c_str(), 2, 0, 1};
    QWidget* view = platform::qt::CreateWebView(s, &parent);
    ASSERT_STREQ(view->metaObject()->className(), "QWebEngineView");
    parent.show();
    // The page's script appends to its title after its alert: the title tells the page loaded and ran.
    QElapsedTimer t;
    t.start();
    while (view->property("title").toString() != "mijutong test page ran" && t.elapsed() < 30000) QTest::qWait(50);
    EXPECT_EQ(view->property("title").toString().toStdString(), "mijutong test page ran");
    // After the page's alert has run, no modal widget may be active.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "silent: the script's alert shows nothing";
    EXPECT_EQ(server.RequestsFor("/page"), 1) << "one navigation";
}

}  // namespace
}  // namespace mj::test
