/*
 * Tests for the web-view configuration factory. Each factory builds one configuration and reuses
 * it: it has the user agent name, inline media playback, and three main-frame page-world user
 * scripts in a set order. Two scripts are read from the package's www folder and one is built from
 * the context's client features. The configuration's content controller turns away oversized page
 * messages before any handler sees them, logging a warning and replying with a matching error. A
 * missing or non-text script file ends the process with a message naming the script. The death
 * tests swap resource paths through an edited bundle installed as the context's bundle.
 */
#include "VellicorApp/Hybrid/WebViewConfigurationFactory.hpp"

#include "VellicorApp/Hybrid/ClientFeatures.hpp"
#include "VellicorApp/Hybrid/JSCallDispatchEventHandler.hpp"

#include "tests/Hybrid/HybridTestSupport.hpp"
#include "tests/support/PngImages.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace vellicor;
using platform::web::UserScriptInjectionTime;

namespace {

// The exact third user script and the text clientFeatureCapabilities must give, matching the
// single forceAppUpdate feature the fixture's context holds.
constexpr const char* kClientFeatures = R"(myvellicor.nativejsapi.clientFeatures = '{"forceAppUpdate":{"enabled":true}}';)";

// A file that cannot be opened reads as an empty string, so the caller must check the text it gets
// is not empty.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The sample package with some script files missing or swapped for files
/// that are no script text. Writes nothing: a death test's child process
/// runs without the test's sandbox.
class EditedBundle : public apptest::FakeBundle {
public:
    EditedBundle() : FakeBundle(FakeBundle::sample()->info) {}
    // A name listed in replaced answers with its mapped value, whatever the type: nullopt reports
    // the resource as absent, and a path sends the reader elsewhere. Any other name goes to the
    // sample package.
    std::optional<std::string> pathForResource(const std::optional<std::string>& name,
                                               const std::optional<std::string>& type) const override {
        if (name) {
            if (const auto found = replaced.find(*name); found != replaced.end()) return found->second;
        }
        return FakeBundle::pathForResource(name, type);
    }
    // Keyed by the resource name as the factory asks for it, such as "www/bridge-interface".
    std::map<std::string, std::optional<std::string>> replaced;
};

class WebViewConfigurationFactoryTest : public hybridtest::HybridTest {};

TEST_F(WebViewConfigurationFactoryTest, OneConfigurationWithThreeScriptsInOrder) {
    WebViewConfigurationFactory factory("Vellicor/1.0 Compact");
    const auto config = factory.defaultConfig();
    // A second call gives the same pointer, so the configuration is built once per factory and
    // then reused.
    EXPECT_EQ(factory.defaultConfig(), config);
    EXPECT_EQ(config->applicationNameForUserAgent, "Vellicor/1.0 Compact");
    EXPECT_TRUE(config->allowsInlineMediaPlayback);

    const auto www = apptest::sampleResources() / "www";
    // Compared by index, so the controller's script order matters as well as the set: bridge at
    // document start, then the runtime interface at document end, then the client features at
    // document start.
    const struct {
        std::string source;
        UserScriptInjectionTime time;
    } expected[] = {
        {fileText(www / "bridge-interface.js"), UserScriptInjectionTime::atDocumentStart},
        {fileText(www / "tarnix-interface.js"), UserScriptInjectionTime::atDocumentEnd},
        {kClientFeatures, UserScriptInjectionTime::atDocumentStart},
    };
    const auto& scripts = config->userContentController->userScripts();
    // ASSERT rather than EXPECT, so the loop never indexes past either array.
    ASSERT_EQ(scripts.size(), std::size(expected));
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        SCOPED_TRACE(i);
        // An empty expected text means a sample file could not be read, which would make the
        // comparison below prove nothing.
        EXPECT_FALSE(expected[i].source.empty());
        EXPECT_EQ(scripts[i].source, expected[i].source);
        EXPECT_EQ(scripts[i].injectionTime, expected[i].time);
        EXPECT_TRUE(scripts[i].forMainFrameOnly);
        EXPECT_EQ(scripts[i].world, platform::web::ContentWorld::page());
    }
    // Each factory (each screen's model) makes a configuration of its own.
    WebViewConfigurationFactory other("Vellicor/1.0 Regular");
    EXPECT_NE(other.defaultConfig(), config);
    EXPECT_NE(other.defaultConfig()->userContentController, config->userContentController);
    // Building the second factory added no scripts to the first controller.
    EXPECT_EQ(config->userContentController->userScripts().size(), 3u);
}

TEST_F(WebViewConfigurationFactoryTest, TheClientFeatureScriptIsMadeOnceFromTheContextsFeatures) {
    ASSERT_EQ(context->clientFeatures.size(), 1u);
    EXPECT_EQ(context->clientFeatures[0]->name(), "forceAppUpdate");
    EXPECT_EQ(JSCallDispatchEventHandler::clientFeatureCapabilities(), kClientFeatures);
    // The same address on both calls shows the text is built once and kept, not rebuilt per call.
    EXPECT_EQ(&JSCallDispatchEventHandler::clientFeatureCapabilities(),
              &JSCallDispatchEventHandler::clientFeatureCapabilities());
}

/// Records the messages that reach it, and answers each with an empty object.
class RecordingHandler : public platform::web::ScriptMessageHandlerWithReply {
public:
    void didReceiveScriptMessage(platform::web::UserContentController&, const platform::web::ScriptMessage& message,
                                 platform::web::ScriptReplyHandler reply) override {
        // The name is recorded before replying. A reply of an empty object with no error is sent
        // only when a reply handler came with the message.
        names.push_back(message.name);
        if (reply) reply(platform::Json::object(), std::nullopt);
    }
    std::vector<std::string> names;
};

TEST_F(WebViewConfigurationFactoryTest, APageMessageOverItsBoundIsRefusedBeforeAnyHandlerWithAnErrorThatSaysSo) {
    using platform::Json;
    using Delivery = platform::web::UserContentController::Delivery;
    const auto controller = WebViewConfigurationFactory("agent").defaultConfig()->userContentController;
    const auto handler = std::make_shared<RecordingHandler>();
    for (const auto* name : {"invokeNativeEvent", "webAppEventBootstrapDone"}) {
        controller->addScriptMessageHandler(handler, platform::web::ContentWorld::page(), name);
    }
    // kBound applies to each text in a body, keys included, in characters. kMessageBound applies
    // to the whole body's compact JSON text, in bytes.
    constexpr std::size_t kBound = 32 * 1024;
    constexpr std::size_t kMessageBound = 1024 * 1024;
    // Pads with 'a' to exactly length characters. Length must be at least the 21 characters of the
    // start.
    const auto url = [](std::size_t length) {
        const std::string start = "https://example.test/";
        return start + std::string(length - start.size(), 'a');
    };
    const auto external = [](std::string text) {
        return Json{{"action", "navigateToExternalURL"}, {"data", {{"url", std::move(text)}}}};
    };
    // Short texts, many of them: `count` texts of 30 KiB.
    const auto many = [](std::size_t count) {
        auto texts = Json::array();
        for (std::size_t i = 0; i < count; ++i) texts.push_back(std::string(30 * 1024, 't'));
        return texts;
    };
    const auto tab = [](Json iconDetails) {
        return Json{{"id", 1}, {"position", 1}, {"name", "Home"}, {"targetUrl", "https://community.example.test/s/"},
                    {"iconDetails", std::move(iconDetails)}};
    };
    const auto bootstrap = [](Json items) {
        return Json{{"data", {{"menuItems", std::move(items)}, {"branding", {{"iconTintColor", "#112233"}}}}}};
    };
    const Json realIcon = {{"url", "https://community.example.test/icons/home.png"},
                           {"payload", platform::base64Encode(testsupport::pngImage(80, 80))},
                           {"mimeType", "image/png"}};
    // Why a message is refused, as the warning and the page's error say it.
    const auto textRefusal = [](std::size_t length) {
        return "it holds a text of " + std::to_string(length) + " characters, more than the 32768 a page message may hold.";
    };
    // Counts the compact dump's bytes, the same measure the controller reports.
    const auto sizeRefusal = [](const Json& body) {
        return "it holds " + std::to_string(body.dump().size()) + " bytes, more than the 1048576 a page message may hold.";
    };
    const struct {
        const char* name;
        const char* message;
        Json body;
        std::string refusal; // empty: taken
    } cases[] = {
        {"a URL at the bound", "invokeNativeEvent", external(url(kBound)), ""},
        {"a URL one past the bound", "invokeNativeEvent", external(url(kBound + 1)), textRefusal(kBound + 1)},
        {"an 8 MiB URL", "invokeNativeEvent", external(url(8 * 1024 * 1024)), textRefusal(8 * 1024 * 1024)},
        {"a key that long", "invokeNativeEvent", Json{{"action", "navigateToExternalURL"}, {"data", {{url(kBound + 2), 1}}}},
         textRefusal(kBound + 2)},
        {"short texts up to 1 MiB", "invokeNativeEvent", Json{{"data", many(34)}}, ""},
        {"short texts past 1 MiB", "invokeNativeEvent", Json{{"data", many(35)}}, sizeRefusal(Json{{"data", many(35)}})},
        // The bootstrap's reader bounds each of its fields by what it holds:
        // a field over its bound loses that field, not the tab bar.
        {"a bootstrap with a real-size tab icon", "webAppEventBootstrapDone", bootstrap(Json::array({tab(realIcon)})), ""},
        {"a tab's target deep in the bootstrap", "webAppEventBootstrapDone",
         Json{{"data", {{"menuItems", Json::array({Json{{"id", 1}, {"targetUrl", url(kBound + 10)}}})}}}}, ""},
        {"a bootstrap past 1 MiB", "webAppEventBootstrapDone", bootstrap(Json::array({tab(realIcon), many(34)})),
         sizeRefusal(bootstrap(Json::array({tab(realIcon), many(34)})))},
    };
    // Per case: forget earlier names, note how many warnings exist, deliver, then let queued work
    // run before checking the outcome.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handler->names.clear();
        const auto warningsBefore = apptest::appLogTexts("WARNING").size();
        hybridtest::Replies replies;
        // awaitingReply means a handler took the message. refused means it was turned away before
        // reaching any handler.
        const auto delivery = controller->deliver(hybridtest::message(c.message, c.body), replies.handler());
        testsupport::pump();
        const auto warnings = apptest::appLogTexts("WARNING");
        if (c.refusal.empty()) {
            // Taken cases stay within the whole-message bound, so their acceptance tests only the
            // per-text rule.
            EXPECT_LE(c.body.dump().size(), kMessageBound);
            EXPECT_EQ(delivery, Delivery::awaitingReply);
            EXPECT_EQ(handler->names, std::vector<std::string>{c.message});
            EXPECT_EQ(warnings.size(), warningsBefore);
            continue;
        }
        EXPECT_EQ(delivery, Delivery::refused);
        EXPECT_TRUE(handler->names.empty()) << "no handler saw it";
        EXPECT_EQ(warnings.size(), warningsBefore + 1);
        // Reads back() only when a warning was added, so an older warning is never taken for this
        // case's.
        if (warnings.size() > warningsBefore) {
            EXPECT_EQ(warnings.back(), "WebViewConfigurationFactory: Refused the message \"" +
                                           std::string(c.message) + "\": " + c.refusal);
        }
        // only() expects exactly one reply. Its error is the refusal reason after a fixed lead-in.
        EXPECT_EQ(replies.only().error, "The app does not take this message: " + c.refusal);
    }
}

// name labels the test; file is the resource name to replace; unreadable picks a wrong file over
// an absent one; message is the pattern expected in the dying process's output.
struct MissingScript {
    const char* name;
    const char* file;
    bool unreadable;
    const char* message;
};

// Makes gtest print just the case name for a parameter.
void PrintTo(const MissingScript& script, std::ostream* out) { *out << script.name; }

class WebViewConfigurationFactoryDeathTest : public WebViewConfigurationFactoryTest,
                                             public ::testing::WithParamInterface<MissingScript> {};

TEST_P(WebViewConfigurationFactoryDeathTest, AMissingOrUnreadableScriptStopsTheApp) {
    const auto& c = GetParam();
    auto bundle = std::make_shared<EditedBundle>();
    const auto resources = apptest::sampleResources();
    // Without unreadable the resource reports absent. The bridge gets the www folder itself, and
    // the runtime interface gets a PNG image.
    if (!c.unreadable) {
        bundle->replaced[c.file] = std::nullopt;
    } else if (std::string(c.file) == "www/bridge-interface") {
        bundle->replaced[c.file] = (resources / "www").string(); // a folder where the file should be
    } else {
        bundle->replaced[c.file] = (resources / "Images" / "FABIcon@3x.png").string(); // not UTF-8 text
    }
    // The factory reads its scripts through the context's bundle, so the edited bundle must be
    // installed first.
    AppContext::setStackForTesting({makeContext(bundle)});
    // An absent file, a folder and non-text bytes all end with the same "cannot be found" message.
    EXPECT_DEATH(WebViewConfigurationFactory("agent").defaultConfig(), c.message);
}

// Each instance is named by its parameter's name field.
INSTANTIATE_TEST_SUITE_P(
    Scripts, WebViewConfigurationFactoryDeathTest,
    ::testing::Values(MissingScript{"NoBridgeInterface", "www/bridge-interface", false, "bridge-interface.js cannot be found!"},
                      MissingScript{"NoRuntimeInterface", "www/tarnix-interface", false, "tarnix-interface.js cannot be found!"},
                      MissingScript{"BridgeInterfaceIsAFolder", "www/bridge-interface", true,
                                    "bridge-interface.js cannot be found!"},
                      MissingScript{"RuntimeInterfaceNotUtf8", "www/tarnix-interface", true,
                                    "tarnix-interface.js cannot be found!"}),
    [](const ::testing::TestParamInfo<MissingScript>& info) { return std::string(info.param.name); });

} // namespace
