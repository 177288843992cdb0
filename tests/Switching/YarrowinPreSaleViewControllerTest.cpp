#include "VellicorApp/Switching/YarrowinPreSaleViewController.hpp"

#include "VellicorApp/Switching/QRCodeScannerViewController.hpp"
#include "tests/Switching/SiteFormTestSupport.hpp"
#include "tests/support/CameraFrames.hpp"
#include "tests/support/LoopbackHttpsServer.hpp"

#include "Platform/System/Camera/Camera.hpp"
#include "Platform/UI/Application.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using platform::ui::Color;
using switchingtest::site;

namespace {

/// The form against the loopback community: each start page below answers
/// HEAD (and GET) as its name says.
class YarrowinPreSaleViewControllerTest : public switchingtest::SiteFormTest {
public: // the table's actions drive the fixture

    void SetUp() override {
        SiteFormTest::SetUp();
        const auto answer = [this](const std::string& path, int status) {
            server.server().Get(path, [status](const httplib::Request&, httplib::Response& response) {
                response.status = status;
            });
        };
        answer("/ok/s/", 200);
        answer("/empty/s/", 204);
        answer("/moved/s/", 301); // no Location
        answer("/missing/s/", 404);
        answer("/plain/", 200);
        server.server().Get("/redirect/s/", [](const httplib::Request&, httplib::Response& response) {
            response.status = 301;
            response.set_header("Location", "/ok/s/");
        });
        // Holds its request until the test ends.
        server.server().Get("/silent/s/", [this](const httplib::Request&, httplib::Response&) { server.waitForRelease(); });
        server.routeHost();
    }

    /// Types nothing: sets the field and the switches as a user left them.
    void fill(const std::string& text, bool slashS = true, bool plexa = false) {
        form->unauthenticatedStartPageTextField()->text = text;
        form->isSlashSToggleButton()->isSelected = slashS;
        form->isPlexaToggleButton()->isSelected = plexa;
    }
    /// Taps Continue and waits until every probe has been answered and handled.
    void tapContinue() {
        ASSERT_TRUE(form->continueButton()->simulateTap());
        settle();
    }
    void settle() {
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; });
        testsupport::pump();
        testsupport::advance(1); // the dismissal's animation
    }
    std::size_t headRequests() const {
        std::size_t count = 0;
        for (const auto& request : server.requests()) count += request.method == "HEAD";
        return count;
    }

    testsupport::LoopbackHttpsServer server;
};

TEST_F(YarrowinPreSaleViewControllerTest, ContinueChecksProbesAndCommitsOnlyOnExactly200) {
    struct Case {
        const char* name;
        std::string text;
        bool slashS;
        /// The start page committed; none when the form stays open with `error`.
        std::optional<std::string> committed;
        std::string error;
        /// HEAD requests the server received.
        std::size_t probes;
    };
    const std::string required = "Enter the community URL.";
    const Case cases[] = {
        {"empty field", "", true, std::nullopt, required, 0},
        {"blank field", "  \n ", true, std::nullopt, required, 0},
        {"/s/ on, the address does not end in /s/", "https://community.example.test/plain/", true, std::nullopt,
         "Enter a secure (https) URL that ends in /s/.", 0},
        {"/s/ off, the address ends in /s/", "https://community.example.test/ok/s/", false, std::nullopt,
         "Enter a secure (https) URL that does not end in /s/.", 0},
        {"200", "https://community.example.test/ok/s/", true, "https://community.example.test/ok/s/", "", 1},
        {"another scheme becomes https", "http://community.example.test/ok/s/", true,
         "https://community.example.test/ok/s/", "", 1},
        {"/s/ off and a plain page", "community.example.test/plain/", false, "https://community.example.test/plain/",
         "", 1},
        // One probe, two requests: the redirect is followed.
        {"a redirect to a 200 page", "https://community.example.test/redirect/s/", true,
         "https://community.example.test/redirect/s/", "", 2},
        {"204", "https://community.example.test/empty/s/", true, std::nullopt,
         "The community could not be reached (status 204).", 1},
        {"301 without a Location", "https://community.example.test/moved/s/", true, std::nullopt,
         "The community could not be reached (status 301).", 1},
        {"404", "https://community.example.test/missing/s/", true, std::nullopt,
         "The community could not be reached (status 404).", 1},
        {"no answer within 3 s", "https://community.example.test/silent/s/", true, std::nullopt,
         "The request timed out.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        context->userDefaults->setBool(CommunitySwitchViewControlling::kShouldSwitchCommunityKey, false);
        picker->outcomes.clear();
        const auto probesBefore = headRequests();
        showForm();
        fill(c.text, c.slashS);
        tapContinue();
        EXPECT_EQ(headRequests() - probesBefore, c.probes);
        const auto stored = CommunityConfigFilePersistentStore().getSelectedCommunity();
        if (c.committed) {
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->unauthenticatedStartPage.get().absoluteString(), *c.committed);
            EXPECT_EQ(stored->isSlashSCommunity.get(), c.slashS);
            EXPECT_EQ(picker->outcomes, std::vector<std::string>{"finish(switch)"});
            EXPECT_TRUE(shouldSwitch());
            EXPECT_FALSE(formShown());
        } else {
            EXPECT_EQ(stored, nullptr);
            EXPECT_TRUE(picker->outcomes.empty());
            EXPECT_FALSE(shouldSwitch());
            ASSERT_TRUE(formShown());
            EXPECT_EQ(errorText(), c.error);
            EXPECT_EQ(form->unauthenticatedStartPageErrorMessage()->textColor, Color::systemRed());
            EXPECT_EQ(form->unauthenticatedStartPageLabel()->textColor, Color::systemRed());
            EXPECT_EQ(form->unauthenticatedStartPageTextField()->layer().borderColor, Color::systemRed());
            EXPECT_EQ(form->unauthenticatedStartPageTextField()->layer().borderWidth, 1.0);
            form->onDismiss();
            settle();
        }
    }
}

// A site that answers but that the disk cannot keep: the form says so once,
// stays, and commits nothing, so that the sign-in does not go on as if the
// site were kept; once the disk takes writes again, Continue commits it.
TEST_F(YarrowinPreSaleViewControllerTest, ASiteTheDiskCannotKeepIsNotCommittedAndTheFormSaysSo) {
    using platform::FileManager;
    const std::string page = "https://community.example.test/ok/s/";
    for (const auto condition : {FileManager::DiskCondition::full, FileManager::DiskCondition::readOnly}) {
        SCOPED_TRACE(condition == FileManager::DiskCondition::full ? "full disk" : "read-only disk");
        testsupport::freshSandbox();
        context->userDefaults->setBool(CommunitySwitchViewControlling::kShouldSwitchCommunityKey, false);
        picker->outcomes.clear();
        showForm();
        fill(page);
        FileManager::defaultManager().setDiskCondition(condition, testsupport::sandboxRoot());
        tapContinue();
        EXPECT_EQ(CommunityConfigFilePersistentStore().getSelectedCommunity(), nullptr);
        EXPECT_TRUE(picker->outcomes.empty()) << "nothing is reported chosen";
        EXPECT_FALSE(shouldSwitch());
        ASSERT_TRUE(formShown());
        EXPECT_EQ(alertTitle(), "This site cannot be kept on this device: its storage is full or cannot be written.");
        dismissAlert();
        EXPECT_EQ(alertTitle(), std::nullopt) << "said once";
        EXPECT_TRUE(formShown());

        FileManager::defaultManager().setDiskCondition(FileManager::DiskCondition::writable);
        tapContinue();
        const auto stored = CommunityConfigFilePersistentStore().getSelectedCommunity();
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->unauthenticatedStartPage.get().absoluteString(), page);
        EXPECT_EQ(picker->outcomes, std::vector<std::string>{"finish(switch)"});
        EXPECT_FALSE(formShown());
    }
}

// The disk fills between the writes that keep a chosen site: the form says
// the site cannot be kept, so nothing of it is kept for the next launch.
TEST_F(YarrowinPreSaleViewControllerTest, ADiskThatFillsBetweenTheWritesKeepsNothingOfTheSite) {
    using platform::FileManager;
    const std::string page = "https://community.example.test/ok/s/";
    struct Case {
        const char* name;
        /// The file whose write fails (the disk filled just before it).
        const char* failing;
    };
    const Case cases[] = {
        {"the list's write fails after the selected site's", "yarrowinConfigModelList.json"},
        {"the selected site's write fails after the boot configuration's", "yarrowinConfigModel.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        context->userDefaults->setBool(CommunitySwitchViewControlling::kShouldSwitchCommunityKey, false);
        picker->outcomes.clear();
        showForm();
        fill(page);
        FileManager::defaultManager().setFailureInjector(
            [&c](FileManager::Operation op, const std::filesystem::path& path) -> std::optional<platform::Error> {
                if ((op == FileManager::Operation::write || op == FileManager::Operation::writeMidway) &&
                    path.filename() == c.failing) {
                    return platform::Error(std::string(platform::kCocoaErrorDomain),
                                           platform::CocoaError::fileWriteOutOfSpace);
                }
                return std::nullopt;
            });
        tapContinue();
        FileManager::defaultManager().setFailureInjector(nullptr);
        ASSERT_TRUE(formShown());
        EXPECT_EQ(alertTitle(), "This site cannot be kept on this device: its storage is full or cannot be written.");
        dismissAlert();
        EXPECT_TRUE(picker->outcomes.empty());
        EXPECT_FALSE(shouldSwitch());
        const auto stored = CommunityConfigFilePersistentStore().getSelectedCommunity();
        EXPECT_EQ(stored, nullptr) << "the site the form said was not kept is the next launch's site: "
                                   << stored->unauthenticatedStartPage.get().absoluteString();
        EXPECT_EQ(CommunityConfigFilePersistentStore().getCustomCommunitiesList(), nullptr);
        const auto boot = CommunityConfigFilePersistentStore().getConfigFile();
        if (boot) {
            EXPECT_NE(boot->unauthenticatedStartPage(), std::optional<std::string>(page));
        }
        form->onDismiss();
        settle();
    }
}

TEST_F(YarrowinPreSaleViewControllerTest, AnAddressWithMoreThanAHostAPortAndAPathIsRefusedTypedOrScanned) {
    struct Case {
        const char* name;
        std::string text;
        bool slashS;
        /// The start page and login host committed; none when refused with `error`.
        std::optional<std::pair<std::string, std::string>> committed;
        std::string error;
    };
    const std::string withS = "Enter a secure (https) URL that ends in /s/.";
    const std::string withoutS = "Enter a secure (https) URL that does not end in /s/.";
    const std::string okPage = "https://community.example.test/ok/s/";
    const std::string withPort = "https://community.example.test:" + std::to_string(server.port()) + "/ok/s/";
    // The other site of the hostile rows answers as the community does.
    server.routeHost("secret.example.test");
    server.server().Get("/at/s/@secret.example.test/s/", [](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
    });
    // Every refused address holds "secret", which must not reach any file or log.
    const Case cases[] = {
        {"user and password", "https://user:secret@community.example.test/ok/s/", true, std::nullopt, withS},
        {"password only", "https://:secret@community.example.test/ok/s/", true, std::nullopt, withS},
        {"user name only", "https://secret@community.example.test/ok/s/", true, std::nullopt, withS},
        {"user info without a scheme", "user:secret@community.example.test/ok/s/", true, std::nullopt, withS},
        {"/s/ in the query", "https://community.example.test/plain/?secret=/s/", true, std::nullopt, withS},
        {"/s/ in the fragment", "https://community.example.test/plain/#secret/s/", true, std::nullopt, withS},
        {"a query on a site outside /s/", "https://community.example.test/plain/?secret", false, std::nullopt, withoutS},
        // Another site's address after the community's: refused as typed or
        // scanned, never cut down to that other site (which answers too).
        {"another site's address in the query", "https://community.example.test/ok/s/?from=https://secret.example.test/ok/s/",
         true, std::nullopt, withS},
        {"another site's address in the fragment", "https://community.example.test/ok/s/#https://secret.example.test/ok/s/",
         true, std::nullopt, withS},
        {"another site's address in a fragment, no scheme", "community.example.test/plain/#https://secret.example.test/plain/",
         false, std::nullopt, withoutS},
        {"a second scheme after an empty port", "https://secret.example.test://community.example.test/ok/s/", true,
         std::nullopt, withS},
        // Nothing but a host, a port and a path.
        {"a second scheme in the path", "https://community.example.test/ok://secret.example.test/s/", true,
         std::nullopt, withS},
        {"one slash after the scheme", "https:/secret.example.test/ok/s/", true, std::nullopt, withS},
        {"a scheme twice, then a path that begins with //", "https://https:443//secret.example.test/ok/s/", true,
         std::nullopt, withS},
        {"a host with a trailing dot", "https://secret.example.test./ok/s/", true, std::nullopt, withS},
        // The login host is the start page's host, path and all: an "@" in
        // the path stays there.
        {"an @ in the path", "https://community.example.test/at/s/@secret.example.test/s/", true,
         std::pair(std::string("https://community.example.test/at/s/@secret.example.test/s/"),
                   std::string("community.example.test/at/s/@secret.example.test")),
         ""},
        {"a port", withPort, true, std::pair(withPort, "community.example.test:" + std::to_string(server.port()) + "/ok"), ""},
        {"a path outside /s/", "https://community.example.test/plain/", false,
         std::pair(std::string("https://community.example.test/plain/"), std::string("community.example.test/plain/")), ""},
        {"a scheme in capitals", "HTTPS://community.example.test/ok/s/", true,
         std::pair(okPage, std::string("community.example.test/ok")), ""},
        {"surrounding blanks", "  https://community.example.test/ok/s/ \n", true,
         std::pair(okPage, std::string("community.example.test/ok")), ""},
        // The URL type takes no host outside ASCII: no address, as before.
        {"an IDN host", "https://b\u00fccher.example.test/s/", true, std::nullopt, "Enter the community URL."},
    };
    for (const auto& c : cases) {
        for (const bool scanned : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (scanned ? ", scanned" : ", typed"));
            testsupport::freshSandbox();
            context->userDefaults->setBool(CommunitySwitchViewControlling::kShouldSwitchCommunityKey, false);
            picker->outcomes.clear();
            markers->interactions.clear();
            const auto probesBefore = headRequests();
            showForm();
            fill(scanned ? "" : c.text, c.slashS);
            if (scanned) {
                ASSERT_TRUE(form->qrCodeScanButton()->simulateTap());
                testsupport::advance(1);
                ASSERT_EQ(platform::system::Camera::shared().show(cameratest::codeFrame(ZXing::BarcodeFormat::QRCode, c.text)), 1u);
                ASSERT_TRUE(testsupport::waitUntil([&] { return form->unauthenticatedStartPageTextField()->text == c.text; }));
                testsupport::advance(1);
                ASSERT_EQ(navigation->presentedViewController(), nullptr);
            }
            tapContinue();
            const auto stored = CommunityConfigFilePersistentStore().getSelectedCommunity();
            if (c.committed) {
                EXPECT_EQ(headRequests() - probesBefore, 1u);
                ASSERT_NE(stored, nullptr);
                EXPECT_EQ(stored->unauthenticatedStartPage.get().absoluteString(), c.committed->first);
                EXPECT_EQ(stored->loginHost.get().absoluteString(), c.committed->second);
                EXPECT_FALSE(formShown());
                continue;
            }
            EXPECT_EQ(errorText(), c.error);
            EXPECT_EQ(headRequests() - probesBefore, 0u);
            EXPECT_EQ(stored, nullptr);
            EXPECT_FALSE(shouldSwitch());
            EXPECT_TRUE(picker->outcomes.empty());
            EXPECT_TRUE(markers->interactions.empty());
            EXPECT_EQ(placesHolding("secret"), std::vector<std::string>{});
            EXPECT_TRUE(formShown());
            form->onDismiss();
            settle();
        }
    }
}

TEST_F(YarrowinPreSaleViewControllerTest, TheFormReportsOneOutcomePerPresentation) {
    struct Case {
        const char* name;
        std::function<void(YarrowinPreSaleViewControllerTest&)> act;
        std::vector<std::string> outcomes;
        bool stored;
    };
    const Case cases[] = {
        {"two probes both answer 200",
         [](auto& t) {
             t.fill("https://community.example.test/ok/s/");
             t.form->continueButton()->simulateTap();
             t.form->continueButton()->simulateTap();
             t.settle();
             EXPECT_EQ(t.headRequests(), 2u);
         },
         {"finish(switch)"}, true},
        {"Continue while the form closes",
         [](auto& t) {
             t.fill("https://community.example.test/ok/s/");
             t.form->continueButton()->simulateTap();
             testsupport::waitUntil([&] { return !t.picker->outcomes.empty(); });
             t.form->continueButton()->simulateTap(); // during the dismissal
             t.form->onDismiss();
             t.settle();
             EXPECT_EQ(t.headRequests(), 1u);
         },
         {"finish(switch)"}, true},
        {"Cancel while a probe is in flight",
         [](auto& t) {
             t.fill("https://community.example.test/ok/s/");
             t.form->continueButton()->simulateTap();
             t.form->cancelButton()->action();
             t.settle();
         },
         {"cancel"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        server.community().clearRequests();
        picker->outcomes.clear();
        markers->interactions.clear();
        showForm();
        c.act(*this);
        EXPECT_EQ(picker->outcomes, c.outcomes);
        EXPECT_EQ(markers->interactions.size(), c.stored ? 1u : 0u);
        EXPECT_EQ(CommunityConfigFilePersistentStore().getSelectedCommunity() != nullptr, c.stored);
        EXPECT_FALSE(formShown());
    }
}

TEST_F(YarrowinPreSaleViewControllerTest, ACommitWhileTheScannerIsOpenClosesTheFormAndTheScanner) {
    // Once as a first choice, once with the same site chosen again.
    for (const bool sameSiteAgain : {false, true}) {
        SCOPED_TRACE(sameSiteAgain ? "the same site again" : "a first site");
        picker->outcomes.clear();
        showForm();
        ASSERT_EQ(root->presentedViewController(), navigation);
        fill("https://community.example.test/ok/s/");
        // Continue's probe is answered after the scanner has opened over the form.
        ASSERT_TRUE(form->qrCodeScanButton()->simulateTap());
        testsupport::advance(1);
        ASSERT_NE(std::dynamic_pointer_cast<QRCodeScannerViewController>(navigation->presentedViewController()), nullptr);
        form->done();
        settle();
        EXPECT_EQ(picker->outcomes, std::vector<std::string>{sameSiteAgain ? "finish(same)" : "finish(switch)"});
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(navigation->presentedViewController(), nullptr);
        EXPECT_EQ(navigation->presentingViewController(), nullptr);
    }
}

TEST_F(YarrowinPreSaleViewControllerTest, TheFieldIsNormalisedWhenEditingEndsOrReturnIsPressed) {
    struct Case {
        const char* name;
        std::string typed;
        std::string normalised;
    };
    const Case cases[] = {
        {"blanks and line ends", "  https://acme.example.test/s/ \n", "https://acme.example.test/s/"},
        {"another scheme", "http://acme.example.test/s/", "https://acme.example.test/s/"},
        // The field shows what Continue judges: only the leading scheme goes.
        {"only the leading scheme", "ftp://x://acme.example.test/s/", "https://x://acme.example.test/s/"},
        {"another site's address in the query stays",
         "https://acme.example.test/s/?from=https://evil.example.test/s/",
         "https://acme.example.test/s/?from=https://evil.example.test/s/"},
        {"no scheme", "acme.example.test", "https://acme.example.test"},
        {"empty", "", ""},
        {"blank", " \n", ""},
    };
    showForm();
    const auto field = form->unauthenticatedStartPageTextField();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(field->becomeFirstResponder());
        field->text = c.typed;
        ASSERT_TRUE(field->simulateReturn());
        EXPECT_EQ(field->text, c.normalised);
        EXPECT_FALSE(field->isEditing());

        field->becomeFirstResponder();
        field->text = c.typed;
        field->resignFirstResponder();
        EXPECT_EQ(field->text, c.normalised);
    }
}

TEST_F(YarrowinPreSaleViewControllerTest, TheScanButtonHidesWhileTheFieldHasText) {
    showForm();
    const auto field = form->unauthenticatedStartPageTextField();
    const auto scan = form->qrCodeScanButton();
    field->text = "x";
    field->becomeFirstResponder();
    EXPECT_TRUE(scan->isHidden);
    field->simulateDeleteBackward();
    EXPECT_FALSE(scan->isHidden);
    field->simulateTyping("a");
    EXPECT_TRUE(scan->isHidden);
    field->resignFirstResponder();
    EXPECT_FALSE(scan->isHidden); // shown again when editing ends
}

TEST_F(YarrowinPreSaleViewControllerTest, AScannedValueGoesInVerbatimAndTheErrorDisplayStays) {
    showForm();
    fill("");
    tapContinue();
    ASSERT_EQ(errorText(), "Enter the community URL.");

    ASSERT_TRUE(form->qrCodeScanButton()->simulateTap());
    testsupport::advance(1);
    const auto scanner = std::dynamic_pointer_cast<QRCodeScannerViewController>(navigation->presentedViewController());
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->delegate().get(), form.get());
    scanner->qrCodeScanDidSucceededWithCode("  HTTP://Acme.example.test/s/ ");
    testsupport::advance(1);
    EXPECT_EQ(form->unauthenticatedStartPageTextField()->text, "  HTTP://Acme.example.test/s/ ");
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    // Nothing resets the error display but closing the form.
    EXPECT_EQ(errorText(), "Enter the community URL.");
    EXPECT_EQ(form->unauthenticatedStartPageLabel()->textColor, Color::systemRed());
}

TEST_F(YarrowinPreSaleViewControllerTest, TheFormOpensWithTheSelectedSiteOrItsDefaultsWithoutBarOrCancel) {
    showForm();
    EXPECT_TRUE(navigation->navigationBar()->isHidden);
    EXPECT_EQ(form->unauthenticatedStartPageTextField()->text, "");
    EXPECT_FALSE(form->isSlashSToggleButton()->isSelected);
    EXPECT_EQ(form->currentCommunity(), nullptr);
    EXPECT_EQ(form->unauthenticatedStartPageLabel()->displayedText(), "*  Community URL");
    EXPECT_EQ(form->aboutURLInfoButton()->displayedText(), "[system:link] About community URLs");
    EXPECT_EQ(form->continueButton()->displayedText(), "Continue");
    EXPECT_EQ(form->cancelButton()->title, "Cancel");
    form->onDismiss();
    settle();
    EXPECT_EQ(picker->outcomes, std::vector<std::string>{"cancel"});

    storeSelected(site("https://acme.example.test/s/", true, true));
    showForm();
    EXPECT_FALSE(navigation->navigationBar()->isHidden);
    EXPECT_EQ(form->unauthenticatedStartPageTextField()->text, "https://acme.example.test/s/");
    EXPECT_TRUE(form->isSlashSToggleButton()->isSelected);
    EXPECT_TRUE(form->isPlexaToggleButton()->isSelected);
    ASSERT_NE(form->currentCommunity(), nullptr);
    form->slashSToggleButtonTapped();
    form->plexaButtonTapped();
    EXPECT_FALSE(form->isSlashSToggleButton()->isSelected);
    EXPECT_FALSE(form->isPlexaToggleButton()->isSelected);
}

TEST_F(YarrowinPreSaleViewControllerTest, TheKeyboardInsetsTheFormAndTapsOutsideButtonsEndEditing) {
    showForm();
    const auto scroll = form->scrollView();
    const auto center = context->notificationCenter;
    center->post(platform::ui::kKeyboardWillShowNotification, nullptr, {{"other", 1}});
    EXPECT_EQ(scroll->contentInset, platform::ui::EdgeInsets{});
    center->post(platform::ui::kKeyboardWillShowNotification, nullptr,
                 {{platform::ui::kKeyboardFrameEndUserInfoKey, {{"x", 0}, {"y", 400}, {"width", 390}, {"height", 336}}}});
    EXPECT_EQ(scroll->contentInset, (platform::ui::EdgeInsets{0, 0, 336, 0}));
    EXPECT_EQ(scroll->scrollIndicatorInsets, (platform::ui::EdgeInsets{0, 0, 336, 0}));
    testsupport::advance(1);
    const auto button = form->continueButton();
    EXPECT_LE(button->frame.maxY() - scroll->contentOffset().y, scroll->frame.size.height - 336);
    center->post(platform::ui::kKeyboardWillHideNotification);
    EXPECT_EQ(scroll->contentInset, platform::ui::EdgeInsets{});
    EXPECT_EQ(scroll->scrollIndicatorInsets, platform::ui::EdgeInsets{});

    const auto field = form->unauthenticatedStartPageTextField();
    const auto tap = form->dismissKeyboardRecognizer();
    ASSERT_NE(tap, nullptr);
    EXPECT_FALSE(tap->cancelsTouchesInView);
    field->becomeFirstResponder();
    tap->simulateTap({}, form->continueButton());
    EXPECT_TRUE(field->isEditing());
    tap->simulateTap({}, form->infoLabel());
    EXPECT_FALSE(field->isEditing());
}

TEST_F(YarrowinPreSaleViewControllerTest, TheHelpLinkOpensTheConfiguredPage) {
    showForm();
    form->aboutURLInfoButton()->simulateTap();
    const auto& opened = platform::ui::Application::shared().openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].url.absoluteString(), "https://help.example.test/articles/community-site-address");
}

} // namespace
