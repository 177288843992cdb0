/*
 * Checks how the page-message gate sorts script-message names and how it delivers a message. In
 * the first test, pageCommandKind maps each name that makes the app act to an InboundCommandKind,
 * and gives no kind for names that report page state or ask for something the page may read. The
 * second test uses the shared HybridTest fixture and shows that passPageMessage hands a message to
 * its handler straight away.
 */
#include "VellicorApp/Hybrid/PageMessageGate.hpp"

#include "VellicorApp/Hybrid/AuthenticationMessageHandler.hpp"
#include "VellicorApp/Hybrid/InstrumentationMessageHandler.hpp"
#include "VellicorApp/Hybrid/InvokeNativeEventMessageHandler.hpp"
#include "VellicorApp/Hybrid/WebAppEventMessageHandler.hpp"
#include "tests/Hybrid/HybridTestSupport.hpp"

#include "Platform/SDKs/Tarnix/BridgeBuilder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace vellicor;

namespace {

using HybridTest = hybridtest::HybridTest;

TEST(PageMessageGateTest, EveryMessageThatActsIsACommandAndOnlyStateAndReadsPass) {
    using Kind = InboundCommandKind;
    using Type = AuthenticationMessageHandler::MessageType;
    // Each case pairs a message name with the kind expected back; std::nullopt means the name
    // passes without being treated as a command.
    const struct {
        std::string name;
        std::optional<Kind> kind;
    } cases[] = {
        {InvokeNativeEventMessageHandler::kMessageName, Kind::pageNativeEvent},
        {std::string(AuthenticationMessageHandler::rawValue(Type::login)), Kind::pageSignIn},
        {std::string(AuthenticationMessageHandler::rawValue(Type::logoutCurrentUser)), Kind::pageSignOut},
        {platform::tarnixbridge::WebBridge::kHandlerName, Kind::pluginCall},
        // What tells of the page's state, or reads what the page may read, passes.
        {WebAppEventMessageHandler::kBootstrapDone, std::nullopt},
        {WebAppEventMessageHandler::kPageLoadDone, std::nullopt},
        {InstrumentationMessageHandler::kMessageName, std::nullopt},
        {std::string(AuthenticationMessageHandler::rawValue(Type::getAuthCredentials)), std::nullopt},
        {std::string(AuthenticationMessageHandler::rawValue(Type::getAppHomeUrl)), std::nullopt},
        // A name the app does not know is a command, not a pass.
        {"futureFeature", Kind::pageMessage},
        {"", Kind::pageMessage},
        {"AUTHENTICATE", Kind::pageMessage},
        {"webAppEventPageLoadDone ", Kind::pageMessage},
    };
    // The last four cases show the match is exact: an unknown name, the empty name, an upper-case
    // name and a name with a trailing space all fall to the generic pageMessage kind.
    for (const auto& c : cases) {
        // The name is quoted in the trace so the empty name and the one ending in a space can be
        // told apart in a failure.
        SCOPED_TRACE("\"" + c.name + "\"");
        EXPECT_EQ(pageCommandKind(c.name), c.kind);
    }
}

TEST_F(HybridTest, APageMessageGoesToItsHandlerAtOnceWhileTheAppHasNoCommandPathYet) {
    int delivered = 0;
    hybridtest::Replies replies;
    // The handler runs before passPageMessage returns, so delivered is already 1 on the next line,
    // and no reply is sent, so the reply count stays at zero.
    passPageMessage(hybridtest::message("invokeNativeEvent"), [&] { ++delivered; }, replies.handler());
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(replies.count(), 0u);
}

} // namespace
