#include <gtest/gtest.h>

#include <set>

#include "forms/Names.h"
#include "resources/Hosts.h"
#include "search/Search.h"

namespace mj::search {
namespace {

TEST(PercentEncode, EncodesEveryByteOutsideTheUnreservedSet) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"", ""},
        {"Avatar-2_x.y~", "Avatar-2_x.y~"},
        {"阿凡达", "%B0%A2%B7%B2%B4%EF"},
        {"Tom & Jerry", "Tom%20%26%20Jerry"},
        {"a#b", "a%23b"},
        {"100%", "100%25"},
        {"a+b", "a%2Bb"},
        {"  lead and trail  ", "%20%20lead%20and%20trail%20%20"},
        // Bytes as `iconv -t CP936` gives them; what code page 936 lacks goes as a GBK form sends it, "&#N;".
        {"€", "%80"},
        {"😀", "%26%23128512%3B"},
        {"𠀀", "%26%23131072%3B"},  // a rare Han character outside 936
        {"䶶", "%26%2319894%3B"},
        {"阿€😀 &#%+", "%B0%A2%80%26%23128512%3B%20%26%23%25%2B"},
        {" site:www.rayfile.com", "%20site%3Awww.rayfile.com"},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.in), c.want) << c.in;
}

TEST(PercentEncode, HandlesAHugePaste) {
    const std::string paste(100000, 'x');
    EXPECT_EQ(PercentEncode(paste), paste);
    std::string han;
    for (int i = 0; i < 100000; ++i) han += "剧";
    EXPECT_EQ(PercentEncode(han).size(), 100000u * 6);
}

const SearchTarget& Row(forms::ControlName button) {
    for (const auto& t : Targets())
        if (std::string(button.window) == t.window && std::string(button) == t.button) return t;
    throw std::runtime_error("no row " + std::string(button.window) + " " + std::string(button));
}

// Every row of the table, composed with one typed text: host, prefix and suffix exactly as the table has them.
TEST(ComposeAddress, EveryTargetOpensItsRowsAddress) {
    const std::string portal = std::string("http://") + hosts::kPortal;
    const std::string q = "%B0%A2%B7%B2%B4%EF";  // 阿凡达
    using namespace forms;
    struct Case {
        ControlName button;
        std::string want;
    } cases[] = {
        {video::kYouku, portal + "/sou/search.asp?want=video&search=" + q + "&engine=youku"},
        {video::kTudou, portal + "/sou/search.asp?search=" + q + "&want=video&engine=tudou"},
        {video::kKu6, portal + "/sou/search.asp?search=" + q + "&want=video&engine=ku6"},
        {video::kSixRooms, portal + "/sou/search.asp?search=" + q + "&want=video&engine=6"},
        {video::kSina, portal + "/sou/search.asp?search=" + q + "&want=video&engine=sina"},
        {video::kBaidu, portal + "/sou/search.asp?search=" + q + "&want=video&engine=baidu"},
        {video::kGoogle, portal + "/sou/search.asp?search=" + q + "&want=video&engine=google"},
        {video::kSoso, portal + "/sou/search.asp?search=" + q + "&want=video&engine=soso"},
        {video::kSogou, portal + "/sou/search.asp?search=" + q + "&want=video&engine=sogou"},
        {video::kBing, portal + "/sou/search.asp?search=" + q + "&want=video&engine=bing"},
        {video::kYoudao, portal + "/sou/search.asp?search=" + q + "&want=video&engine=youdao"},
        {movie::kVerycd, portal + "/sou/search.asp?search=" + q + "&want=video&engine=verycd"},
        {movie::kDouban, portal + "/sou/search.asp?search=" + q + "&want=video&engine=douban"},
        {movie::kMtime, portal + "/sou/search.asp?search=" + q + "&want=video&engine=mtime"},
        {movie::kGougou, portal + "/sou/search.asp?search=" + q + "&want=video&engine=gougou"},
        {netdisk::kNetDiskSearch, "http://www.qiannao.com/search?q=" + q},
        {netdisk::kRayfileSearch, "http://www.google.com.hk/search?q=" + q + "%20site%3Awww.rayfile.com"},
        {netdisk::kSite115Search, "http://www.google.com.hk/search?q=" + q + "%20site%3A115.com"},
        {netdisk::kXunzai, "http://www.xunzai.com/?ac=search&key=" + q},
        {netdisk::kDisk800, "http://www.800disk.com/search.aspx?key=" + q},
        {main::kPortalSearchButton, portal + "/so.asp?k=" + q},
    };
    ASSERT_EQ(Targets().size(), std::size(cases));
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& c : cases) {
        const SearchTarget& t = Row(c.button);
        const char* filter =
            t.filterBox ? (std::string(t.filterBox) == std::string(netdisk::kRayfileFilter) ? " site:www.rayfile.com"
                                                                                            : " site:115.com")
                        : "";
        EXPECT_EQ(ComposeAddress(t, "阿凡达", filter), c.want) << c.button.window << " " << c.button.name;
        seen.insert({c.button.window, c.button});
    }
    EXPECT_EQ(seen.size(), std::size(cases));
}

TEST(ComposeAddress, EmptyInputStillOpensTheAddress) {
    EXPECT_EQ(ComposeAddress(Row(forms::main::kPortalSearchButton), ""), "http://www.mijutong.example/so.asp?k=");
    EXPECT_EQ(ComposeAddress(Row(forms::video::kTudou), ""),
              "http://www.mijutong.example/sou/search.asp?search=&want=video&engine=tudou");
    EXPECT_EQ(ComposeAddress(Row(forms::netdisk::kRayfileSearch), "", " site:www.rayfile.com"),
              "http://www.google.com.hk/search?q=%20site%3Awww.rayfile.com");
    EXPECT_EQ(ComposeAddress(Row(forms::netdisk::kSite115Search), "x", ""), "http://www.google.com.hk/search?q=x");
}

}  // namespace
}  // namespace mj::search
