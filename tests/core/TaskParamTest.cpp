/*
 * Checks the task parameter block: its twenty fields at pointer-width slots, the defaults
 * InitApplication stores in the update task, and how TaskRecord::SetText replaces one text field.
 * InitApplication must come before App() is read, and ReleaseApplication clears the update task
 * again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "state/AppState.h"

namespace mj {
namespace {

TEST(TaskParam, LayoutIsTwentyFieldsInTheBindingOrder) {
    using dl::layout::OffsetOf;
    // Twenty slots of 4 bytes each give 80 bytes.
    EXPECT_EQ(dl::layout::SizeFor(4), 80u);
    // With 4-byte pointers every field is 4 bytes wide, at 4 × its index.
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(OffsetOf(i, 4), 4 * i) << i;
    // On this host's pointer width, each named field sits at the slot of its index: Flags 0, Url
    // 1, StopWait 10, LogCallback 13, BinaryExtensions 17.
    EXPECT_EQ(offsetof(dl::TaskParam, Flags), OffsetOf(0, sizeof(void*)));
    EXPECT_EQ(offsetof(dl::TaskParam, Url), OffsetOf(1, sizeof(void*)));
    EXPECT_EQ(offsetof(dl::TaskParam, StopWait), OffsetOf(10, sizeof(void*)));
    EXPECT_EQ(offsetof(dl::TaskParam, LogCallback), OffsetOf(13, sizeof(void*)));
    EXPECT_EQ(offsetof(dl::TaskParam, BinaryExtensions), OffsetOf(17, sizeof(void*)));
    // Flags stays 4 bytes wide whatever the pointer width, while Url is one pointer wide.
    EXPECT_EQ(sizeof(dl::TaskParam::Flags), 4u);
    EXPECT_EQ(sizeof(dl::TaskParam::Url), sizeof(void*));
}

TEST(TaskParam, InitApplicationStoresEveryDefault) {
    InitApplication();
    const dl::TaskParam& p = App().UpdateTask->Param();
    EXPECT_EQ(App().Downloader->handle.load(), 0);
    EXPECT_EQ(p.Flags, 1);
    EXPECT_STREQ(p.Url, "");
    EXPECT_STREQ(p.LocalPath, "");
    EXPECT_STREQ(p.UserName, "anonymous");
    // Only the default password's length and its '@' are checked, not its text.
    ASSERT_NE(p.Password, nullptr);
    EXPECT_EQ(std::strlen(p.Password), 17u);
    EXPECT_NE(std::strchr(p.Password, '@'), nullptr);
    EXPECT_EQ(p.Connections, 1);
    EXPECT_EQ(p.SpeedLimit, 0);
    EXPECT_EQ(p.ConnectTimeout, 20000);
    EXPECT_EQ(p.SendTimeout, 20000);
    EXPECT_EQ(p.ReceiveTimeout, 20000);
    EXPECT_EQ(p.StopWait, 1000);
    EXPECT_EQ(p.BlockSize, 20480);
    EXPECT_EQ(p.UploadBlockSize, 1024);
    EXPECT_EQ(p.LogCallback, nullptr);
    EXPECT_EQ(p.EventCallback, nullptr);
    EXPECT_STREQ(p.UploadOption, "");
    EXPECT_EQ(p.FtpTransferType, 1);
    EXPECT_STREQ(p.BinaryExtensions, ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm");
    EXPECT_EQ(p.ProxyServer, nullptr);
    EXPECT_EQ(p.Referer, nullptr);
    ReleaseApplication();
    // After release the update task is gone, not just emptied.
    EXPECT_EQ(App().UpdateTask, nullptr);
}

TEST(TaskParam, StoringATextReplacesTheOldOne) {
    TaskRecord r;
    r.SetText(TaskRecord::Url, "http://a.example/x");
    EXPECT_STREQ(r.Param().Url, "http://a.example/x");
    // A 1000-byte text replaces the short one whole, with nothing cut.
    r.SetText(TaskRecord::Url, std::string(1000, 'y'));
    EXPECT_EQ(std::strlen(r.Param().Url), 1000u);
    // Storing no value leaves a null pointer, not an empty string.
    r.SetText(TaskRecord::Url, std::nullopt);
    EXPECT_EQ(r.Param().Url, nullptr);
}

}  // namespace
}  // namespace mj
