// The download library's Windows file layer, in a folder with a Chinese name.
#include <gtest/gtest.h>

#include "platform/engines/download/LocalFile.h"
#include "windows/WinSupport.h"

namespace mj::test {
namespace {

TEST(WindowsFileLayer, APartFileIsMadeAtFullLengthWrittenAtOffsetsAndPutInPlace) {
    ChineseFolder dir;
    const std::string name = dir.Utf8(L"新版本.exe");
    dl::PartFile f;
    // An empty string means success; otherwise it holds the failure's text.
    ASSERT_EQ(f.Create(name, 10), "");
    // The .part has its full length from creation, and the final name does not exist until Commit.
    EXPECT_EQ(dl::EntrySize(name + ".part"), 10) << "the whole length from creation";
    EXPECT_EQ(dl::EntrySize(name), std::nullopt);
    // Pieces arrive out of order, as several connections deliver them.
    EXPECT_EQ(f.WriteAt("56789", 5, 5), "");
    EXPECT_EQ(f.WriteAt("01234", 5, 0), "");
    // With false, Commit renames the .part to the final name only if that name is free.
    EXPECT_EQ(f.Commit(false), "");
    EXPECT_EQ(ReadWhole(name), "0123456789");
    EXPECT_FALSE(Exists(name + ".part"));
}

TEST(WindowsFileLayer, NothingStandingThereIsEverOverwrittenUnlessAsked) {
    ChineseFolder dir;
    const std::string name = dir.Utf8(L"觅剧通.exe");
    {
        dl::PartFile running;
        ASSERT_EQ(running.Create(name, 4), "");
        dl::PartFile second;
        // A second Create for the same name is refused while the first one's .part exists.
        EXPECT_NE(second.Create(name, 4), "") << "a .part that exists belongs to another task";
        running.Discard();
        EXPECT_FALSE(Exists(name + ".part"));
    }
    // Written through the wide path so the Chinese name is kept; "old" stands in the final name's
    // place.
    std::ofstream(std::filesystem::path(platform::win32::Wide(name)), std::ios::binary) << "old";
    dl::PartFile f;
    ASSERT_EQ(f.Create(name, 3), "");
    ASSERT_EQ(f.WriteAt("new", 3, 0), "");
    // The refusal leaves both files: the old one unchanged and the written .part.
    EXPECT_NE(f.Commit(false), "") << "the final name is taken";
    EXPECT_EQ(ReadWhole(name), "old");
    EXPECT_TRUE(Exists(name + ".part")) << "a refused commit leaves the .part";

    dl::PartFile again;
    // The refused .part must go first, or Create is refused as it was for the second task above.
    std::filesystem::remove(std::filesystem::path(platform::win32::Wide(name + ".part")));
    ASSERT_EQ(again.Create(name, 3), "");
    ASSERT_EQ(again.WriteAt("new", 3, 0), "");
    // With true, Commit replaces the file standing there.
    EXPECT_EQ(again.Commit(true), "");
    EXPECT_EQ(ReadWhole(name), "new");
}

}  // namespace
}  // namespace mj::test
