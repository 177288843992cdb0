/*
 * Tests how JSEventsCoordinator answers native events from a hybrid page, using the fake screen,
 * the pending REST service and the window from NativeEventTest. Each test sends an event type with
 * JSON attributes through handleNativeEvent and watches four things: the completion answers, the
 * overlays on the screen, the controllers presented over it, and handlers(). A download leaves a
 * handler in handlers() and shows a ProgressView overlay. serveFile or failFile then answers its
 * REST requests, and settle() lets the overlay finish and the preview or alert come in. A download
 * is answered only when its preview closes, and its handler then leaves the list.
 */
#include "VellicorApp/Hybrid/JSEventsCoordinator.hpp"

#include "VellicorApp/Community/FileDownloads.hpp"
#include "VellicorApp/Core/Localization.hpp"

#include "tests/Hybrid/NativeEventTestSupport.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/UI/ScreenDump.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using nativeeventtest::Answers;
using nativeeventtest::fileRecord;
using platform::Json;

namespace {

class JSEventsCoordinatorTest : public nativeeventtest::NativeEventTest {
protected:
    void SetUp() override {
        NativeEventTest::SetUp();
        // The coordinator is built only after the base SetUp, because the screen exists only from
        // then. The cast hands the coordinator the screen through its CommunityViewControllable
        // interface, sharing ownership.
        coordinator = JSEventsCoordinator::create(std::shared_ptr<CommunityViewControllable>(screen));
    }

    // Sends a downloadFile event whose recordId is the record's "091…" document ID. The completion
    // captures `answers` by address, so the caller's Answers must outlive any late answer.
    void download(const nativeeventtest::FileRecord& record, Answers& answers) {
        coordinator->handleNativeEvent({NativeEventType::downloadFile, Json{{"recordId", record.documentID}}},
                                       answers.completion());
    }

    /// The user closes the front-most preview.
    static void closePreview() {
        // Taps the button titled "Done" on screen, then settle() lets the dismissal run and any
        // answer tied to it arrive.
        ASSERT_TRUE(platform::ui::ScreenDump::tap("Done"));
        settle();
    }

    // Collects the names of the recorded marker interactions in the order they were recorded.
    std::vector<KORVAMarkerName> markerNames() const {
        std::vector<KORVAMarkerName> names;
        for (const auto& interaction : markers->interactions) {
            // Every marker these tests expect carries no attributes.
            EXPECT_FALSE(interaction.attributes);
            names.push_back(interaction.name);
        }
        return names;
    }

    std::shared_ptr<JSEventsCoordinator> coordinator;
};

// The answer a download gets once its preview has been closed.
Json success() { return Json{{"message", "Success"}}; }

TEST_F(JSEventsCoordinatorTest, AnExternalURLGoesToTheScreensOpenURL) {
    struct Case {
        const char* name;
        Json attributes;
        std::optional<std::string> opened; // none: rejected as missing attributes
    };
    // Only the two well-formed absolute URLs are opened, and their absoluteString must match the
    // input exactly. Missing, numeric, empty and relative URLs, and a host with a space, all get
    // the same missing-information error.
    const Case cases[] = {
        {"web address", {{"url", "https://example.org/help?topic=files#top"}}, "https://example.org/help?topic=files#top"},
        {"another scheme", {{"url", "mailto:help@example.org"}}, "mailto:help@example.org"},
        {"no url", Json::object(), std::nullopt},
        {"url as a number", {{"url", 42}}, std::nullopt},
        {"empty url", {{"url", ""}}, std::nullopt},
        {"relative reference", {{"url", "s/article/files"}}, std::nullopt},
        {"not a URL", {{"url", "https://exa mple.org/"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that each case counts only the URLs it opened itself.
        screen->openedURLs.clear();
        Answers answers;
        coordinator->handleNativeEvent({NativeEventType::navigateToExternalURL, c.attributes}, answers.completion());
        // Answered before handleNativeEvent returns.
        ASSERT_EQ(answers.received.size(), 1u);
        const auto& answer = answers.received.front();
        if (c.opened) {
            ASSERT_TRUE(answer);
            // An accepted URL is answered with an empty JSON object, not with success().
            EXPECT_EQ(*answer, Json::object());
            ASSERT_EQ(screen->openedURLs.size(), 1u);
            EXPECT_EQ(screen->openedURLs[0].absoluteString(), *c.opened);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(errorType(answer.error()), "OTHER");
            EXPECT_EQ(localizedDescription(answer.error()), "Some required information is missing.");
            EXPECT_TRUE(screen->openedURLs.empty());
        }
        // A URL event never leaves a handler behind, whether it is accepted or rejected.
        EXPECT_TRUE(coordinator->handlers().empty());
    }
    // Rejected URLs are still marked: seven cases give seven externalURL markers.
    EXPECT_EQ(markerNames(), std::vector<KORVAMarkerName>(std::size(cases), KORVAMarkerName::externalURL));
}

TEST_F(JSEventsCoordinatorTest, ADownloadIsAnsweredOnlyWhenItsPreviewCloses) {
    const auto record = fileRecord(1, "Q1 report");
    Answers answers;
    download(record, answers);
    // The marker is recorded when the request comes in, before any file arrives.
    EXPECT_EQ(markerNames(), std::vector<KORVAMarkerName>{KORVAMarkerName::fileDownload});
    ASSERT_EQ(overlays().size(), 1u);
    EXPECT_EQ(overlays()[0]->progressLabel()->text, "Downloading the file…");
    // The handler stays listed while the download and the preview are outstanding.
    EXPECT_EQ(coordinator->handlers().size(), 1u);

    // serveFile answers the metadata request, then the content request, each on a worker thread.
    serveFile(record, "%PDF-1.4 quarterly");
    // The overlay finishes with its checkmark before the preview comes.
    ASSERT_EQ(overlays().size(), 1u);
    // The overlay still shows here, and the preview appears only once settle() moves the clock
    // forward.
    EXPECT_EQ(topPreview(), nullptr);
    settle();
    const auto preview = topPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(overlays().empty());
    EXPECT_EQ(preview->numberOfItems(), 1);
    ASSERT_TRUE(preview->currentPreviewItem());
    // The file is named title_versionID.pdf, e.g. "Q1 report_092000000000001AAA.pdf".
    EXPECT_EQ(preview->currentPreviewItem()->lastPathComponent(), record.fileName());
    EXPECT_EQ(platform::readFile(preview->currentPreviewItem()->filePath()),
              platform::dataFromString("%PDF-1.4 quarterly"));

    // The page waits for the whole preview session.
    testsupport::advance(60);
    // A minute of waiting with the preview open does not answer the page.
    testsupport::pump();
    EXPECT_TRUE(answers.received.empty());
    EXPECT_EQ(coordinator->handlers().size(), 1u);

    closePreview();
    ASSERT_EQ(answers.received.size(), 1u);
    ASSERT_TRUE(answers.received[0]);
    EXPECT_EQ(*answers.received[0], success());
    EXPECT_TRUE(coordinator->handlers().empty());
    // Closing the preview leaves nothing presented over the screen.
    EXPECT_TRUE(presented().empty());
}

TEST_F(JSEventsCoordinatorTest, TwoOverlappingDownloadsAreAnsweredIndependently) {
    const auto first = fileRecord(1, "first");
    const auto second = fileRecord(2, "second");
    Answers firstAnswers;
    Answers secondAnswers;
    download(first, firstAnswers);
    download(second, secondAnswers);
    EXPECT_EQ(overlays().size(), 2u);
    EXPECT_EQ(coordinator->handlers().size(), 2u);

    // The later one arrives first, and the earlier one while its preview still comes in.
    serveFile(second);
    // 0.7 s later the second file's preview is still coming in when the first file arrives.
    testsupport::advance(0.7);
    serveFile(first);
    settle();
    const auto chain = presented();
    // The preview of the file that arrived first sits at the bottom, and the later one is stacked
    // on top.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<platform::ui::PreviewController>(chain[0])->currentPreviewItem()->lastPathComponent(),
              second.fileName());
    EXPECT_EQ(topPreview()->currentPreviewItem()->lastPathComponent(), first.fileName());
    EXPECT_TRUE(overlays().empty());

    // Closing the top preview answers only the download that preview belongs to.
    closePreview();
    ASSERT_EQ(firstAnswers.received.size(), 1u);
    EXPECT_EQ(firstAnswers.received[0].value_or(Json()), success());
    EXPECT_TRUE(secondAnswers.received.empty());
    // The handler that answered left the list, the other stays.
    EXPECT_EQ(coordinator->handlers().size(), 1u);

    closePreview();
    ASSERT_EQ(secondAnswers.received.size(), 1u);
    EXPECT_EQ(secondAnswers.received[0].value_or(Json()), success());
    EXPECT_EQ(firstAnswers.received.size(), 1u);
    EXPECT_TRUE(coordinator->handlers().empty());
}

TEST_F(JSEventsCoordinatorTest, TwoFilesArrivingTogetherBothShow) {
    const auto first = fileRecord(1, "first");
    const auto second = fileRecord(2, "second");
    Answers answers;
    download(first, answers);
    download(second, answers);
    serveFile(first);
    serveFile(second);
    settle();
    // Two settle() calls give both previews time to come in when both files arrive in the same
    // turn.
    settle();
    EXPECT_EQ(presented().size(), 2u);
    closePreview();
    closePreview();
    EXPECT_EQ(answers.received.size(), 2u);
    EXPECT_TRUE(coordinator->handlers().empty());
}

TEST_F(JSEventsCoordinatorTest, AFailedFetchAnswersFirstThenDropsTheOverlayAndAlertsUnlessFlagged) {
    // A server body whose first error message becomes the localized description in the "server
    // error" case.
    const Json notFound = {{"error", Json::array({{{"errorCode", "NOT_FOUND"}, {"message", "The file is gone."}}})}};
    struct Case {
        const char* name;
        platform::Error error;
        std::string type;
        std::string message;
        bool alert;
    };
    // A 401 becomes a prompt to log in. A true hybridShouldHandleKey suppresses the alert and
    // leaves the default description. A flag that is not a Boolean still alerts. An empty expected
    // message means the description is not checked.
    const Case cases[] = {
        {"server error", platform::Error("VQRestAPIErrorDomain", 404, notFound), "VQRestAPIErrorDomain",
         "The file is gone.", true},
        {"not signed in", platform::Error("VQRestAPIErrorDomain", 401), "VQRestAPIErrorDomain",
         "Log in to download this file.", true},
        {"flagged for the page", platform::Error("FILE_NOT_FOUND", 404, {{"hybridShouldHandleKey", true}}),
         "FILE_NOT_FOUND", "The operation couldn’t be completed. (FILE_NOT_FOUND error 404.)", false},
        {"flag that is no Boolean", platform::Error("VQRestAPIErrorDomain", 500, {{"hybridShouldHandleKey", "yes"}}),
         "VQRestAPIErrorDomain", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = fileRecord(3, "failing");
        std::vector<std::string> events;
        coordinator->handleNativeEvent({NativeEventType::downloadFile, Json{{"recordId", record.documentID}}},
                                       [&](NativeEventResult result) {
                                           ASSERT_FALSE(result);
                                           events.push_back(errorType(result.error()) + " with " +
                                                            std::to_string(overlays().size()) + " overlay");
                                           if (!c.message.empty()) {
                                               EXPECT_EQ(localizedDescription(result.error()), c.message);
                                           }
                                       });
        // failFile fails only the metadata request, so no content request is ever answered.
        failFile(record, c.error);
        settle();
        EXPECT_EQ(events, std::vector<std::string>{c.type + " with 1 overlay"});
        EXPECT_TRUE(overlays().empty());
        EXPECT_TRUE(coordinator->handlers().empty());
        const auto chain = presented();
        ASSERT_EQ(chain.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            const auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(chain[0]);
            ASSERT_NE(alert, nullptr);
            // The alert has no title, and its single default-style "OK" action must dismiss it.
            EXPECT_FALSE(alert->title);
            EXPECT_EQ(alert->preferredStyle(), platform::ui::AlertController::Style::alert);
            if (!c.message.empty()) {
                EXPECT_EQ(alert->message, c.message);
            }
            ASSERT_EQ(alert->actions().size(), 1u);
            EXPECT_EQ(alert->actions()[0]->title(), "OK");
            EXPECT_EQ(alert->actions()[0]->style(), platform::ui::AlertAction::Style::defaultStyle);
            ASSERT_TRUE(alert->simulateTapAction("OK"));
            settle();
            EXPECT_TRUE(presented().empty());
        }
    }
}

TEST_F(JSEventsCoordinatorTest, AMissingOrNonTextRecordIDIsAnsweredAtOnceWithoutOverlay) {
    // A missing key, a number, a null and a wrongly cased "recordID" key are all rejected alike.
    const Json cases[] = {Json::object(), {{"recordId", 91000000000001}}, {{"recordId", nullptr}},
                          {{"recordID", "091000000000001AAA"}}};
    for (const auto& attributes : cases) {
        SCOPED_TRACE(attributes.dump());
        Answers answers;
        coordinator->handleNativeEvent({NativeEventType::downloadFile, attributes}, answers.completion());
        ASSERT_EQ(answers.received.size(), 1u);
        ASSERT_FALSE(answers.received[0]);
        EXPECT_EQ(errorType(answers.received[0].error()), "INVALID_RECORD_ID");
        EXPECT_EQ(localizedDescription(answers.received[0].error()), "The record ID is missing from the request.");
        EXPECT_TRUE(overlays().empty());
        // No REST request is issued for a rejected record ID.
        EXPECT_EQ(rest->pendingCount(), 0u);
        EXPECT_TRUE(coordinator->handlers().empty());
    }
}

TEST_F(JSEventsCoordinatorTest, AFileArrivingAfterItsOverlayWentStillShows) {
    const auto record = fileRecord(4, "late");
    Answers answers;
    download(record, answers);
    ASSERT_EQ(overlays().size(), 1u);
    // The overlay is hidden before the file comes, so nothing is left for the preview to wait on.
    overlays()[0]->hide();
    serveFile(record);
    // No overlay to finish: the preview comes at once.
    testsupport::advance(platform::ui::ViewController::kTransitionDuration);
    testsupport::pump();
    ASSERT_NE(topPreview(), nullptr);
    EXPECT_TRUE(answers.received.empty());
    closePreview();
    ASSERT_EQ(answers.received.size(), 1u);
    EXPECT_EQ(answers.received[0].value_or(Json()), success());
}

TEST_F(JSEventsCoordinatorTest, AFileTheScreenCannotShowIsAnsweredWithoutWaiting) {
    struct Case {
        const char* name;
        bool keepScreen; // false: the screen is gone; true: it is off the window
        bool logged;
    };
    const Case cases[] = {{"screen gone", false, false}, {"screen off the window", true, true}};
    int number = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts the fixture, so it gets a fresh screen, window and REST service, and
        // needs a coordinator built over the new screen.
        NativeEventTest::TearDown();
        NativeEventTest::SetUp();
        coordinator = JSEventsCoordinator::create(std::shared_ptr<CommunityViewControllable>(screen));
        // Counting up from 5 keeps the record IDs of the cases distinct.
        const auto record = fileRecord(number++, "unshown");
        Answers answers;
        download(record, answers);
        // Replacing the root takes the screen off the window.
        window->setRootViewController(platform::ui::ViewController::create());
        // Drops the test's own reference to the screen.
        if (!c.keepScreen) screen.reset();
        serveFile(record);
        settle();
        ASSERT_EQ(answers.received.size(), 1u);
        ASSERT_FALSE(answers.received[0]);
        // Both cases answer with the error type "N/A" instead of waiting for a preview.
        EXPECT_EQ(errorType(answers.received[0].error()), "N/A");
        EXPECT_TRUE(coordinator->handlers().empty());
        const auto errors = apptest::appLogTexts("ERROR");
        // The error is logged exactly once when the screen still exists but is off the window, and
        // not at all when it is gone.
        const bool logged = std::ranges::count(errors, "FilesEventHandler: Failed to show the file preview: the screen "
                                                       "cannot present it.") == 1;
        EXPECT_EQ(logged, c.logged);
    }
}

// A page that asks for files in a loop gets a few fetches, each under its
// overlay; every one past them is answered at once with why, for the page to
// say, with no overlay, alert or request. Once one ends, the next runs.
TEST_F(JSEventsCoordinatorTest, DownloadsPastTheFewUnderWayAreAnsweredAtOnceWithoutOverlayOrAlert) {
    constexpr std::size_t kMaximum = FileDownloads::kMaximumFetches;
    std::vector<nativeeventtest::FileRecord> records;
    Answers answers;
    // Asks for three more files than the limit allows, so the last three must be refused at once.
    for (std::size_t i = 1; i <= kMaximum + 3; ++i) {
        records.push_back(fileRecord(static_cast<int>(i), "file" + std::to_string(i)));
        download(records.back(), answers);
    }
    settle();
    ASSERT_EQ(answers.received.size(), 3u);
    for (const auto& answer : answers.received) {
        ASSERT_FALSE(answer);
        EXPECT_EQ(errorType(answer.error()), "OTHER");
        EXPECT_EQ(localizedDescription(answer.error()), localized("DOWNLOADS_BUSY"));
    }
    EXPECT_EQ(overlays().size(), kMaximum);
    EXPECT_EQ(coordinator->handlers().size(), kMaximum);
    // Only the accepted downloads issued REST requests.
    EXPECT_EQ(rest->pendingCount(), kMaximum);
    EXPECT_TRUE(presented().empty()) << "no alert";

    // A flagged failure raises no alert and frees one place.
    failFile(records[0], platform::Error("FILE_NOT_FOUND", 404, {{"hybridShouldHandleKey", true}}));
    settle();
    ASSERT_EQ(answers.received.size(), 4u);
    // records[kMaximum] is one of the files refused earlier. Now it is accepted: no new answer,
    // and the overlays and pending requests are back at the maximum.
    download(records[kMaximum], answers);
    EXPECT_EQ(answers.received.size(), 4u) << "a place is free again";
    EXPECT_EQ(overlays().size(), kMaximum);
    EXPECT_EQ(rest->pendingCount(), kMaximum);
}

} // namespace
