#pragma once

#include "VellicorApp/Instrumentation/KORVAMarker.hpp"

#include "Platform/SDKs/Veltrane/VQSDKVeltraneAnalyticsManager.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vellicor {

/// Turns logged markers into instrumentation events of the SDK and puts them
/// into the SDK's event store, where they wait until a page collects them.
///
/// The analytics manager is chosen for each marker as it is logged: the
/// signed-in user's at that moment (analyticsUser()), else the one for
/// nobody signed in, so that each event carries the user signed in when it
/// was logged. Every event's
/// attributes get "carrierInfo" ({"carrier": the first cellular provider's
/// name, or "Unknown"}, read once) and "communityType" ("CPlexa" for a
/// web-runtime community, else "Vesk"), over any caller values of those keys.
/// Callable from any thread.
///
/// The markers waiting to be stored are bounded: while kMaxPendingMarkers
/// wait, a newly logged marker is dropped rather than kept or waited for, as
/// a telemetry batch processor does when its queue is full. The drops are
/// counted and said once per write that follows: "Dropped <n> markers: <bound>
/// were already waiting to be stored." (a warning).
class AnalyticsLogger {
public:
    AnalyticsLogger() = delete;

    /// The most markers waiting to be stored, besides those being stored.
    static constexpr std::size_t kMaxPendingMarkers = 2048;

    /// Returns at once; the event is built and stored later on the global
    /// queue of utility quality of service, in logging order. Markers logged
    /// while earlier ones are being stored are stored together, in one write. Without an analytics manager it
    /// logs "Can't log KORVA marker, no analytics manager found!" and drops the marker.
    static void logKORVAMarker(std::shared_ptr<const KORVAMarker> marker);

    /// How many markers a full backlog has dropped since the process started.
    static std::uint64_t droppedMarkerCount();

    /// Forgets the carrier information, so that the next marker reads it
    /// again, and the drops not yet said (tests).
    static void resetForTesting();
};

} // namespace vellicor
