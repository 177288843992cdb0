/*
 * Tests the row view model behind one service-provider app in the list. The row reads its record
 * from the shared list by index and begins a sign-in through its handler when the login button is
 * pressed. It passes each status to the list's isAuthenticating flag and to the card's callback on
 * a later turn of the main queue, and logs a marker for some statuses. ScriptedHandler records
 * each configuration it is begun with and keeps only the latest update callback, so a test drives
 * statuses by calling handler->update itself. Icon decoding, equality and the row's lifetime are
 * checked too.
 */
#include "VellicorApp/Switching/ServiceProviderAppRowViewModel.hpp"

#include "VellicorApp/Community/MultiSSOInfoStore.hpp"
#include "VellicorApp/Switching/ServiceProviderAppListViewModel.hpp"
#include "tests/Switching/SwitchingTestSupport.hpp"

#include "Platform/Foundation/Data.hpp"
#include "Platform/UI/Image.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace switchingtest;
using platform::veltrane::SPConfig;
using vellicor::KORVAMarkerName;
using vellicor::ServiceProviderAppInfo;
using vellicor::ServiceProviderAppListViewModel;
using vellicor::ServiceProviderAppRowViewModel;
using vellicor::ServiceProviderAuthHandler;
using Status = vellicor::ServiceProviderAuthStatus;

/// A 1 x 1 PNG, as the sample package's icon.
constexpr const char* kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

// Only the name and icon vary, and every other field is fixed, so two records built with one name
// and the default icon compare equal, as the twins case relies on.
ServiceProviderAppInfo rowApp(std::string name, std::string icon = kPngBase64) {
    return ServiceProviderAppInfo{std::move(name), "companion-client", "companion://auth/success", "companion",
                                  std::move(icon)};
}

/// A sign-in that keeps the callback it was begun with, for the test to call.
class ScriptedHandler : public ServiceProviderAuthHandler {
public:
    // Each call gives a distinct handler, which matters where tests compare handlers by pointer or
    // show that handlers are left out of equality.
    static std::shared_ptr<ScriptedHandler> make() {
        struct Made : ScriptedHandler {};
        return std::make_shared<Made>();
    }
    // A later begin replaces the stored callback, so only the latest sign-in can be driven.
    // Holding the callback also keeps alive whatever it captures, which the lifetime test depends
    // on.
    void begin(const SPConfig& config, Update update) override {
        begun.push_back(config);
        this->update = std::move(update);
    }
    std::vector<SPConfig> begun;
    Update update;
};

class ServiceProviderAppRowViewModelTest : public SwitchingTest {
protected:
    // Each test gets a fresh list of two apps, so indices 0 and 1 are valid and 2 is one past the
    // end.
    std::shared_ptr<ServiceProviderAppListViewModel> list =
        ServiceProviderAppListViewModel::create({rowApp("Companion"), rowApp("Second")});
    std::shared_ptr<ScriptedHandler> handler = ScriptedHandler::make();
    Statuses statuses;
};

TEST_F(ServiceProviderAppRowViewModelTest, TakesItsRecordFromTheListAtItsIndex) {
    auto row = ServiceProviderAppRowViewModel::create(1, list, handler);
    EXPECT_EQ(row->rowInfo(), list->appInfos()[1]);
    EXPECT_EQ(row->name(), "Second");
    EXPECT_EQ(row->authHandler(), handler);
    // Passing an index equal to the list's size aborts the process with this message rather than
    // returning a row.
    EXPECT_DEATH(ServiceProviderAppRowViewModel::create(2, list, handler), "Index out of range");
}

TEST_F(ServiceProviderAppRowViewModelTest, TheLoginButtonFormsTheConfigurationMarksTheRequestAndShowsTheOverlay) {
    // Uses the store's own records, so the formed configuration shows the real client, redirect,
    // scheme and access group.
    list = ServiceProviderAppListViewModel::create(vellicor::MultiSSOInfoStore().serviceProviderAppInfo());
    auto row = ServiceProviderAppRowViewModel::create(0, list, handler);
    row->loginButtonPressed(statuses.callback());

    ASSERT_EQ(handler->begun.size(), 1u);
    // The scopes and the access group are not fields of the record, so the row supplies them when
    // it forms the configuration.
    EXPECT_EQ(handler->begun[0], SPConfig("vellicor-companion-client", "vellicorcompanion://auth/success",
                                          {"api", "web", "refresh_token"}, "VELLICOR01.com.vellicor.sharedsso"));
    const auto logged = markers->logged();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].name, KORVAMarkerName::multiSSOLoginRequestSent);
    EXPECT_EQ(logged[0].attributes,
              (platform::Json{{"appName", "Vellicor Companion"}, {"scheme", "vellicorcompanion"}}));
    // The list's flag and the callback change on a later turn of the main queue.
    EXPECT_FALSE(list->isAuthenticating.get());
    // The callback is not called from inside loginButtonPressed.
    EXPECT_EQ(statuses.count(), 0u);
    // After the main queue runs, the row itself has reported running, although
    // ScriptedHandler::begin never calls update.
    testsupport::pump();
    EXPECT_TRUE(list->isAuthenticating.get());
    EXPECT_EQ(statuses.list(), std::vector<Status>{Status::running});
}

// Once a sign-in runs, the list's flag is set, so a tap from the same row or from another row on
// the same list begins nothing and logs no marker.
TEST_F(ServiceProviderAppRowViewModelTest, ALoginTappedAgainWhileASignInRunsBeginsNoOther) {
    auto row = ServiceProviderAppRowViewModel::create(0, list, handler);
    auto other = ServiceProviderAppRowViewModel::create(1, list, handler);
    row->loginButtonPressed(statuses.callback());
    testsupport::pump();
    row->loginButtonPressed(statuses.callback());
    other->loginButtonPressed(statuses.callback());
    testsupport::pump();
    EXPECT_EQ(handler->begun.size(), 1u) << "the overlay's sign-in goes on alone";
    EXPECT_EQ(markers->names().size(), 1u);

    // Once it has ended, a tap begins another.
    handler->update(Status::stopped);
    testsupport::pump();
    other->loginButtonPressed(statuses.callback());
    EXPECT_EQ(handler->begun.size(), 2u);
}

// Running and paused log no marker, while stopped and finished each log exactly one. Every status
// is still passed to the card.
TEST_F(ServiceProviderAppRowViewModelTest, EachStatusSetsTheListFlagCallsTheCardAndLogsItsMarker) {
    struct Case {
        Status status;
        bool authenticating;
        std::optional<KORVAMarkerName> marker;
    };
    const Case cases[] = {
        {Status::running, true, std::nullopt},
        {Status::paused, false, std::nullopt},
        {Status::stopped, false, KORVAMarkerName::multiSSOServerErrorRecieved},
        {Status::finished, false, KORVAMarkerName::multiSSOAuthCodeSent},
    };
    auto row = ServiceProviderAppRowViewModel::create(0, list, handler);
    row->loginButtonPressed(statuses.callback());
    testsupport::pump();
    ASSERT_TRUE(handler->update);
    for (const auto& item : cases) {
        SCOPED_TRACE(std::string(vellicor::description(item.status)));
        // From the opposite flag, so that each status is seen to set it.
        list->isAuthenticating = !item.authenticating;
        const auto before = markers->names().size();
        const auto heard = statuses.count();
        // The marker is logged inside update itself, while the flag and the callback change only
        // after the pump, hence the checks on both sides of it.
        handler->update(item.status);
        const auto names = markers->names();
        ASSERT_EQ(names.size(), before + (item.marker ? 1 : 0));
        if (item.marker) {
            EXPECT_EQ(names.back(), *item.marker);
        }
        EXPECT_EQ(list->isAuthenticating.get(), !item.authenticating);
        testsupport::pump();
        EXPECT_EQ(list->isAuthenticating.get(), item.authenticating);
        ASSERT_EQ(statuses.count(), heard + 1);
        EXPECT_EQ(statuses.list().back(), item.status);
    }
    // Marker attributes come from the row's record: the name "Companion" and the scheme
    // "companion" that rowApp sets.
    EXPECT_EQ(markers->logged().back().attributes, (platform::Json{{"appName", "Companion"}, {"scheme", "companion"}}));
}

// With no identifier prefix, the row cannot form an access group, so this path is checked to end
// before any handler, marker or list change.
TEST_F(ServiceProviderAppRowViewModelTest, WithoutAnAccessGroupTheCardHearsStoppedAtOnceAndNothingElseHappens) {
    withoutIdentifierPrefix();
    auto row = ServiceProviderAppRowViewModel::create(0, list, handler);
    int changes = 0;
    list->objectWillChange().subscribe([&] { ++changes; });
    row->loginButtonPressed(statuses.callback());
    // Unlike the normal path, stopped is heard synchronously, before any pump.
    EXPECT_EQ(statuses.list(), std::vector<Status>{Status::stopped});
    testsupport::pump();
    EXPECT_EQ(statuses.count(), 1u);
    EXPECT_TRUE(handler->begun.empty());
    EXPECT_TRUE(markers->names().empty());
    // The list is never assigned to, not even false, so it announces no change.
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(list->isAuthenticating.get());
    std::vector<std::string> errors;
    // Prefixing each line with its class name makes the check cover where the error came from as
    // well as its text.
    for (const auto& line : apptest::appLogLines()) {
        if (line.level == "ERROR") errors.push_back("[" + line.className + "] " + line.text);
    }
    EXPECT_EQ(errors,
              std::vector<std::string>{
                  "[ServiceProviderAppRowViewModel] ServiceProviderAppRowViewModel: No valid Key Chain Group Name "
                  "specified"});
}

// Only exact Base64, with no whitespace anywhere and decoding to an image, yields an icon. The
// name is unaffected by a bad icon.
TEST_F(ServiceProviderAppRowViewModelTest, IconsDecodeOnlyFromStrictBase64OfAnImage) {
    struct Case {
        const char* name;
        std::string icon;
        std::optional<std::string> image;
    };
    const std::string png = kPngBase64;
    const Case cases[] = {
        {"a PNG's Base64", png, "data:1x1"},
        {"with a line break inside", png.substr(0, 40) + "\n" + png.substr(40), std::nullopt},
        {"with a line break at the end", png + "\n", std::nullopt},
        {"not Base64", "not an icon!", std::nullopt},
        {"Base64 that is no image", platform::base64Encode(platform::dataFromString("hello, world")), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto one = ServiceProviderAppListViewModel::create({rowApp("Companion", item.icon)});
        auto row = ServiceProviderAppRowViewModel::create(0, one, handler);
        const auto image = row->icon();
        // Comparing optional descriptions rather than images keeps the failure output readable.
        EXPECT_EQ(image ? std::optional(image->description()) : std::nullopt, item.image);
        EXPECT_EQ(row->name(), "Companion");
    }
}

// Rows compare by their record and by the list's value, including its flag. The handler is not
// compared.
TEST_F(ServiceProviderAppRowViewModelTest, RowsAreEqualByRecordAndList) {
    auto same = ServiceProviderAppListViewModel::create({rowApp("Companion"), rowApp("Second")});
    auto first = ServiceProviderAppRowViewModel::create(0, list, handler);
    EXPECT_EQ(*first, *ServiceProviderAppRowViewModel::create(0, list, ScriptedHandler::make()))
        << "handlers are not compared";
    EXPECT_EQ(*first, *ServiceProviderAppRowViewModel::create(0, same, handler)) << "lists compare by value";
    EXPECT_FALSE(*first == *ServiceProviderAppRowViewModel::create(1, list, handler));
    // The records are unchanged, so only the flag makes the lists, and thus the rows, unequal.
    same->isAuthenticating = true;
    EXPECT_FALSE(*first == *ServiceProviderAppRowViewModel::create(0, same, handler));
    // Two apps of one name are two records only when a field differs.
    auto twins = ServiceProviderAppListViewModel::create({rowApp("Twin"), rowApp("Twin")});
    // The index is not part of equality: identical records at 0 and 1 make equal rows.
    EXPECT_EQ(*ServiceProviderAppRowViewModel::create(0, twins, handler),
              *ServiceProviderAppRowViewModel::create(1, twins, handler));
}

TEST_F(ServiceProviderAppRowViewModelTest, StatusesStillReachTheListAndCardWhenOnlyTheSignInHoldsTheRow) {
    auto row = ServiceProviderAppRowViewModel::create(0, list, handler);
    std::weak_ptr<ServiceProviderAppRowViewModel> weakRow = row;
    // The card's callback holds the row.
    auto callback = statuses.callback();
    // The card closure owns the row, and the handler owns a callback that reaches this closure, so
    // the row lives as long as the handler keeps its update.
    row->loginButtonPressed([row, callback](Status status) { callback(status); });
    row.reset();
    testsupport::pump();
    ASSERT_FALSE(weakRow.expired()) << "the pending sign-in keeps the row";
    handler->update(Status::stopped);
    testsupport::pump();
    // Running came from the tap and stopped from the update, both through a row no test variable
    // holds.
    EXPECT_EQ(statuses.list(), (std::vector<Status>{Status::running, Status::stopped}));
    EXPECT_FALSE(list->isAuthenticating.get());
    // Once the sign-in lets go of its callback, the row goes.
    handler->update = nullptr;
    // Nothing else keeps the row, not even the list, once the handler's callback is gone.
    EXPECT_TRUE(weakRow.expired());
}

} // namespace
