/*
 * Tests session tokens. A token taken from current() stays current until end(); after that,
 * runIfCurrent skips its work and returns false, while a newly taken token is current. A
 * default-constructed token is never current.
 */
#include "VellicorApp/Core/UserSession.hpp"

#include <gtest/gtest.h>

using vellicor::UserSession;

namespace {

TEST(UserSessionTest, WorkOfASessionRunsOnlyUntilItEnds) {
    const auto before = UserSession::current();
    EXPECT_TRUE(UserSession::isCurrent(before));
    int ran = 0;
    EXPECT_TRUE(UserSession::runIfCurrent(before, [&] { ++ran; }));
    EXPECT_EQ(ran, 1);

    UserSession::end();
    const auto after = UserSession::current();
    EXPECT_FALSE(UserSession::isCurrent(before));
    EXPECT_FALSE(UserSession::runIfCurrent(before, [&] { ++ran; }));
    EXPECT_EQ(ran, 1) << "the ended session's work does not run";
    EXPECT_TRUE(UserSession::isCurrent(after));
    // An empty function with a current token still counts as run and returns true.
    EXPECT_TRUE(UserSession::runIfCurrent(after, {})) << "no work is nothing to run";
}

TEST(UserSessionTest, ATokenNeverTakenIsNeverCurrent) {
    EXPECT_FALSE(UserSession::isCurrent(UserSession::Token{}));
}

} // namespace
