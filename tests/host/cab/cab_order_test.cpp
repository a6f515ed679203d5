// The order of the cab's controls and the claim of its page: numbered commands are taken in their order whatever
// order they arrive in (one that overtakes another is held), a repeat or one too far ahead is refused, a command
// the cab cannot take keeps its place; a page silent for the guard's claimSilence loses the cab to the next one.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/cab/cab_guard.hpp"
#include "host/cab/cab_json.hpp"
#include "host/cab/cab_runner.hpp"
#include "host/drive/drive.hpp"

namespace {

using atshost::CabCommand;

CabCommand power(std::uint64_t seq, std::int32_t value) {
    CabCommand c;
    c.control.kind = atshost::CabControl::Kind::Power;
    c.control.value = value;
    c.seq = seq;
    return c;
}

TEST(CabOrder, TakesNumberedCommandsInTheirOrder) {
    const atshost::Drive drive;
    atshost::CabRunner runner;
    struct Step {
        CabCommand command;
        bool refused;
        std::uint64_t nextSeq;  // the view's after it
    };
    const Step steps[] = {
        {power(2, 2), false, 1},   // ahead of 1: held
        {power(3, 3), false, 1},   // held too
        {power(1, 1), false, 4},   // 1 arrives: 1, 2, 3 are taken
        {power(2, 4), true, 4},    // a repeat
        {power(4, 99), true, 5},   // a power the train has not: refused, and its number taken
        {power(5 + atshost::CabRunner::heldCommands, 1), true, 5},  // too far ahead
        {power(5, 1), false, 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command.seq);
        EXPECT_EQ(runner.queue(s.command, drive, nullptr).has_value(), s.refused);
        EXPECT_EQ(runner.view(0, 0).nextSeq, s.nextSeq);
    }
}

TEST(CabOrder, ReadsTheNumberOfACommand) {
    EXPECT_EQ(atshost::parseCabCommand(R"({"do":"power","value":3,"seq":7})").seq, 7u);
    EXPECT_EQ(atshost::parseCabCommand(R"({"do":"power","value":3})").seq, 0u);
    // A numbered command the cab cannot read is refused in its place, with why.
    const CabCommand unread = atshost::parseCabCommand(R"({"do":"fly","seq":2})");
    EXPECT_EQ(unread.kind, CabCommand::Kind::Refused);
    EXPECT_EQ(unread.seq, 2u);
    EXPECT_EQ(unread.refused, "unknown command \"fly\"");
    for (const char* body : {R"({"do":"power","value":3,"seq":0})", R"({"do":"power","value":3,"seq":"1"})",
                             R"({"do":"fly"})"}) {
        EXPECT_THROW(atshost::parseCabCommand(body), std::invalid_argument) << body;
    }
}

TEST(CabGuard, ASilentPageLosesTheCabToTheNext) {
    atshost::CabGuard::Clock::time_point now{};
    atshost::CabGuard guard("t0ken", 8080, [&] { return now; });
    const std::string first = "first-page-0123456789";
    const std::string second = "second-page-0123456789";
    const auto ask = [&](const std::string& claim) {
        return guard.refusal({"127.0.0.1:8080", std::nullopt, "t0ken", claim, true});
    };
    EXPECT_FALSE(ask(first));
    now += atshost::CabGuard::claimSilence / 2;
    EXPECT_TRUE(ask(second)) << "the first page still polls";
    EXPECT_FALSE(ask(first));
    now += atshost::CabGuard::claimSilence - std::chrono::milliseconds(1);
    EXPECT_TRUE(ask(second)) << "not silent long enough";
    now += std::chrono::milliseconds(1);
    EXPECT_FALSE(ask(second)) << "the first page has been silent for claimSilence";
    EXPECT_TRUE(guard.tookOver(second));
    EXPECT_FALSE(guard.tookOver(first));
    EXPECT_TRUE(ask(first)) << "the first page, back, is refused";
}

}  // namespace
