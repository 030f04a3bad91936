// The connection's decisions as tables: what a reply's head means, how a transfer ended, and what comes next.
#include <gtest/gtest.h>

#include <array>

#include "platform/engines/download/Decide.h"
#include "platform/engines/download/Task.h"

namespace mj::dl {
namespace {

// Comparing names instead of enum values makes a failure print readable text; "?" covers any value
// outside the switch.
const char* Name(Head h) {
    switch (h) {
        case Head::TakeFirst: return "TakeFirst";
        case Head::Take: return "Take";
        case Head::TakeSkipping: return "TakeSkipping";
        case Head::IgnoresRanges: return "IgnoresRanges";
        case Head::Redirect: return "Redirect";
        case Head::Busy: return "Busy";
        case Head::WrongRange: return "WrongRange";
        case Head::Changed: return "Changed";
        case Head::Final: return "Final";
    }
    return "?";
}

// Read by the rows' labels, each ReplyFacts gives: FTP or not, first reply or not, status,
// Content-Range, body length, validators, and whether a redirect target came. Validators hold
// ETag, Last-Modified, FTP SIZE and FTP MDTM in that order.
TEST(Decide, AReplyHeadIsJudgedByItsStatusRangeLengthAndValidators) {
    const Validators v1{"\"v1\"", "Sat, 12 Dec 2026 10:00:00 GMT", "", ""};
    const Validators v1TagOnly{"\"v1\"", "", "", ""};
    const Validators v2{"\"v2\"", "Sat, 12 Dec 2026 10:00:00 GMT", "", ""};
    const Validators lm2{"", "Sun, 13 Dec 2026 10:00:00 GMT", "", ""};
    const Validators ftp1{"", "", "300000", "20261212100000"};
    const Validators ftpBigger{"", "", "400000", "20261212100000"};
    const Validators ftpNewer{"", "", "300000", "20261213100000"};
    // want100 is exactly the range the task asks for, from byte 100 of 300000; other starts at 150
    // instead, and otherTotal keeps the start but reports another total, which the table treats as
    // a changed file.
    const ContentRange want100{100, 199, 300000}, other{150, 199, 300000}, otherTotal{100, 199, 999};
    const ContentRange fromStart{0, 99, 300000}, noTotal{0, 99, -1};
    const struct {
        const char* what;
        ReplyFacts reply;
        Head head;
        EndReason reason;
    } cases[] = {
        // The first reply: the length, from Content-Length or a range from the first byte.
        {"200 with a length", {false, true, 200, {}, 300000, v1, false}, Head::TakeFirst, EndReason::Other},
        {"206 from byte 0", {false, true, 206, fromStart, 100, v1, false}, Head::TakeFirst, EndReason::Other},
        {"206 from the middle", {false, true, 206, want100, 100, v1, false}, Head::Final, EndReason::Refused},
        {"206 of an unknown total", {false, true, 206, noTotal, 100, v1, false}, Head::Final, EndReason::Refused},
        {"200 without a length", {false, true, 200, {}, -1, v1, false}, Head::Final, EndReason::NoLength},
        {"FTP with SIZE", {true, true, 0, {}, 300000, ftp1, false}, Head::TakeFirst, EndReason::Other},
        {"FTP without SIZE", {true, true, 0, {}, -1, {}, false}, Head::Final, EndReason::NoLength},
        // Statuses, whichever request.
        {"301 with a target", {false, false, 301, {}, 0, {}, true}, Head::Redirect, EndReason::Other},
        {"302 without a target", {false, true, 302, {}, 0, {}, false}, Head::Final, EndReason::Refused},
        {"307", {false, true, 307, {}, 0, {}, true}, Head::Final, EndReason::Refused},
        {"503", {false, false, 503, {}, 0, {}, false}, Head::Busy, EndReason::Refused},
        {"429", {false, true, 429, {}, 0, {}, false}, Head::Busy, EndReason::Refused},
        {"404", {false, false, 404, {}, 5, {}, false}, Head::Final, EndReason::NotFound},
        {"410", {false, true, 410, {}, 5, {}, false}, Head::Final, EndReason::NotFound},
        {"500", {false, false, 500, {}, 5, {}, false}, Head::Final, EndReason::Refused},
        // Later replies: the range asked for, of the version being written.
        {"the range, same ETag", {false, false, 206, want100, 100, v1, false}, Head::Take, EndReason::Other},
        {"the range, no validators", {false, false, 206, want100, 100, {}, false}, Head::Take, EndReason::Other},
        {"the range, ETag only", {false, false, 206, want100, 100, v1TagOnly, false}, Head::Take, EndReason::Other},
        {"the range, another ETag", {false, false, 206, want100, 100, v2, false}, Head::Changed, EndReason::Changed},
        {"the range, another date", {false, false, 206, want100, 100, lm2, false}, Head::Changed, EndReason::Changed},
        {"another range", {false, false, 206, other, 50, v1, false}, Head::WrongRange, EndReason::Other},
        {"another total", {false, false, 206, otherTotal, 100, v1, false}, Head::Changed, EndReason::Changed},
        {"a 206 without Content-Range", {false, false, 206, {}, 100, v1, false}, Head::WrongRange, EndReason::Other},
        {"200 of the same file", {false, false, 200, {}, 300000, v1, false}, Head::TakeSkipping, EndReason::Other},
        {"200 of another length", {false, false, 200, {}, 300001, v1, false}, Head::Changed, EndReason::Changed},
        {"200 of another version", {false, false, 200, {}, 300000, v2, false}, Head::Changed, EndReason::Changed},
        {"FTP, same SIZE and MDTM", {true, false, 0, {}, 200, ftp1, false}, Head::Take, EndReason::Other},
        {"FTP, another SIZE", {true, false, 0, {}, 200, ftpBigger, false}, Head::Changed, EndReason::Changed},
        {"FTP, another MDTM", {true, false, 0, {}, 200, ftpNewer, false}, Head::Changed, EndReason::Changed},
    };
    for (const auto& c : cases) {
        // Every row meets the same task: total 300000, asking from byte 100, with v1 or ftp1 as
        // the version being written and mayWalk on. With that task, a later 200 of the same length
        // and version is TakeSkipping.
        TaskFacts task;
        task.total = 300000;
        task.want = 100;
        task.validators = c.reply.ftp ? ftp1 : v1;
        task.mayWalk = true;
        const HeadVerdict v = JudgeHead(c.reply, task);
        EXPECT_STREQ(Name(v.head), Name(c.head)) << c.what;
        // A reason is checked only for heads that end or pause something; for the others the rows'
        // Other is not compared.
        if (v.head == Head::Final || v.head == Head::Changed || v.head == Head::Busy) {
            EXPECT_EQ(v.reason, c.reason) << c.what;
        }
        // Every head that neither takes data nor follows a redirect must explain itself in why.
        if (v.head != Head::TakeFirst && v.head != Head::Take && v.head != Head::TakeSkipping &&
            v.head != Head::Redirect) {
            EXPECT_FALSE(v.why.empty()) << c.what << ": a reason in words";
        }
    }
    // A server that ignores ranges: one connection walks the file, the others step aside.
    TaskFacts task{300000, 100, v1, false};
    // The same later 200 that gave TakeSkipping above gives IgnoresRanges once the task's mayWalk
    // is false.
    EXPECT_EQ(JudgeHead({false, false, 200, {}, 300000, v1, false}, task).head, Head::IgnoresRanges);
}

// JudgeTransfer maps libcurl's result plus three flags to an Ending. By the labels, the flags say
// whether the range finished, whether a short 206 delivered all it promised, and whether a range
// was ever taken. A CURLE_OK that leaves the range unfinished is Cut if a range was taken and
// Final if not.
TEST(Decide, ATransferEndsByLibcurlsResultAndWhereItsRangeStands) {
    const struct {
        const char* what;
        TransferFacts facts;
        Ending ending;
        EndReason reason;
    } cases[] = {
        {"range done", {CURLE_OK, true, false, true}, Ending::RangeDone, EndReason::Other},
        {"a short 206, all of it", {CURLE_OK, false, true, true}, Ending::ShortButValid, EndReason::Other},
        {"closed early", {CURLE_OK, false, false, true}, Ending::Cut, EndReason::CannotConnect},
        {"no range was ever taken", {CURLE_OK, false, false, false}, Ending::Final, EndReason::Refused},
        {"cut mid-body", {CURLE_PARTIAL_FILE, false, false, true}, Ending::Cut, EndReason::CannotConnect},
        {"refused port", {CURLE_COULDNT_CONNECT, false, false, false}, Ending::Cut, EndReason::CannotConnect},
        {"timed out", {CURLE_OPERATION_TIMEDOUT, false, false, true}, Ending::Cut, EndReason::CannotConnect},
        {"FTP: no such file", {CURLE_REMOTE_FILE_NOT_FOUND, false, false, false}, Ending::Final, EndReason::NotFound},
        {"FTP: login refused", {CURLE_LOGIN_DENIED, false, false, false}, Ending::Final, EndReason::Refused},
        {"FTP: REST refused", {CURLE_FTP_COULDNT_USE_REST, false, false, true}, Ending::Final, EndReason::Refused},
        {"FTP: file now shorter", {CURLE_BAD_DOWNLOAD_RESUME, false, false, true}, Ending::Changed, EndReason::Changed},
        {"a scheme not spoken", {CURLE_UNSUPPORTED_PROTOCOL, false, false, false}, Ending::Final, EndReason::Refused},
        {"no libcurl", {CURLE_FAILED_INIT, false, false, false}, Ending::Final, EndReason::NoLibrary},
        {"anything else", {CURLE_RECV_ERROR, false, false, true}, Ending::Cut, EndReason::CannotConnect},
    };
    for (const auto& c : cases) {
        const EndingVerdict v = JudgeTransfer(c.facts);
        EXPECT_EQ(static_cast<int>(v.ending), static_cast<int>(c.ending)) << c.what;
        // Endings that stop short must carry a reason and a why in the program's own words, so no
        // libcurl code name may appear in it.
        if (v.ending != Ending::RangeDone && v.ending != Ending::ShortButValid) {
            EXPECT_EQ(v.reason, c.reason) << c.what;
            EXPECT_FALSE(v.why.empty()) << c.what;
            EXPECT_EQ(v.why.find("CURL"), std::string::npos) << c.what << ": the program's own words";
        }
    }
    // Known codes get a fixed message, and unknown ones a general message with the number
    // appended, as code 77 shows.
    EXPECT_EQ(DescribeCurl(static_cast<CURLcode>(3)), "地址格式不正确");
    EXPECT_EQ(DescribeCurl(static_cast<CURLcode>(77)), "网络错误 (代码 77)");
}

// NextStep changes the Tally {failures, quickInARow} in place. For example, a cut after 10240
// bytes from {2, 0} asks again at once and leaves {0, 1}, since data clears failures. Once
// quickInARow is already kQuickRetries, the next cut pauses and resets to {0, 0}. A cut after only
// 100 bytes counts as a failure, like one with no data: {0, 3} waits and becomes {1, 0}.
TEST(Decide, TheNextStepFollowsFromTheEndingAndTheConnectionsTally) {
    // A cut or busy reply met at failures == kMax ends the task and leaves failures at kMax + 1.
    constexpr int kMax = 3;
    const struct {
        const char* what;
        RequestEnd end;
        Tally before;
        Step step;
        Tally after;
    } cases[] = {
        {"a whole range", {Ending::RangeDone, false, 1000}, {2, 5}, Step::TakeNext, {0, 0}},
        {"a short 206", {Ending::ShortButValid, false, 65536}, {1, 3}, Step::TakeNext, {0, 0}},
        {"stopped before the length", {Ending::RangeDone, true, 0}, {0, 0}, Step::EndConnection, {0, 0}},
        {"cut after data", {Ending::Cut, false, 10240}, {2, 0}, Step::AskAgainNow, {0, 1}},
        {"cut after data, many in a row", {Ending::Cut, false, 10240}, {1, kQuickRetries}, Step::PauseThenAsk, {0, 0}},
        {"cut after a trickle", {Ending::Cut, false, 100}, {0, 3}, Step::WaitThenAsk, {1, 0}},
        {"cut before data", {Ending::Cut, false, 0}, {1, 0}, Step::WaitThenAsk, {2, 0}},
        {"cut, retries used up", {Ending::Cut, false, 0}, {kMax, 0}, Step::EndTask, {kMax + 1, 0}},
        {"a range that starts elsewhere", {Ending::WrongRange, false, 0}, {0, 0}, Step::WaitThenAsk, {1, 0}},
        {"busy", {Ending::Busy, false, 0}, {0, 4}, Step::WaitRetryAfter, {1, 0}},
        {"busy, retries used up", {Ending::Busy, false, 0}, {kMax, 0}, Step::EndTask, {kMax + 1, 0}},
        {"a redirect", {Ending::Redirect, true, 0}, {1, 1}, Step::Follow, {1, 1}},
        {"the file changed", {Ending::Changed, false, 5000}, {0, 0}, Step::EndConnection, {0, 0}},
        {"the task stops", {Ending::Stopped, false, 5000}, {0, 0}, Step::EndConnection, {0, 0}},
        {"a final status", {Ending::Final, true, 0}, {0, 0}, Step::EndTask, {0, 0}},
        {"the disk failed", {Ending::LocalFile, false, 100}, {0, 0}, Step::EndTask, {0, 0}},
    };
    for (const auto& c : cases) {
        // A copy, so that NextStep can change it and each field is compared with the row's after.
        Tally t = c.before;
        EXPECT_EQ(static_cast<int>(NextStep(c.end, t, kMax)), static_cast<int>(c.step)) << c.what;
        EXPECT_EQ(t.failures, c.after.failures) << c.what;
        EXPECT_EQ(t.quickInARow, c.after.quickInARow) << c.what;
    }
}

// Only kinds present on both sides are compared. An empty set matches anything and a missing ETag
// is no difference, but any shared date, SIZE or MDTM that differs makes the versions differ.
TEST(Decide, VersionsAgreeOnEveryKindBothSidesCarry) {
    EXPECT_TRUE(SameVersion({"\"a\"", "", "", ""}, {"\"a\"", "x", "", ""}));
    EXPECT_TRUE(SameVersion({"", "d1", "", ""}, {"\"a\"", "d1", "", ""}));
    EXPECT_TRUE(SameVersion({"\"a\"", "d1", "", ""}, {}));
    EXPECT_FALSE(SameVersion({"\"a\"", "d1", "", ""}, {"\"a\"", "d2", "", ""}));
    EXPECT_FALSE(SameVersion({"", "", "10", "t1"}, {"", "", "11", "t1"}));
    EXPECT_FALSE(SameVersion({"", "", "10", "t1"}, {"", "", "", "t2"}));
}

// Neighbouring finished pieces (pos == end) merge into one spanning both, even when listed out of
// order; an unfinished piece is kept as it is and no merge crosses it. An empty list stays empty.
TEST(Pieces, FinishedNeighboursBecomeOneAndNothingElseChanges) {
    // start, end, pos: done when pos reaches end.
    auto make = [](std::vector<std::array<std::int64_t, 3>> rows) {
        std::vector<PiecePtr> out;
        for (const auto& [s, e, p] : rows) {
            auto pc = std::make_shared<Piece>();
            pc->start = s;
            pc->end = e;
            pc->pos = p;
            out.push_back(pc);
        }
        return out;
    };
    auto shape = [](const std::vector<PiecePtr>& v) {
        std::vector<std::array<std::int64_t, 3>> out;
        // end and pos are atomics, so they are loaded to compare plain numbers.
        for (const auto& pc : v) out.push_back({pc->start, pc->end.load(), pc->pos.load()});
        return out;
    };
    using S = std::vector<std::array<std::int64_t, 3>>;
    const struct {
        const char* what;
        S before, after;
    } cases[] = {
        {"all done, out of order", {{200, 300, 300}, {0, 100, 100}, {100, 200, 200}}, {{0, 300, 300}}},
        {"an unfinished one in between",
         {{0, 100, 100}, {100, 200, 150}, {200, 300, 300}, {300, 400, 400}},
         {{0, 100, 100}, {100, 200, 150}, {200, 400, 400}}},
        {"nothing done", {{0, 100, 10}, {100, 200, 120}}, {{0, 100, 10}, {100, 200, 120}}},
        {"a split's halves", {{0, 50, 50}, {50, 100, 100}, {100, 150, 120}}, {{0, 100, 100}, {100, 150, 120}}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<PiecePtr> pieces = make(c.before);
        CompactPieces(pieces);
        EXPECT_EQ(shape(pieces), c.after) << c.what;
    }
}

}  // namespace
}  // namespace mj::dl
