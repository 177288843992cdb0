/*
 * Tests the mail that exports the managed URL rules in two ways: the fields that
 * managedURLsExportMail builds from the context's rules, and the export button's flow inside a
 * live window. The base fixture installs a context from the sample resources, and TearDown clears
 * the mail account. ExportButtonTest hosts the export button in a key window, taps it by its
 * identifier and settles the run loop. It then looks for the composer among the children of the
 * top-most presented controller. The button tests check three things: with no account an alert
 * replaces the composer, each tap builds a new mail from the rules as they are at that moment, and
 * cancelling closes it.
 */
#include "VellicorApp/Switching/ManagedURLsMailViewController.hpp"

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Switching/ManagedURLsExportButtonView.hpp"
#include "tests/Shell/AppTestSupport.hpp"

#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/DeclarativeHosting.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/Window.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using platform::system::MFMailComposeResult;
using platform::system::MFMailComposeViewController;
using platform::ui::HostingController;
using platform::ui::Node;
using Strings = std::vector<std::string>;

namespace {

class ManagedURLsMailViewControllerTest : public apptest::AppTest {
protected:
    void SetUp() override {
        apptest::AppTest::SetUp();
        context = apptest::installContext(apptest::sampleResources());
    }
    void TearDown() override {
        // The account is set through a static call on the composer class, so clearing it here
        // keeps an account set by one test from carrying into the next.
        MFMailComposeViewController::setAccount(std::nullopt);
        apptest::AppTest::TearDown();
    }

    std::shared_ptr<Context> context;
};

TEST_F(ManagedURLsMailViewControllerTest, TheBodyListsTheDefaultAndTheFourLists) {
    const auto external = localizedTitle(ManagedURLType::externalBrowser);
    // Builds the expected heading of the default behaviour, with a blank after the title:
    // head("X") gives "** Default Behavior for External URLs **\nX \n".
    const auto head = [](const std::string& title) { return "** Default Behavior for External URLs **\n" + title + " \n"; };
    // Builds the four expected sections in their fixed order. Each heading is preceded by two
    // newlines and its entries are joined by ", \n", so three entries give "/w1, \n/w2, \n/w3" and
    // a single entry gets no separator.
    const auto lists = [](const std::string& inApp, const std::string& within, const std::string& externalList,
                          const std::string& cookie) {
        return "\n\n** In App Browser URLs **\n" + inApp + "\n\n** Open Within App URLs **\n" + within +
               "\n\n** Open In External Browser URLs **\n" + externalList +
               "\n\n** Open In Internal Browser URLs **\n" + cookie;
    };
    // Overrides the default behaviour with a value that has no known title, so the heading shows
    // "UNKNOWN" even though the constructor is given "InAppBrowser".
    struct Odd : RuntimeManagedURLs {
        using RuntimeManagedURLs::RuntimeManagedURLs;
        const std::string& defaultBehavior() const override {
            static const std::string odd = "Sideways";
            return odd;
        }
    };
    struct Case {
        const char* name;
        std::shared_ptr<ManagedURLs> rules;
        std::string body;
    };
    // The third case traces the constructor's argument order. The first list lands under Open In
    // External Browser, the second under In App Browser, the third under Open In Internal Browser
    // and the fourth under Open Within App. Null rules leave the default's title empty.
    const Case cases[] = {
        {"no patterns", std::make_shared<RuntimeManagedURLs>(Strings{}, Strings{}, Strings{}, Strings{}, "ExternalBrowser"),
         head(external) + lists("", "", "", "")},
        {"one pattern stands alone",
         std::make_shared<RuntimeManagedURLs>(Strings{"https://e.example"}, Strings{}, Strings{}, Strings{},
                                              "ExternalBrowser"),
         head(external) + lists("", "", "https://e.example", "")},
        {"several in stored order, each list under its heading",
         std::make_shared<RuntimeManagedURLs>(Strings{"https://e2.example", "https://e1.example"},
                                              Strings{"https://b.example"}, Strings{"https://c.example"},
                                              Strings{"/w1", "/w2", "/w3"}, "ExternalBrowser"),
         head(external) + lists("https://b.example", "/w1, \n/w2, \n/w3", "https://e2.example, \nhttps://e1.example",
                                "https://c.example")},
        {"unknown default", std::make_shared<Odd>(Strings{}, Strings{}, Strings{}, Strings{}, "InAppBrowser"),
         head("UNKNOWN") + lists("", "", "", "")},
        {"no rules", nullptr, head("") + lists("", "", "", "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mail is built from whatever rules the context holds at the time of the call, so each
        // case replaces them first.
        context->setManagedURLs(c.rules);
        const auto mail = managedURLsExportMail();
        EXPECT_EQ(mail.body, c.body);
        EXPECT_EQ(mail.subject, "Export URLs from Ostrel Yarrowin app");
        // The recipient list holds one empty address rather than being empty; the composer test
        // below shows that the composer drops it.
        EXPECT_EQ(mail.mailTo, Strings{""});
        EXPECT_FALSE(mail.mailCc);
        EXPECT_FALSE(mail.mailBcc);
    }
}

class ExportButtonTest : public ManagedURLsMailViewControllerTest {
protected:
    void SetUp() override {
        ManagedURLsMailViewControllerTest::SetUp();
        rules = RuntimeManagedURLs::empty();
        context->setManagedURLs(rules);
        // The hosted tree is a one-node list holding the export button's body, which tap finds by
        // the identifier "managedURLs.export".
        host = HostingController::create([] { return Node::list({ManagedURLsExportButtonView{}.body()}); });
        window = platform::ui::Window::create();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        // Pumping lets the window finish becoming key and visible before any test taps the button.
        testsupport::pump();
    }
    std::shared_ptr<platform::ui::ViewController> top() const {
        return platform::ui::topMostControllerFromRoot(window->rootViewController());
    }
    // The composer is not the top controller itself. The top is a full-screen container that holds
    // the composer as a child, so a cast of top() would miss it. Returns null when nothing is
    // presented or when no child is a composer.
    std::shared_ptr<MFMailComposeViewController> composer() const {
        auto shown = top();
        if (!shown) return nullptr;
        for (const auto& child : shown->children()) {
            if (auto mail = std::dynamic_pointer_cast<MFMailComposeViewController>(child)) return mail;
        }
        return nullptr;
    }
    // Pump, move the test clock on by one and pump again, so work scheduled for the later tick
    // runs along with anything it queues.
    void settle() {
        testsupport::pump();
        testsupport::advance(1);
        testsupport::pump();
    }

    std::shared_ptr<RuntimeManagedURLs> rules;
    std::shared_ptr<HostingController> host;
    std::shared_ptr<platform::ui::Window> window;
};

TEST_F(ExportButtonTest, WithoutAMailAccountTheAlertSaysSo) {
    // TearDown cleared the account, so no account is set here and the tap has to fall back to the
    // alert.
    ASSERT_TRUE(host->tap("managedURLs.export"));
    settle();
    auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(top());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title.value_or(""), localized("EMAIL_NOT_ENABLED"));
    EXPECT_FALSE(composer());
}

TEST_F(ExportButtonTest, TheComposerShowsTheRulesOfTheTapAndClosesThroughItsDelegate) {
    MFMailComposeViewController::setAccount("tester@example.net");
    // rules is the same object that SetUp put into the context, so editing it changes the content
    // of the next mail that gets built.
    rules->setExternalBrowser({"https://first.example"});
    ASSERT_TRUE(host->tap("managedURLs.export"));
    settle();
    auto mail = composer();
    ASSERT_TRUE(mail);
    EXPECT_EQ(top()->modalPresentationStyle, platform::ui::ModalPresentationStyle::fullScreen);
    EXPECT_EQ(mail->modalPresentationStyle, platform::ui::ModalPresentationStyle::currentContext);
    EXPECT_EQ(mail->subject(), "Export URLs from Ostrel Yarrowin app");
    EXPECT_TRUE(mail->toRecipients().empty()) << "the empty address is dropped";
    EXPECT_FALSE(mail->isHTML());
    EXPECT_NE(mail->body().find("https://first.example"), std::string::npos);

    // An edit while the composer is open does not make it anew.
    rules->setExternalBrowser({"https://second.example"});
    settle();
    EXPECT_EQ(composer(), mail);

    // userCancels acts as a cancelling user and returns the result passed to the delegate. The
    // settle that follows lets the dismissal finish.
    EXPECT_EQ(mail->userCancels().result, MFMailComposeResult::cancelled);
    settle();
    EXPECT_FALSE(composer());
    EXPECT_EQ(top(), host);
    // After the close, the host's node dump must carry no "(presented)" marker, so the host no
    // longer counts anything as presented.
    EXPECT_EQ(host->dumpNodes().find("(presented)"), std::string::npos) << host->dumpNodes();

    // Tapping again builds the mail anew, from the rules as they are now.
    ASSERT_TRUE(host->tap("managedURLs.export"));
    settle();
    auto again = composer();
    ASSERT_TRUE(again);
    // A new composer object is built, and its body carries the rule that was edited in while the
    // first composer was open.
    EXPECT_NE(again, mail);
    EXPECT_NE(again->body().find("https://second.example"), std::string::npos);
    EXPECT_EQ(again->userCancels().result, MFMailComposeResult::cancelled);
    settle();
    EXPECT_FALSE(composer());
    EXPECT_EQ(top(), host);
}

} // namespace
