/*
 * Tests the Outcome type and its Hold. An outcome is shown, held or refused, and match sends each
 * case to its own handler. A held outcome's whenSettled handler gets a two-case FinalOutcome once,
 * and only on a later turn of the main queue, however the Hold ends: settled, refused, settled
 * twice, dropped, or following a second hold. The local describe overloads turn outcomes into
 * text, and listen attaches a recorder to a held outcome. Each case compares that record with the
 * expected text after pumping the queue.
 */
#include "VellicorApp/Core/Outcome.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vellicor;

namespace {

/// "shown", "refused: REASON" (with " (later)" when it may be retried) or "held".
std::string describe(Outcome outcome) {
    // Handlers go in the order shown, held, refused, and match is called on a moved outcome. For
    // example, refusedForNow("a gate is up") sets retryLater, so the text is "refused: a gate is
    // up (later)".
    return std::move(outcome).match([] { return std::string("shown"); }, [](HeldOutcome) { return std::string("held"); },
                                    [](const Refusal& refusal) {
                                        return "refused: " + refusal.reason + (refusal.retryLater ? " (later)" : "");
                                    });
}

// A FinalOutcome has no held case, so this overload takes two handlers and leaves out the retry
// marker.
std::string describe(const FinalOutcome& settled) {
    return settled.match([] { return std::string("shown"); },
                         [](const Refusal& refusal) { return "refused: " + refusal.reason; });
}

/// Installs a handler on a held outcome that records what it hears.
void listen(Outcome outcome, std::vector<std::string>& heard) {
    // The test fails if the outcome is not held. The vector is captured by reference, so it must
    // outlive the hold until the queue delivers the final outcome.
    std::move(outcome).match([] { FAIL() << "not held"; },
                             [&heard](HeldOutcome later) {
                                 std::move(later).whenSettled(
                                     [&heard](FinalOutcome settled) { heard.push_back(describe(settled)); });
                             },
                             [](const Refusal&) { FAIL() << "not held"; });
}

TEST(OutcomeTest, EachCaseReachesItsOwnHandler) {
    EXPECT_EQ(describe(Outcome::shown()), "shown");
    EXPECT_EQ(describe(Outcome::refused("no tab")), "refused: no tab");
    EXPECT_EQ(describe(Outcome::refusedForNow("a gate is up")), "refused: a gate is up (later)");
    EXPECT_EQ(describe(Hold("The record").outcome()), "held");
    EXPECT_EQ(describe(FinalOutcome::shown()), "shown");
    // Wrapping a FinalOutcome in an Outcome keeps its retry flag, so the three-case describe adds
    // " (later)".
    EXPECT_EQ(describe(Outcome(FinalOutcome::refused({"gone", true}))), "refused: gone (later)");
}

// Whatever becomes of what holds a request, its caller hears once, on a
// later turn of the main queue, and never "held" again.
TEST(OutcomeTest, AHeldOutcomeSettlesOnceHoweverItsHoldEnds) {
    // end finishes the outer hold and may put a second hold into the optional. heard is the record
    // expected after both pumps.
    struct Case {
        const char* name;
        std::function<void(Hold&, std::optional<Hold>&)> end;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"shown", [](Hold& hold, auto&) { hold.settle(Outcome::shown()); }, {"shown"}},
        {"refused", [](Hold& hold, auto&) { hold.refuse("no page"); }, {"refused: no page"}},
        {"settled twice: the first counts",
         [](Hold& hold, auto&) {
             // The refusal after this settle is ignored, so the listener records only "shown".
             hold.settle(Outcome::shown());
             hold.refuse("late");
         },
         {"shown"}},
        {"dropped unsettled", [](Hold&, auto&) {}, {"refused: The record was dropped before it showed."}},
        {"following another hold that shows",
         [](Hold& hold, std::optional<Hold>& inner) {
             // The outer hold is settled with the inner hold's still-held outcome, so its listener
             // waits on the inner hold.
             inner.emplace("The screen");
             hold.settle(inner->outcome());
             inner->settle(Outcome::shown());
         },
         {"shown"}},
        {"following another hold that is dropped",
         [](Hold& hold, std::optional<Hold>& inner) {
             inner.emplace("The screen");
             hold.settle(inner->outcome());
             // Dropping the inner hold unsettled refuses with the inner hold's own name, "The
             // screen", not "The record".
             inner.reset();
         },
         {"refused: The screen was dropped before it showed."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> heard;
        // The inner hold lives outside the block, so it survives the outer hold and its copy being
        // destroyed.
        std::optional<Hold> inner;
        {
            Hold hold("The record");
            listen(hold.outcome(), heard);
            // The copy is destroyed together with the original at the end of the block, and every
            // expected list has a single entry. Two Hold objects ending therefore still report
            // once.
            const Hold copy = hold;
            c.end(hold, inner);
            // Even when end settles synchronously, nothing is heard until the queue turns.
            EXPECT_TRUE(heard.empty()) << "never before the next turn";
        }
        // The first pump delivers the final outcome. Releasing the inner hold and pumping again
        // checks that nothing more arrives, for example after an inner hold that had already
        // shown.
        testsupport::pump();
        inner.reset();
        testsupport::pump();
        EXPECT_EQ(heard, c.heard);
    }
}

TEST(OutcomeTest, AHandlerInstalledAfterTheOutcomeCameStillHearsIt) {
    Hold hold("The link");
    auto outcome = hold.outcome();
    hold.settle(Outcome::refusedForNow("no screen"));
    // The hold counts as settled at once, even though delivery waits for the queue.
    EXPECT_TRUE(hold.isSettled());
    // The queue is pumped before any handler exists, so the settled outcome must be kept for a
    // handler installed later.
    testsupport::pump();
    std::vector<std::string> heard;
    // Only the held arm can run here; the other two are left empty on purpose.
    std::move(outcome).match([] {},
                             [&heard](HeldOutcome later) {
                                 std::move(later).whenSettled([&heard](FinalOutcome settled) {
                                     settled.match([&heard] { heard.push_back("shown"); },
                                                   [&heard](const Refusal& refusal) {
                                                       heard.push_back(refusal.reason +
                                                                       (refusal.retryLater ? " (later)" : ""));
                                                   });
                                 });
                             },
                             [](const Refusal&) {});
    // The test pumps again before checking, which allows delivery to the late handler on a later
    // turn.
    testsupport::pump();
    EXPECT_EQ(heard, std::vector<std::string>{"no screen (later)"});
}

} // namespace
