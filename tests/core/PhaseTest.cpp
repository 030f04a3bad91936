// The update's decision table, row by row.
#include <gtest/gtest.h>

#include "update/Phase.h"

namespace mj::test {
namespace {

using P = UpdatePhase;
using E = UpdateEvent;

struct Row {
    P now;
    E event;
    P next;
};

TEST(UpdatePhase, EveryRowOfTheTable) {
    const Row rows[] = {
        // A press starts a task from wherever the last one stood.
        {P::Idle, E::Started, P::Connecting},
        {P::Failed, E::Started, P::Connecting},
        {P::Done, E::Started, P::Connecting},
        // The first counted byte; a server that starts the file again puts it back to connecting.
        {P::Connecting, E::Nothing, P::Connecting},
        {P::Connecting, E::Progress, P::Downloading},
        {P::Downloading, E::Progress, P::Downloading},
        {P::Downloading, E::Nothing, P::Connecting},
        // Every byte, counted or reported at the end, even with no reading in between.
        {P::Connecting, E::AllBytes, P::Done},
        {P::Downloading, E::AllBytes, P::Done},
        {P::Done, E::AllBytes, P::Done},
        {P::Done, E::Progress, P::Done},
        {P::Done, E::Nothing, P::Done},
        // A valid signature makes a downloaded installer ready to run; nothing else does.
        {P::Done, E::Verified, P::Ready},
        {P::Downloading, E::Verified, P::Downloading},
        {P::Failed, E::Verified, P::Failed},
        {P::Ready, E::AllBytes, P::Ready},
        {P::Ready, E::Progress, P::Ready},
        {P::Ready, E::Started, P::Connecting},
        // A failure from anywhere; readings after it change nothing until the next press.
        {P::Connecting, E::Failed, P::Failed},
        {P::Downloading, E::Failed, P::Failed},
        {P::Done, E::Failed, P::Failed},
        {P::Ready, E::Failed, P::Failed},
        {P::Failed, E::Progress, P::Failed},
        {P::Failed, E::AllBytes, P::Failed},
        {P::Idle, E::Progress, P::Idle},
        {P::Idle, E::AllBytes, P::Idle},
    };
    for (const Row& r : rows)
        EXPECT_EQ(NextPhase(r.now, r.event), r.next)
            << "from " << static_cast<int>(r.now) << " on " << static_cast<int>(r.event);
}

TEST(UpdatePhase, WhatAReadingTells) {
    const std::pair<int, E> cases[] = {{0, E::Nothing},    {1, E::Progress},   {500, E::Progress},
                                       {990, E::Progress}, {991, E::AllBytes}, {1000, E::AllBytes}};
    for (const auto& [position, event] : cases) EXPECT_EQ(ProgressEvent(position), event) << position;
}

}  // namespace
}  // namespace mj::test
