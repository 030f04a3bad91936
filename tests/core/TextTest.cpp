#include <gtest/gtest.h>

#include "platform/Text.h"
#include "state/Text.h"

namespace mj {
namespace {

using Pieces = std::vector<std::string>;

TEST(SplitText, FollowsTheSeparatorRules) {
    struct Case {
        const char* text;
        char sep;
        Pieces want;
    } cases[] = {
        {"", '/', {}},
        {"/", '/', {""}},
        {"a", '/', {"a"}},
        {"/home/user/桌面/", '/', {"", "home", "user", "桌面"}},
        {"a//b", '/', {"a", "", "b"}},
        {"http://down.mijutong.example/ljxz/vorb_ins_all.exe",
         '/',
         {"http:", "", "down.mijutong.example", "ljxz", "vorb_ins_all.exe"}},
        // "\xE5\x9C\xAF" is one character; a separator byte value inside a character never splits it.
        {"x\xE5\x9C\xAFy/z", '\xAF', {"x\xE5\x9C\xAFy/z"}},
        // A character cut off by the end of the text ends the scan; what stands before it is the last piece.
        {"ab/c\xE5\x9C", '/', {"ab", "c\xE5\x9C"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitText(c.text, c.sep), c.want) << c.text;
}

TEST(FindText, IsOneBasedAndNeverMatchesInsideACharacter) {
    EXPECT_EQ(FindText("vorb_ins_all.exe", "."), 13);
    EXPECT_EQ(FindText("桌面", "."), -1);
    EXPECT_EQ(FindText("", "."), -1);
    EXPECT_EQ(FindText("a.b", "a.b"), 1);
    EXPECT_EQ(FindText("\xE5\x9C\xAF", "\xAF"), -1);
    EXPECT_EQ(FindText("\xE5\x9C\xAF\xAF", "\xAF"), 4);
}

TEST(Cp936, ConvertsAndCutsOnWholeCharacters) {
    EXPECT_EQ(platform::ToCp936Form("中"), "\xD6\xD0");
    EXPECT_EQ(platform::ToCp936Form("a b"), "a b");
    EXPECT_EQ(platform::ToCp936Form("€"), "\x80") << "936's euro, not GB18030's A2 E3";
    EXPECT_EQ(platform::ToCp936Form("😀"), "&#128512;");
    // A broken character is never passed on raw, nor does it swallow what follows.
    EXPECT_EQ(platform::ToCp936Form("\xE4"), "&#65533;");
    EXPECT_EQ(platform::ToCp936Form("\xC3("), "&#65533;(");
    EXPECT_EQ(platform::ToCp936Form("\xC0\xAF"), "&#65533;&#65533;") << "an overlong \"/\"";
    // 62 bytes: 31 Han characters fit exactly; with one ASCII byte in front the 31st no longer does.
    const std::string han31 = [] {
        std::string s;
        for (int i = 0; i < 31; ++i) s += "剧";
        return s;
    }();
    EXPECT_EQ(platform::CutToCp936Bytes(han31 + "剧", 62), han31);
    EXPECT_EQ(platform::CutToCp936Bytes("a" + han31, 62), "a" + han31.substr(0, han31.size() - 3));
    EXPECT_EQ(platform::CutToCp936Bytes("觅剧搜软件V1.6", 62), "觅剧搜软件V1.6");
    // A character 936 lacks counts as the one "?" byte the system would show.
    EXPECT_EQ(platform::CutToCp936Bytes(han31 + "😀", 63), han31 + "😀");
    EXPECT_EQ(platform::CutToCp936Bytes("€" + han31, 62), "€" + han31.substr(0, han31.size() - 3));
}

}  // namespace
}  // namespace mj
