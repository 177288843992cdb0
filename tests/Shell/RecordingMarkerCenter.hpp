/*
 * Stands in for the app's marker centre in tests. Marker creation, lookup, timing, plain logs and
 * the status query return empty values. Both logInteraction overloads and logError append to
 * public vectors under one mutex, so tests can inspect the vectors afterwards. installContext
 * builds a new Context from a base context's dependencies with this recorder plugged in as the
 * marker centre. It then makes that context the only entry of the app's testing stack, so code
 * that reaches for the app context logs into the recorder.
 */
#pragma once

// A marker centre for tests: records the interactions and errors logged;
// everything else does nothing.

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"

#include <memory>
#include <mutex>

#include <optional>
#include <string>
#include <vector>

namespace apptest {

class RecordingMarkerCenter : public vellicor::KORVAMarkerManaging {
public:
    using KORVAMarkerName = vellicor::KORVAMarkerName;
    using KORVAErrorType = vellicor::KORVAErrorType;
    using KORVAMarkerPage = vellicor::KORVAMarkerPage;
    using KORVAMarkerLocator = vellicor::KORVAMarkerLocator;

    // No marker is ever created or found: createMarker yields an empty id and getMarker nullptr,
    // so start and end calls have nothing to act on.
    std::string createMarker(KORVAMarkerName, vellicor::KORVAMarkerType, KORVAErrorType) override { return {}; }
    std::shared_ptr<vellicor::KORVAMarker> getMarker(const std::string&) override { return nullptr; }
    void start(const std::string&, platform::TimeInterval) override {}
    void end(const std::string&, platform::TimeInterval) override {}
    void log(const std::string&) override {}
    void logInteraction(KORVAMarkerName name, std::optional<platform::Json> attributes) override {
        std::lock_guard lock(mutex);
        // The two-argument form records page and locator as empty, the same as the four-argument
        // form called with nullopt for both.
        interactions.push_back({name, std::move(attributes), std::nullopt, std::nullopt});
    }
    void logInteraction(KORVAMarkerName name, std::optional<platform::Json> attributes,
                        std::optional<KORVAMarkerPage::Context> page,
                        std::optional<KORVAMarkerLocator> locator) override {
        std::lock_guard lock(mutex);
        interactions.push_back({name, std::move(attributes), page, locator});
    }
    void logError(KORVAMarkerName name, KORVAErrorType type, std::optional<platform::Json> attributes) override {
        std::lock_guard lock(mutex);
        // A missing attribute set becomes a default-constructed Json, so a Logged entry cannot
        // tell "no attributes" apart from an explicit default Json.
        errors.push_back({name, type, attributes.value_or(platform::Json())});
    }
    /// How many interactions were logged; safe while other threads log.
    std::size_t interactionCount() const {
        std::lock_guard lock(mutex);
        return interactions.size();
    }
    // An empty JSON object, not null, so callers that index into it find no keys rather than a
    // null value.
    platform::Json loginAndNetworkStatus() const override { return platform::Json::object(); }

    // One record per logInteraction call, holding exactly the arguments that call received.
    struct Interaction {
        KORVAMarkerName name;
        std::optional<platform::Json> attributes;
        std::optional<KORVAMarkerPage::Context> page;
        std::optional<KORVAMarkerLocator> locator;
    };
    // One record per logError call; attributes is never optional here because logError fills in a
    // default.
    struct Logged {
        KORVAMarkerName name;
        KORVAErrorType type;
        platform::Json attributes;
    };
    /// Guards the lists while markers are logged from other threads; tests
    /// read them once the logging threads are done.
    mutable std::mutex mutex;
    // Appended in call order; interactionCount is the locked way to read its size while loggers
    // still run.
    std::vector<Interaction> interactions;
    std::vector<Logged> errors;
};

/// Installs a context like `base` whose marker centre is `center`.
inline std::shared_ptr<vellicor::Context> installContext(const std::shared_ptr<vellicor::Context>& base,
                                                         std::shared_ptr<vellicor::KORVAMarkerManaging> center) {
    // Every dependency but the marker centre comes from base. sessionID is read once here, and
    // fileManager is the address of base's own member, so base must outlive the returned context.
    auto context = vellicor::Context::create(vellicor::Context::Dependencies{
        .veltraneSDKManager = base->veltraneSDKManager,
        .userAccountManager = base->userAccountManager,
        .vqPushNotificationManager = base->vqPushNotificationManager,
        .userDefaults = base->userDefaults,
        .mainBundle = base->mainBundle,
        .sessionID = base->sessionID(),
        .notificationCenter = base->notificationCenter,
        .fileManager = &base->fileManager,
        .korvaMarkerCenter = std::move(center),
    });
    // This replaces the whole stack with the new context, so later lookups through AppContext
    // reach this one and not base.
    vellicor::AppContext::setStackForTesting({context});
    return context;
}

} // namespace apptest
