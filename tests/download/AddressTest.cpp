// What the library reads from a reply's head, as tables of the forms servers send.
#include <gtest/gtest.h>

#include "platform/engines/download/Address.h"

namespace mj::dl {
namespace {

// Each row gives a Content-Range value and whether it must parse; the start, end and total matter
// only for rows that must parse, and -1 as total matches the "*" of an unknown length. The failing
// rows cover an end at or past the total, an end before the start, a missing total, trailing text,
// another unit, a negative start and a total too long to be a length.
TEST(ReplyHead, ContentRangeIsReadWholeOrNotAtAll) {
    struct Case {
        const char* value;
        bool ok;
        std::int64_t start, end, total;
    } cases[] = {
        {"bytes 0-99/300000", true, 0, 99, 300000},
        {"bytes 100-199/*", true, 100, 199, -1},
        {"bytes=5-5/6", true, 5, 5, 6},
        {"BYTES 0-0/1", true, 0, 0, 1},
        {"bytes 0-99/99", false, 0, 0, 0},   // a range past the file's end
        {"bytes 10-5/100", false, 0, 0, 0},  // backwards
        {"bytes */300000", false, 0, 0, 0},  // "unsatisfied": no range at all
        {"bytes 0-99", false, 0, 0, 0},
        {"bytes 0-99/300000 junk", false, 0, 0, 0},
        {"items 0-99/300000", false, 0, 0, 0},
        {"bytes -1-99/300000", false, 0, 0, 0},
        {"bytes 0-99/99999999999999999999", false, 0, 0, 0},  // too long to be a length
    };
    for (const auto& c : cases) {
        const auto r = ParseContentRange(c.value);
        // ASSERT rather than EXPECT ends the whole test at the first row whose success is wrong,
        // and the streamed value names that row in the failure.
        ASSERT_EQ(r.has_value(), c.ok) << c.value;
        if (!r) continue;
        EXPECT_EQ(r->start, c.start) << c.value;
        EXPECT_EQ(r->end, c.end) << c.value;
        EXPECT_EQ(r->total, c.total) << c.value;
    }
}

// RetryAfterMs(value, cap, now) accepts whole seconds or a GMT date measured against now, clamped
// to between 1000 ms and the cap. For example, "120" gives 120000 ms, which is cut to 30000, and
// "0" or a date in the past gives 1000. Other zones, impossible days, empty text, negatives and
// words give nullopt.
TEST(ReplyHead, RetryAfterIsSecondsOrADateWithinOneToThirtySeconds) {
    const std::int64_t now = *ParseHttpDate("Sat, 12 Dec 2026 10:00:00 GMT");
    const struct {
        const char* value;
        std::optional<int> ms;
    } cases[] = {
        {"1", 1000},
        {"0", 1000},  // never sooner than a second
        {"7", 7000},
        {"120", 30000},
        {"99999999999", 30000},
        {"Sat, 12 Dec 2026 10:00:05 GMT", 5000},
        {"Sat, 12 Dec 2026 09:59:00 GMT", 1000},  // in the past
        {"Sun, 13 Dec 2026 10:00:00 GMT", 30000},
        {"Sat, 12 Dec 2026 10:00:05 UTC", std::nullopt},
        {"Sat, 32 Dec 2026 10:00:05 GMT", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RetryAfterMs(c.value, 30000, now), c.ms) << c.value;
    // ParseHttpDate returns seconds since the Unix epoch; these checks pin the epoch itself, an
    // ordinary date and a leap day.
    EXPECT_EQ(ParseHttpDate("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
    EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(ParseHttpDate("Tue, 29 Feb 2028 12:00:00 GMT"), 1835438400);
}

// UserInfoOf percent-decodes the password (p%40ss becomes p@ss). WithoutUserInfo drops user and
// password, and Redacted keeps the user but shows a present password as ***. A user with no
// password is left as written.
TEST(Addresses, UserInformationIsUsedButNeverShown) {
    const struct {
        const char* url;
        const char* user;  // nullptr: none
        const char* password;
        const char* without;
        const char* redacted;
    } cases[] = {
        {"http://a:b@h/x/y", "a", "b", "http://h/x/y", "http://a:***@h/x/y"},
        {"ftp://alice:p%40ss@h:21/f", "alice", "p@ss", "ftp://h:21/f", "ftp://alice:***@h:21/f"},
        {"ftp://alice@h/f", "alice", "", "ftp://h/f", "ftp://alice@h/f"},
        {"http://h/x@y", nullptr, nullptr, "http://h/x@y", "http://h/x@y"},  // an @ in the path is no user
        {"http://h/", nullptr, nullptr, "http://h/", "http://h/"},
    };
    for (const auto& c : cases) {
        const auto info = UserInfoOf(c.url);
        // A null user in a row means UserInfoOf must return nothing; ASSERT stops before info is
        // read if that disagrees.
        ASSERT_EQ(info.has_value(), c.user != nullptr) << c.url;
        if (info) {
            EXPECT_EQ(info->user, c.user) << c.url;
            EXPECT_EQ(info->password, c.password) << c.url;
        }
        EXPECT_EQ(WithoutUserInfo(c.url), c.without) << c.url;
        EXPECT_EQ(Redacted(c.url), c.redacted) << c.url;
    }
}

// Spaces, quotes, tabs, angle brackets and non-ASCII bytes in the path and query become uppercase
// %XX, existing escapes are left alone, and everything before the path, user info included, is
// untouched.
TEST(Addresses, WhatABrowserWouldEncodeIsEncodedAfterTheHost) {
    EXPECT_EQ(EncodeForRequest("http://h/my setup.exe"), "http://h/my%20setup.exe");
    EXPECT_EQ(EncodeForRequest("http://h/a?q=x y&z=\"1\""), "http://h/a?q=x%20y&z=%221%22");
    EXPECT_EQ(EncodeForRequest("http://h/%D6%D0"), "http://h/%D6%D0") << "escapes stay";
    EXPECT_EQ(EncodeForRequest("http://h/\xd6\xd0.exe"), "http://h/%D6%D0.exe");
    EXPECT_EQ(EncodeForRequest("http://h/a\tb<c>"), "http://h/a%09b%3Cc%3E");
    EXPECT_EQ(EncodeForRequest("http://u:p w@h/"), "http://u:p w@h/") << "nothing before the path";
}

// The name must match the whole text before the colon, in any case; blanks after the colon and
// trailing whitespace with CRLF are trimmed, and an empty value is an empty string rather than
// nullopt.
TEST(ReplyHead, HeaderNamesMatchWithoutCase) {
    EXPECT_EQ(HeaderValue("ETag: \"v1\"", "ETag"), "\"v1\"");
    EXPECT_EQ(HeaderValue("etag:\t\"v1\"  \r\n", "ETag"), "\"v1\"");
    EXPECT_EQ(HeaderValue("Location: /x", "ETag"), std::nullopt);
    EXPECT_EQ(HeaderValue("ETagged: x", "ETag"), std::nullopt);
    EXPECT_EQ(HeaderValue("ETag:", "ETag"), "");
}

}  // namespace
}  // namespace mj::dl
