/*
 * Turns a click on a search button into a web address and opens it through the shell. Each row of
 * the fixed table ties a window's button to the box whose text is searched, a host, a path prefix,
 * an optional suffix and an optional filter box. SearchWindowHandlers gives a window one click
 * handler for each of its rows. On a click the boxes are read, their text is converted to the
 * CP936 form and percent-encoded, and host, prefix, text, suffix and filter are joined into an
 * http address.
 */
#include "search/Search.h"

#include "forms/Names.h"
#include "platform/Text.h"
#include "resources/Hosts.h"
#include "state/AppState.h"

namespace mj::search {
namespace {

// The prefix shared by the portal's engine rows; those rows differ only in the suffix that names
// the engine.
constexpr const char* kSearch = "/sou/search.asp?search=";

// A target of a window: its button, the box typed into, and the filter box beside it, if any.
constexpr SearchTarget Target(forms::ControlName button, forms::ControlName typed, Endpoint e, const char* prefix,
                              const char* suffix, forms::ControlName filter = {}) {
    // Only the button's window is kept; SearchClick reads the typed and filter boxes from that
    // same window.
    return {button.window, button.name, typed.name, e, prefix, suffix, filter.name};
}

using namespace forms;
constexpr SearchTarget kTargets[] = {
    Target(video::kYouku, video::kSearchBox, Endpoint::Portal, "/sou/search.asp?want=video&search=", "&engine=youku"),
    Target(video::kTudou, video::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=tudou"),
    Target(video::kKu6, video::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=ku6"),
    Target(video::kSixRooms, video::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=6"),
    Target(video::kSina, video::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=sina"),
    Target(video::kBaidu, video::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=baidu"),
    Target(video::kGoogle, video::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=google"),
    Target(video::kSoso, video::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=soso"),
    Target(video::kSogou, video::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=sogou"),
    Target(video::kBing, video::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=bing"),
    Target(video::kYoudao, video::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=youdao"),
    Target(movie::kVerycd, movie::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=verycd"),
    Target(movie::kDouban, movie::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=douban"),
    Target(movie::kMtime, movie::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=mtime"),
    Target(movie::kGougou, movie::kSearchBox, Endpoint::Portal, kSearch, "&want=video&engine=gougou"),
    Target(netdisk::kNetDiskSearch, netdisk::kSearchBox, Endpoint::NetDiskSearch, "/search?q=", nullptr),
    Target(netdisk::kRayfileSearch, netdisk::kSearchBox, Endpoint::WebSearch, "/search?q=", nullptr,
           netdisk::kRayfileFilter),
    Target(netdisk::kSite115Search, netdisk::kSearchBox, Endpoint::WebSearch, "/search?q=", nullptr,
           netdisk::kSite115Filter),
    Target(netdisk::kXunzai, netdisk::kSearchBox, Endpoint::Xunzai, "/?ac=search&key=", nullptr),
    Target(netdisk::kDisk800, netdisk::kSearchBox, Endpoint::Disk800, "/search.aspx?key=", nullptr),
    Target(main::kPortalSearchButton, main::kSearchBox, Endpoint::Portal, "/so.asp?k=", nullptr),
};

// The unreserved characters of RFC 3986; every other byte, a space included, is escaped.
bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::span<const SearchTarget> Targets() {
    return kTargets;
}

const char* HostOf(Endpoint e) {
    switch (e) {
        case Endpoint::Portal: return hosts::kPortal;
        case Endpoint::NetDiskSearch: return hosts::kNetDiskSearch;
        case Endpoint::Xunzai: return hosts::kXunzai;
        case Endpoint::Disk800: return hosts::kDisk800;
        case Endpoint::WebSearch: return hosts::kWebSearch;
    }
    return "";
}

// Example: "a b" becomes "a%20b", and a byte 0xD6 becomes "%D6" (0xD6 >> 4 = 13 picks 'D', 0xD6 &
// 0xF = 6 picks '6'). Reserving three times the size covers the case where every byte is escaped.
std::string PercentEncode(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string bytes = platform::ToCp936Form(utf8);
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::string ComposeAddress(const SearchTarget& t, std::string_view typed, std::string_view filter) {
    // The prefix is used without a null check, so every row must give one; the suffix and filter
    // are optional.
    std::string address = std::string("http://") + HostOf(t.endpoint) + t.prefix + PercentEncode(typed);
    if (t.suffix) address += t.suffix;
    if (t.filterBox) address += PercentEncode(filter);
    return address;
}

void OpenAddress(const std::string& address) {
    Sys().shell.Open(address);
}

void SearchClick(const SearchTarget& t) {
    auto& ui = Sys().ui;
    // The boxes are read at click time, so the address reflects what is typed at that moment.
    const std::string typed = ui.GetText(t.window, t.typedBox);
    const std::string filter = t.filterBox ? ui.GetText(t.window, t.filterBox) : std::string();
    OpenAddress(ComposeAddress(t, typed, filter));
}

platform::WindowHandlers SearchWindowHandlers(const std::string& window) {
    platform::WindowHandlers h;
    for (const SearchTarget& t : kTargets)
        if (window == t.window) h.clicked[t.button] = [&t] { SearchClick(t); };
    return h;
}

}  // namespace mj::search
