/*
 * Tests how the shared Application answers requests to open URLs, and how script commands set
 * those answers. A helper opens a URL and waits for the main queue to deliver the answer. The
 * tests cover the bounded record of opened URLs, answers set per scheme, the universal-links-only
 * option with claimed hosts, and a responder that decides before the scheme answer. They also
 * drive the open-answer, universal-link-host and opened-urls commands through an EventDriver,
 * including the usage errors it reports for malformed lines.
 */
#include "Platform/UI/OpenURLEventCommands.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

using platform::Url;
using platform::ui::Application;
using platform::ui::EventDriver;

namespace {

// Calls value() on the parse result, so every link written in these tests must be a URL that
// parses.
Url url(std::string_view text) { return Url::parse(text).value(); }

// Options for open() that ask it to open a link only as a universal link, that is, only for a
// claimed host.
const nlohmann::json kUniversalLinksOnly = {{platform::ui::kOpenURLOptionUniversalLinksOnly, true}};

/// What open() answered, after the main queue delivered it.
std::optional<bool> answerOf(const Url& target, const nlohmann::json& options = nlohmann::json::object()) {
    // Stays empty if the completion never runs, so a comparison with true or false then fails
    // instead of passing on a default false.
    std::optional<bool> answer;
    Application::shared().open(target, options, [&answer](bool opened) { answer = opened; });
    // The completion captures answer by reference and arrives on the main queue, so the queue must
    // be pumped before answer is read and returned.
    testsupport::pump();
    return answer;
}

} // namespace

// Links a page opens one after another: the record of opened URLs keeps the
// recent ones, bounded in count and bytes, the newest always kept.
TEST(ApplicationOpenTest, TheRecordOfOpenedURLsKeepsTheRecentOnes) {
    // 150 opens against a limit of 100: the 50 oldest (0 to 49) are dropped, leaving 50 to 149 in
    // order.
    constexpr std::size_t kCount = 100;
    auto& application = Application::shared();
    for (int i = 0; i < 150; ++i) application.open(url("https://elsewhere.example.test/" + std::to_string(i)));
    testsupport::pump();
    const auto& opened = application.openedURLs();
    ASSERT_EQ(opened.size(), kCount);
    EXPECT_EQ(opened.front().url, url("https://elsewhere.example.test/50"));
    EXPECT_EQ(opened.back().url, url("https://elsewhere.example.test/149"));

    // Two addresses of 600 KiB pass the 1 MiB the record holds: the newest stays.
    const auto long1 = url("https://elsewhere.example.test/a?" + std::string(600 * 1024, 'a'));
    // Two 600 KiB queries make 1,228,800 bytes, more than the 1,048,576 held, so long1 and all
    // earlier short entries go and only long2 is left.
    const auto long2 = url("https://elsewhere.example.test/b?" + std::string(600 * 1024, 'b'));
    application.open(long1);
    application.open(long2);
    testsupport::pump();
    ASSERT_EQ(application.openedURLs().size(), 1u);
    EXPECT_EQ(application.openedURLs().back().url, long2);
    // A short URL fits next to long2 within 1 MiB, so the record grows to two entries.
    application.open(url("https://elsewhere.example.test/short"));
    testsupport::pump();
    EXPECT_EQ(application.openedURLs().size(), 2u);
}

TEST(ApplicationOpenTest, AnswersPerSchemeAndForUniversalLinksOnlyWhenClaimed) {
    auto& application = Application::shared();
    // The scheme is given in upper case but the link uses lower case, so answers must match
    // schemes regardless of letter case.
    application.setOpenAnswer("MAILTO", false);
    application.setOpenAnswer("tnx", true);
    // The claimed host is in mixed case and is later matched in lower case and in upper case.
    application.addUniversalLinkHost("Partner.Example.com");
    const struct {
        const char* name;
        const char* link;
        bool universalLinksOnly;
        bool opened;
    } cases[] = {
        {"scheme set to not opened, letter case aside", "mailto:a@example.com", false, false},
        {"scheme set to opened", "tnx://record/1", false, true},
        {"no answer set opens", "tel:+15551234", false, true},
        {"web link opens in a browser", "https://elsewhere.example.org/", false, true},
        {"universal links only: an unclaimed host stays closed", "https://elsewhere.example.org/", true, false},
        {"universal links only: a claimed host opens", "https://partner.example.com/app", true, true},
        {"universal links only: a claimed host over http opens", "http://PARTNER.example.com/", true, true},
        {"universal links only: a look-alike host stays closed", "https://partner.example.com.evil.example/", true,
         false},
        {"universal links only: no universal link for another scheme", "tnx://partner.example.com/", true, false},
    };
    // Each case also checks the last record entry, so refused opens are recorded along with their
    // answer, just as successful ones are.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = answerOf(url(c.link), c.universalLinksOnly ? kUniversalLinksOnly : nlohmann::json::object());
        EXPECT_EQ(answer, c.opened);
        ASSERT_FALSE(application.openedURLs().empty());
        EXPECT_EQ(application.openedURLs().back().url, url(c.link));
        EXPECT_EQ(application.openedURLs().back().answer, c.opened);
    }
    // canOpenURL follows the same per-scheme answer as open().
    EXPECT_FALSE(application.canOpenURL(url("mailto:a@example.com")));

    // A universal link the system's answer for its scheme refuses stays closed,
    // and a forgotten answer opens again.
    application.setOpenAnswer("https", false);
    // A claimed host is not enough: a false answer for the https scheme still refuses. Setting
    // nullopt then removes that answer.
    EXPECT_EQ(answerOf(url("https://partner.example.com/"), kUniversalLinksOnly), false);
    application.setOpenAnswer("https", std::nullopt);
    EXPECT_EQ(answerOf(url("https://partner.example.com/"), kUniversalLinksOnly), true);
    // The option set to false is no restriction.
    EXPECT_EQ(answerOf(url("https://elsewhere.example.org/"), {{platform::ui::kOpenURLOptionUniversalLinksOnly, false}}),
              true);
}

// The responder returns true for every URL. It overrides the false answer set for mailto, but it
// still cannot open a universal-links-only link to a host that is not claimed.
TEST(ApplicationOpenTest, AResponderDecidesBeforeTheSchemeAnswerButNotForUnclaimedUniversalLinks) {
    auto& application = Application::shared();
    application.setOpenAnswer("mailto", false);
    application.setOpenURLResponder([](const Url&) { return true; });
    EXPECT_EQ(answerOf(url("mailto:a@example.com")), true);
    EXPECT_EQ(answerOf(url("https://elsewhere.example.org/"), kUniversalLinksOnly), false);

    // After reset, the false answer for mailto no longer applies, and partner.example.com is not
    // treated as a claimed host.
    application.reset();
    EXPECT_EQ(answerOf(url("mailto:a@example.com")), true);
    EXPECT_EQ(answerOf(url("https://partner.example.com/"), kUniversalLinksOnly), false);
}

TEST(OpenURLEventCommandsTest, SetAnswersClaimHostsAndPrintTheOpenedURLs) {
    EventDriver driver;
    platform::ui::registerOpenURLEventCommands(driver);
    // The quoted "not opened" and the unquoted two words "not opened" must both parse as the
    // not-opened answer.
    std::istringstream in("open-answer mailto \"not opened\"\n"
                          "open-answer tel not opened\n"
                          "open-answer tnx opened\n"
                          "universal-link-host partner.example.com\n");
    std::ostringstream out, err;
    ASSERT_EQ(driver.run(in, out, err, "script"), 0) << err.str();

    EXPECT_EQ(answerOf(url("mailto:a@example.com")), false);
    EXPECT_EQ(answerOf(url("tel:+15551234")), false);
    EXPECT_EQ(answerOf(url("tnx://x")), true);
    EXPECT_EQ(answerOf(url("https://partner.example.com/a"), kUniversalLinksOnly), true);

    std::istringstream list("opened-urls\n");
    std::ostringstream printed;
    ASSERT_EQ(driver.run(list, printed, err, "script"), 0) << err.str();
    // Each line is "opened-url: <url> <answer>", with "(universal links only)" added when open()
    // was given that option.
    EXPECT_EQ(printed.str(), "opened-url: mailto:a@example.com not opened\n"
                             "opened-url: tel:+15551234 not opened\n"
                             "opened-url: tnx://x opened\n"
                             "opened-url: https://partner.example.com/a opened (universal links only)\n");
}

TEST(OpenURLEventCommandsTest, RefusesAnUnknownAnswer) {
    EventDriver driver;
    platform::ui::registerOpenURLEventCommands(driver);
    // An unknown answer word, a missing answer and a missing host each make run() return 1 and
    // print usage text on err.
    const std::vector<std::string> scripts = {"open-answer mailto maybe\n", "open-answer mailto\n",
                                              "universal-link-host\n"};
    for (const auto& script : scripts) {
        SCOPED_TRACE(script);
        std::istringstream in(script);
        std::ostringstream out, err;
        EXPECT_EQ(driver.run(in, out, err, "script"), 1);
        EXPECT_NE(err.str().find("usage: "), std::string::npos) << err.str();
    }
}
