// What the library reads from a reply's head, as tables of the forms servers send.
#include <gtest/gtest.h>

#include "platform/download/Address.h"

namespace mj::dl {
namespace {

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
        ASSERT_EQ(r.has_value(), c.ok) << c.value;
        if (!r) continue;
        EXPECT_EQ(r->start, c.start) << c.value;
        EXPECT_EQ(r->end, c.end) << c.value;
        EXPECT_EQ(r->total, c.total) << c.value;
    }
}

TEST(ReplyHead, RetryAfterIsSecondsAndCapped) {
    EXPECT_EQ(RetryAfterMs("1", 30000), 1000);
    EXPECT_EQ(RetryAfterMs("0", 30000), 0);
    EXPECT_EQ(RetryAfterMs("120", 30000), 30000);
    EXPECT_EQ(RetryAfterMs("99999999999", 30000), 30000);
    EXPECT_EQ(RetryAfterMs("Sat, 12 Dec 2026 10:00:00 GMT", 30000), std::nullopt);  // a date: the library's wait
    EXPECT_EQ(RetryAfterMs("", 30000), std::nullopt);
    EXPECT_EQ(RetryAfterMs("-5", 30000), std::nullopt);
}

TEST(ReplyHead, HeaderNamesMatchWithoutCase) {
    EXPECT_EQ(HeaderValue("ETag: \"v1\"", "ETag"), "\"v1\"");
    EXPECT_EQ(HeaderValue("etag:\t\"v1\"  \r\n", "ETag"), "\"v1\"");
    EXPECT_EQ(HeaderValue("Location: /x", "ETag"), std::nullopt);
    EXPECT_EQ(HeaderValue("ETagged: x", "ETag"), std::nullopt);
    EXPECT_EQ(HeaderValue("ETag:", "ETag"), "");
}

}  // namespace
}  // namespace mj::dl
