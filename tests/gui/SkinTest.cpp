// Deploying the skin engine, attaching skins, and refusing bad skin files.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <functional>

#include <map>
#include <set>
#include "forms/Definitions.h"
#include "platform/engines/skinformat/SkinFormat.h"
#include "platform/linux/qt/Hyperlink.h"
#include "resources/Blocks.h"
#include "skin/Skin.h"
#include "support/Harness.h"
#include "support/Marker.h"

namespace mj::test {
namespace {

using ::testing::ExitedWithCode;

std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
std::string Bytes(blocks::Block b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

QColor WindowColour() {
    return QApplication::palette().color(QPalette::Window);
}

// The deployed engine's SkinAttachEx, called directly.
using AttachFn = int (*)(const char*, const char*);
AttachFn EngineAttach(Harness& h) {
    return reinterpret_cast<AttachFn>(h.libs.Resolve(kSkinEngineFile, "SkinAttachEx"));
}

// Each test starts from the desktop's own look.
class Skins : public ::testing::Test {
protected:
    void SetUp() override {
        qApp->setStyleSheet({});
        QApplication::setPalette(QPalette());
    }
    void TearDown() override { SetUp(); }
};

// Whatever else stands at the library's name (another program's library, an older engine, a cut or empty file) is
// replaced at the start: only the program's own library is loaded.
TEST_F(Skins, AFirstStartWritesTheLibraryAndAnyOtherFileOfItsNameIsReplaced) {
    Harness h;
    const std::string lib = *h.shell.system + kSkinEngineFile;
    DeploySkinEngine();
    ASSERT_TRUE(Read(lib) == Bytes(blocks::SkinEngineLibrary()));
    // A valid shared library without the engine's function: Qt's core library, wherever it was loaded from.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&QObject::staticMetaObject), &info), 0);
    QFile foreign(QString::fromLocal8Bit(info.dli_fname));
    ASSERT_TRUE(foreign.open(QIODevice::ReadOnly));
    for (const std::string& other :
         {Bytes(blocks::SkinEngineLibrary()) + std::string(16, '\0'), foreign.readAll().toStdString(), std::string(),
          std::string("nope"), Bytes(blocks::SkinEngineLibrary()).substr(0, 999)}) {
        std::ofstream(lib, std::ios::binary | std::ios::trunc) << other;
        DeploySkinEngine();
        EXPECT_TRUE(Read(lib) == Bytes(blocks::SkinEngineLibrary())) << other.size() << " bytes";
    }
    ApplySkin(3);
    void* f = h.libs.Resolve(kSkinEngineFile, "SkinAttachEx");
    EXPECT_EQ(platform::shell::DlLibraries::FileOf(f), lib);
    EXPECT_EQ(WindowColour(), QColor("#eaf4e4"));
}

TEST_F(Skins, ACopyInTheExecutablesFolderIsPreferred) {
    Harness h;
    const std::string exeDir = h.dir.path().toStdString() + "/bin/";
    QDir().mkpath(QString::fromStdString(exeDir));
    h.shell.WriteWhole(exeDir + kSkinEngineFile, blocks::SkinEngineLibrary());
    DeploySkinEngine();
    platform::shell::DlLibraries libs(h.shell, exeDir);
    void* f = libs.Resolve(kSkinEngineFile, "SkinAttachEx");
    EXPECT_EQ(platform::shell::DlLibraries::FileOf(f), exeDir + kSkinEngineFile);
}

TEST_F(Skins, BuiltInSkinThreeIsWrittenAndAttached) {
    Harness h;
    DeploySkinEngine();
    ApplySkin(3);
    const std::string file = *h.shell.temporary + "/meadow.skn";  // two separators in a row, as designed
    EXPECT_TRUE(Read(file) == Bytes(blocks::BuiltInSkin(3)));
    EXPECT_EQ(Read(file).substr(0, 4), ".SKN");
    EXPECT_EQ(WindowColour(), QColor("#eaf4e4"));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    // Written again at every start, over what an earlier start left.
    std::ofstream(file) << "junk";
    ApplySkin(3);
    EXPECT_TRUE(Read(file) == Bytes(blocks::BuiltInSkin(3)));
}

TEST_F(Skins, NumberZeroNeedsAPathAndOtherNumbersDoNothing) {
    Harness h;
    DeploySkinEngine();
    BoxSeen seen;
    AnswerNextBox(QMessageBox::Ok, &seen);
    ApplySkin(0, "");
    EXPECT_EQ(seen.text.toStdString(), "※内置类型=0皮肤路径不能为空※");
    EXPECT_EQ(seen.title.toStdString(), "提示信息");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(qApp->styleSheet().isEmpty()) << "nothing attached";

    const QColor before = WindowColour();
    for (int n : {9, -1, 100}) ApplySkin(n);
    EXPECT_EQ(WindowColour(), before);
    EXPECT_TRUE(QDir(QString::fromStdString(*h.shell.temporary)).isEmpty()) << "nothing written";

    const std::string mine = h.dir.path().toStdString() + "/mine.skn";
    h.shell.WriteWhole(mine, blocks::BuiltInSkin(1));
    ApplySkin(0, mine);
    EXPECT_EQ(WindowColour(), QColor("#1e2230"));
    EXPECT_TRUE(QDir(QString::fromStdString(*h.shell.temporary)).isEmpty()) << "number 0 writes no file";
}

TEST_F(Skins, EverySkinIsItsOwnLookAndDefinitionColoursStay) {
    Harness h;
    DeploySkinEngine();
    StartProgram(h.platform);
    std::set<QRgb> looks;
    for (int n = 1; n <= 8; ++n) {
        ApplySkin(n);
        looks.insert(WindowColour().rgb());
        // The definition's own colours stay where they stand out; the dark skin maps its blue to a light one. A
        // label without one follows the skin.
        EXPECT_EQ(h.W(forms::kMainWindow, forms::main::kProgressLabel)->palette().color(QPalette::WindowText),
                  n == 1 ? QColor("#8ab4ff") : QColor(0, 0, 255))
            << n;
        EXPECT_EQ(h.W(forms::kMainWindow, forms::main::kTypeHereLabel)->palette().color(QPalette::WindowText),
                  QApplication::palette().color(QPalette::WindowText))
            << n;
    }
    EXPECT_EQ(looks.size(), 8u);
    ApplySkin(1);
    EXPECT_LT(WindowColour().lightness(), 80) << "midnight is the dark one";
    // A window opened later wears the skin too.
    ASSERT_TRUE(h.toolkit.OpenWindow(forms::VideoSearchWindow(), {}, false));
    EXPECT_EQ(h.W("VideoSearchWindow")->palette().color(QPalette::Window), QColor("#1e2230"));
}

// Whatever has the keyboard shows it, in every skin: each keyboard stop reached by Tab is painted differently
// from the same control without the focus.
TEST_F(Skins, EveryKeyboardStopShowsTheFocusInEverySkin) {
    Harness h;
    DeploySkinEngine();
    StartProgram(h.platform);
    QWidget* w = h.W("MainWindow");
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    std::map<QWidget*, std::string> stops;
    for (const auto& c : forms::MainWindow().controls)
        if (QWidget* control = h.W("MainWindow", c.name); control && (control->focusPolicy() & Qt::TabFocus))
            stops[control] = c.name;
    const auto stopOf = [&](QWidget* f) {
        while (f && !stops.count(f)) f = f->parentWidget();
        return f;
    };
    for (int n = 1; n <= 8; ++n) {
        ApplySkin(n);
        std::map<QWidget*, QImage> unfocused;
        w->setFocus();
        for (auto& [control, name] : stops) unfocused[control] = control->grab().toImage();
        std::set<QWidget*> seen;
        for (std::size_t k = 0; k < stops.size(); ++k) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Tab);
            QWidget* control = stopOf(QApplication::focusWidget());
            ASSERT_NE(control, nullptr);
            seen.insert(control);
            // A text box's caret blinks: both halves of its cycle must show the focus.
            const QImage focused = control->grab().toImage();
            if (qobject_cast<QLineEdit*>(control)) QTest::qWait(QApplication::cursorFlashTime() / 2 + 50);
            const QImage later = control->grab().toImage();
            EXPECT_TRUE(focused != unfocused[control] && later != unfocused[control])
                << "skin " << n << ": " << stops[control];
        }
        EXPECT_EQ(seen.size(), stops.size()) << "Tab reaches every stop";
    }
    // The desktop's own look again, recolouring included, for the tests after.
    using DetachFn = int (*)();
    reinterpret_cast<DetachFn>(h.libs.Resolve(kSkinEngineFile, "SkinAttach"))();
}

TEST_F(Skins, BadSkinFilesAreRefusedAndChangeNothing) {
    Harness h;
    DeploySkinEngine();
    const AttachFn attach = EngineAttach(h);
    ASSERT_NE(attach, nullptr);
    const std::string good = Bytes(blocks::BuiltInSkin(4));
    std::string newer = good, garbled = good, badValue = good;
    newer[4] = 9;
    garbled[30] ^= 0x55;
    std::string error;
    const auto locked = skin::Compile(good.substr(skin::kHeaderSize), "secret", 0, error);
    const auto wrongColour = [&] {
        std::string src = good.substr(skin::kHeaderSize);
        src.replace(src.find("window=#"), 15, "window=#zzzzzz");
        return skin::Compile(src, "", 0, error);
    }();
    EXPECT_TRUE(wrongColour.empty()) << "the compiler refuses a bad colour: " << error;
    badValue = good;
    badValue.replace(badValue.find("window=#") + 8, 6, "zzzzzz");
    const std::uint32_t crc = skin::Crc32({reinterpret_cast<const unsigned char*>(badValue.data()) + skin::kHeaderSize,
                                           badValue.size() - skin::kHeaderSize});
    for (int i = 0; i < 4; ++i) badValue[12 + i] = static_cast<char>(crc >> (8 * i));
    struct Case {
        std::string name, bytes;
        const char* password;
        int want;
    } cases[] = {
        {"missing", "", "", skin::kUnreadable},
        {"png", "\x89PNG\r\n\x1a\n", "", skin::kNotASkin},
        {"empty", "", "", skin::kNotASkin},
        {"header only", good.substr(0, 10), "", skin::kTruncated},
        {"cut", good.substr(0, good.size() - 5), "", skin::kTruncated},
        {"garbled", garbled, "", skin::kTruncated},
        {"newer", newer, "", skin::kNewerVersion},
        {"locked", std::string(locked.begin(), locked.end()), "wrong", skin::kWrongPassword},
        {"bad value", badValue, "", skin::kMalformed},
    };
    const QColor before = WindowColour();
    for (const auto& c : cases) {
        const std::string path = h.dir.path().toStdString() + "/" + c.name + ".skn";
        if (c.name != "missing") std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(attach(path.c_str(), c.password), c.want) << c.name;
        EXPECT_EQ(WindowColour(), before) << c.name;
        EXPECT_TRUE(qApp->styleSheet().isEmpty()) << c.name;
    }
    const std::string lockedPath = h.dir.path().toStdString() + "/locked.skn";
    EXPECT_EQ(attach(lockedPath.c_str(), "secret"), skin::kAttached) << "the right password opens it";
    EXPECT_EQ(attach(nullptr, nullptr), skin::kUnreadable);
}

// A skin source may allow recolouring; only then do its colour maps and link colours apply.
TEST_F(Skins, RecolouringIsTheSkinSourcesToAllow) {
    const std::string base = Bytes(blocks::BuiltInSkin(3)).substr(skin::kHeaderSize);
    std::string stripped;  // meadow without its own recolouring lines
    for (std::size_t at = 0; at < base.size();) {
        const std::size_t nl = base.find('\n', at);
        const std::string line = base.substr(at, nl - at);
        if (line.rfind("map.", 0) != 0 && line.rfind("recolour", 0) != 0 && line.rfind("link", 0) != 0)
            stripped += line + "\n";
        at = nl == std::string::npos ? base.size() : nl + 1;
    }
    std::string error;
    const std::string maps = "map.0000ff=#123456\nlink=#654321\n";
    EXPECT_EQ(skin::Compile(stripped + "recolour=yes\n" + maps, "", 0, error)[6] & skin::kFlagMayRecolour,
              skin::kFlagMayRecolour);
    EXPECT_EQ(skin::Compile(stripped + maps, "", 0, error)[6] & skin::kFlagMayRecolour, 0);
    for (const char* bad : {"map.0000zz=#000000\n", "map.0000ff=blue\n", "link.hover=#12\n", "recolour=maybe\n"}) {
        EXPECT_TRUE(skin::Compile(stripped + bad, "", 0, error).empty()) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }

    Harness h;
    DeploySkinEngine();
    StartProgram(h.platform);
    const AttachFn attach = EngineAttach(h);
    auto* link = dynamic_cast<platform::qt::Hyperlink*>(h.W(forms::kMainWindow, forms::main::kPortalLink));
    ASSERT_NE(link, nullptr);
    for (const bool allowed : {true, false}) {
        const std::string path = h.dir.path().toStdString() + (allowed ? "/allowed.skn" : "/not.skn");
        const auto bytes = skin::Compile(stripped + (allowed ? "recolour=yes\n" : "") + maps, "", 0, error);
        std::ofstream(path, std::ios::binary) << std::string(bytes.begin(), bytes.end());
        ASSERT_EQ(attach(path.c_str(), ""), skin::kAttached);
        EXPECT_EQ(h.W(forms::kMainWindow, forms::main::kProgressLabel)->palette().color(QPalette::WindowText),
                  allowed ? QColor("#123456") : QColor(0, 0, 255));
        EXPECT_EQ(link->TextColour(), allowed ? QColor("#654321") : QColor(0, 0, 255));
    }
}

// A library that does not load (empty after a power loss, or cut) is written again once, and the start goes on.
// A library cut after the start's check (a disk that filled, another program) is written once more before the
// stop is declared.
TEST_F(Skins, AnUnloadableLibraryIsDeployedAgain) {
    for (const std::string& bytes :
         {std::string(), std::string("nope"), Bytes(blocks::SkinEngineLibrary()).substr(0, 999)}) {
        Harness h;
        const std::string lib = *h.shell.system + kSkinEngineFile;
        DeploySkinEngine();
        std::ofstream(lib, std::ios::binary | std::ios::trunc) << bytes;
        ApplySkin(3);
        EXPECT_TRUE(Read(lib) == Bytes(blocks::SkinEngineLibrary())) << bytes.size() << " bytes";
        EXPECT_EQ(WindowColour(), QColor("#eaf4e4")) << bytes.size() << " bytes";
        SetUp();
    }
}

// What stands at the skin file's name is replaced, never read, followed or attached.
TEST_F(Skins, WhatIsPlantedAtTheSkinPathIsNeitherFollowedNorAttached) {
    Harness h;
    DeploySkinEngine();
    const AttachFn attach = EngineAttach(h);
    ASSERT_NE(attach, nullptr);
    const std::string file = *h.shell.temporary + "/meadow.skn";
    const std::string victim = h.dir.path().toStdString() + "/victim.txt";
    const std::string foreign = h.dir.path().toStdString() + "/foreign.skn";
    std::ofstream(victim) << "precious";
    h.shell.WriteWhole(foreign, blocks::BuiltInSkin(1));
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"link to a file of the user's", [&] { ASSERT_EQ(symlink(victim.c_str(), file.c_str()), 0); }},
        {"link to another skin", [&] { ASSERT_EQ(symlink(foreign.c_str(), file.c_str()), 0); }},
        {"another skin", [&] { std::ofstream(file) << Read(foreign); }},
    };
    for (const auto& c : cases) {
        SetUp();
        QFile::remove(QString::fromStdString(file));
        c.plant();
        // The engine itself refuses a FIFO or a link at once rather than waiting on it.
        if (std::string(c.what) != "another skin") {
            const auto started = std::chrono::steady_clock::now();
            EXPECT_EQ(attach(file.c_str(), ""), skin::kUnreadable) << c.what;
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.what;
        }
        ApplySkin(3);
        EXPECT_TRUE(Read(file) == Bytes(blocks::BuiltInSkin(3))) << c.what;
        EXPECT_EQ(WindowColour(), QColor("#eaf4e4")) << c.what << ": ours is attached";
        EXPECT_EQ(Read(victim), "precious") << c.what;
    }
}

// The skin file's folder: only its owner may enter it.
TEST(SkinFolder, OnlyAFolderOfTheUsersOwnIsUsed) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const uid_t me = geteuid();
    using platform::shell::PrivateFolder;
    struct stat st;
    // Missing: made, and no one else may enter.
    ASSERT_EQ(PrivateFolder(root, "made", me), root + "/made/");
    ASSERT_EQ(stat((root + "/made").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Ours but open to others: narrowed.
    mkdir((root + "/open").c_str(), 0777);
    chmod((root + "/open").c_str(), 0777);
    EXPECT_EQ(PrivateFolder(root, "open", me), root + "/open/");
    stat((root + "/open").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Another account's folder, a link to a folder, or a file: refused.
    EXPECT_EQ(PrivateFolder(root, "made", me + 1), std::nullopt);
    symlink((root + "/made").c_str(), (root + "/link").c_str());
    EXPECT_EQ(PrivateFolder(root, "link", me), std::nullopt);
    std::ofstream(root + "/file") << "x";
    EXPECT_EQ(PrivateFolder(root, "file", me), std::nullopt);
    if (me == 0) {
        mkdir((root + "/theirs").c_str(), 0700);
        ASSERT_EQ(chown((root + "/theirs").c_str(), 65534, 65534), 0);
        EXPECT_EQ(PrivateFolder(root, "theirs", 0), std::nullopt) << "a folder nobody (65534) made first";
    }
}

TEST_F(Skins, TheSkinFileGoesToTheRuntimeFolderElseAFolderOfTheUsersOwn) {
    QTemporaryDir runtime, tmp;
    const std::string uid = std::to_string(geteuid());
    platform::shell::XdgShell shell;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR"), savedTmp = qgetenv("TMPDIR");
    setenv("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData(), 1);
    EXPECT_EQ(shell.SpecialFolder(platform::Folder::Temporary), runtime.path().toStdString() + "/mijutong/");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", tmp.path().toUtf8().constData(), 1);
    EXPECT_EQ(shell.SpecialFolder(platform::Folder::Temporary), tmp.path().toStdString() + "/mijutong-" + uid + "/");
    // Taken by a link (or by another account's folder): never used; a folder of the user's own beside it, the
    // same one at the next start, and the skin is attached from there.
    QDir(tmp.path() + "/mijutong-" + QString::fromStdString(uid)).removeRecursively();
    ASSERT_EQ(symlink(runtime.path().toUtf8().constData(),
                      (tmp.path() + "/mijutong-" + QString::fromStdString(uid)).toUtf8().constData()),
              0);
    const std::optional<std::string> beside = shell.SpecialFolder(platform::Folder::Temporary);
    ASSERT_TRUE(beside.has_value());
    EXPECT_EQ(beside->rfind(tmp.path().toStdString() + "/mijutong-" + uid + "-", 0), 0u) << *beside;
    struct stat st;
    ASSERT_EQ(lstat(beside->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(shell.SpecialFolder(platform::Folder::Temporary), beside) << "found again";
    {
        Harness h;
        h.shell.temporary.reset();  // the real folder logic
        DeploySkinEngine();
        ApplySkin(3);
        EXPECT_FALSE(qApp->styleSheet().isEmpty()) << "the skin is attached";
        EXPECT_TRUE(QFile::exists(QString::fromStdString(*beside + "meadow.skn")));
        EXPECT_TRUE(QDir(runtime.path() + "/mijutong").isEmpty()) << "nothing written through the link";
    }
    if (savedTmp.isEmpty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", savedTmp.constData(), 1);
    if (saved.isEmpty())
        unsetenv("XDG_RUNTIME_DIR");
    else
        setenv("XDG_RUNTIME_DIR", saved.constData(), 1);
}

// The library's file at its path cannot be replaced (a folder stands there): the fatal stop names that cause.
TEST(SkinDeathTest, ALibraryThatCannotBeDeployedIsAFatalStopWithoutCleanup) {
    const Marker m("badlib");
    m.Reset();
    EXPECT_EXIT(
        {
            Harness h;
            QDir().mkpath(QString::fromStdString(*h.shell.system + kSkinEngineFile));
            h.toolkit.RegisterCleanup([m] { m.Add("cleanup"); });
            AnswerNextBox(QMessageBox::Ok);
            StartProgram(h.platform);
            std::_Exit(3);
        },
        ExitedWithCode(255), "无法写入DLL库文件“.*/libskinengine.so”");
    EXPECT_TRUE(m.Lines().empty());
}

}  // namespace
}  // namespace mj::test
