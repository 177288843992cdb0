/*
 * Keeps a page's user scripts and its script message handlers, at most one per name in each
 * content world, and routes each posted message to them. deliver finds the handler and asks the
 * sender policy. It then wraps the page's reply callback in a shared ReplyState so the page hears
 * one answer, and hands the message over at once or through the delivery gate. handOver looks the
 * handler up again at that moment. Handlers sit in a vector searched linearly, and find returns
 * pointers into it, so any add or remove invalidates an entry pointer held across a call into app
 * code.
 */
#include "Platform/Web/UserContentController.hpp"

#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Error.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

namespace platform::web {

namespace {

/// What the page's promise gets when the app drops a reply handler without calling it.
constexpr std::string_view kNoReplyMessage = "The API client did not respond to this postMessage";

/// The one answer of a message with a reply, shared by every copy of its reply handler.
class ReplyState {
public:
    ReplyState(std::string name, ScriptReplyHandler onReply) : name_(std::move(name)), onReply_(std::move(onReply)) {}
    // Not copyable: the copies of a reply handler share one instance through a shared_ptr, and its
    // destructor is what reports an unanswered reply.
    ReplyState(const ReplyState&) = delete;
    ReplyState& operator=(const ReplyState&) = delete;

    // Runs when the last copy of the reply handler is gone; if nobody answered, the page's promise
    // gets kNoReplyMessage as its error, so a dropped handler still settles it.
    ~ReplyState() {
        if (!answered_.exchange(true)) {
            send(std::nullopt, std::string(kNoReplyMessage));
        }
    }

    void answer(std::optional<Json> reply, std::optional<std::string> errorMessage) {
        // exchange lets only the first call send, even when two calls race; answer(1) then
        // answer(2) sends 1 and logs the warning for 2.
        if (answered_.exchange(true)) {
            Console::log("Warning: the reply handler of the script message \"" + name_ +
                         "\" was called more than once; later replies are ignored");
            return;
        }
        send(std::move(reply), std::move(errorMessage));
    }

private:
    void send(std::optional<Json> reply, std::optional<std::string> errorMessage) {
        // onReply_ is moved into the queued block, so a later send finds it empty and returns; one
        // that was empty from the start (deliver called without onReply) sends nothing.
        if (!onReply_) {
            return;
        }
        // The page hears back on the main thread, after the handler's call returns.
        MainQueue::async([onReply = std::move(onReply_), reply = std::move(reply),
                          errorMessage = std::move(errorMessage)] { onReply(reply, errorMessage); });
    }

    std::string name_;
    ScriptReplyHandler onReply_;
    std::atomic<bool> answered_{false};
};

} // namespace

std::shared_ptr<UserContentController> UserContentController::create() {
    return std::shared_ptr<UserContentController>(new UserContentController());
}

void UserContentController::addUserScript(UserScript script) {
    // A script whose world pointer is null is stored in the page world, so userScripts() never
    // holds a null world.
    if (!script.world) {
        script.world = ContentWorld::page();
    }
    userScripts_.push_back(std::move(script));
}

void UserContentController::add(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name) {
    add(std::move(handler), ContentWorld::page(), name);
}

void UserContentController::add(std::shared_ptr<ScriptMessageHandler> handler,
                                const std::shared_ptr<ContentWorld>& world, const std::string& name) {
    // A null world means the page world, here and in addScriptMessageHandler.
    insert(Entry{world ? world : ContentWorld::page(), name, std::move(handler), nullptr});
}

void UserContentController::addScriptMessageHandler(std::shared_ptr<ScriptMessageHandlerWithReply> handler,
                                                    const std::shared_ptr<ContentWorld>& world,
                                                    const std::string& name) {
    insert(Entry{world ? world : ContentWorld::page(), name, nullptr, std::move(handler)});
}

void UserContentController::insert(Entry entry) {
    // The adders set exactly one of plain and withReply, so a null handler leaves both empty and
    // stops the app. The duplicate check covers both kinds: a name taken by a plain handler cannot
    // be reused for one with a reply in the same world.
    if (!entry.plain && !entry.withReply) {
        fatalError("Attempt to add a null script message handler with name '" + entry.name + "'.");
    }
    if (find(entry.name, entry.world) != nullptr) {
        fatalError("Attempt to add script message handler with name '" + entry.name + "' when one already exists.");
    }
    handlers_.push_back(std::move(entry));
}

void UserContentController::removeScriptMessageHandler(const std::string& name) {
    removeScriptMessageHandler(name, ContentWorld::page());
}

void UserContentController::removeScriptMessageHandler(const std::string& name,
                                                       const std::shared_ptr<ContentWorld>& world) {
    // Worlds match by shared_ptr equality, the same ContentWorld object rather than an equal name;
    // a name with no entry leaves the list unchanged.
    std::erase_if(handlers_, [&](const Entry& entry) { return entry.name == name && entry.world == world; });
}

void UserContentController::removeAllScriptMessageHandlers() { handlers_.clear(); }

void UserContentController::removeAllScriptMessageHandlers(const std::shared_ptr<ContentWorld>& world) {
    std::erase_if(handlers_, [&](const Entry& entry) { return entry.world == world; });
}

bool UserContentController::hasScriptMessageHandler(const std::string& name,
                                                    const std::shared_ptr<ContentWorld>& world) const {
    return find(name, world) != nullptr;
}

std::vector<std::string> UserContentController::scriptMessageHandlerNames(
    const std::shared_ptr<ContentWorld>& world) const {
    std::vector<std::string> names;
    for (const auto& entry : handlers_) {
        if (entry.world == world) {
            names.push_back(entry.name);
        }
    }
    // insert keeps names unique within a world, so the sorted list has no duplicates.
    std::sort(names.begin(), names.end());
    return names;
}

const UserContentController::Entry* UserContentController::find(const std::string& name,
                                                                const std::shared_ptr<ContentWorld>& world) const {
    auto found = std::find_if(handlers_.begin(), handlers_.end(),
                              [&](const Entry& entry) { return entry.name == name && entry.world == world; });
    // The pointer points into handlers_ and stays valid only until the next add or remove.
    return found == handlers_.end() ? nullptr : &*found;
}

UserContentController::Delivery UserContentController::deliver(const ScriptMessage& message,
                                                               ScriptReplyHandler onReply) {
    // A message with no world counts as posted from the page world.
    const auto* entry = find(message.name, message.world ? message.world : ContentWorld::page());
    if (entry == nullptr) {
        return Delivery::noHandler;
    }
    // No policy at all counts as a refusal and is logged; a refusal by a policy is not logged.
    const auto decision = senderPolicy_ ? senderPolicy_(message) : SenderDecision(false);
    if (!decision.taken) {
        if (!senderPolicy_) {
            Console::log("Refused the script message \"" + message.name + "\": the app has set no sender policy");
        }
        // Only a handler with a reply has a page waiting, so a refused message for a plain handler
        // calls nothing. The rejection is queued, not called here, so it arrives after deliver
        // returns.
        if (entry->withReply && onReply) {
            auto error = decision.reason.empty() ? std::string(kRefusedSenderMessage) : decision.reason;
            MainQueue::async([onReply = std::move(onReply), error = std::move(error)] { onReply(std::nullopt, error); });
        }
        return Delivery::refused;
    }
    // The reply goes with the message, to whoever answers it: the handler now
    // or later, or the delivery gate in its place.
    ScriptReplyHandler reply;
    // A plain handler's message gets an empty reply, and onReply is dropped uncalled.
    if (entry->withReply) {
        auto state = std::make_shared<ReplyState>(message.name, std::move(onReply));
        reply = [state](std::optional<Json> value, std::optional<std::string> error) {
            state->answer(std::move(value), std::move(error));
        };
    }
    // Read before the gate runs, because the gate may add or remove handlers and leave entry
    // dangling.
    const bool withReply = entry->withReply != nullptr;
    if (deliveryGate_) {
        // This controller stays alive while the gate decides, even if the gate lets it go.
        const auto self = shared_from_this();
        // Shared by every copy of deliverNow and by this frame: it lets delivery happen at most
        // once, and tells below whether the gate delivered before returning.
        auto handedOver = std::make_shared<bool>(false);
        std::weak_ptr<UserContentController> weakSelf = self;
        // deliverNow holds the controller weakly, so a gate that keeps it for later does not keep
        // the controller alive; after the controller is gone it does nothing.
        auto deliverNow = [weakSelf, message, reply, handedOver] {
            if (std::exchange(*handedOver, true)) return;
            if (const auto controller = weakSelf.lock()) controller->handOver(message, reply);
        };
        // Copied so that a gate which calls setDeliveryGate while it runs does not destroy the
        // function being called.
        const auto gate = deliveryGate_;
        const bool kept = gate(message, std::move(deliverNow), reply);
        // When the gate delivered synchronously, the result is the same as for a direct handover;
        // otherwise its return value picks held or refused. If the gate neither answered reply nor
        // kept a copy of it, the page gets kNoReplyMessage.
        if (!*handedOver) return kept ? Delivery::held : Delivery::refused;
    } else {
        handOver(message, std::move(reply));
    }
    return withReply ? Delivery::awaitingReply : Delivery::delivered;
}

bool UserContentController::handOver(const ScriptMessage& message, ScriptReplyHandler reply) {
    // Looked up again because the gate may hand over much later, when the name may have another
    // handler or none.
    const auto* entry = find(message.name, message.world ? message.world : ContentWorld::page());
    if (entry == nullptr) return false;
    // Kept alive while it runs, even if it removes itself.
    auto self = shared_from_this();
    if (entry->withReply) {
        // Copied into a local so the handler outlives its own entry if it removes itself during
        // the call.
        auto handler = entry->withReply;
        // A name that took no reply when the message came has nobody to answer.
        if (!reply) reply = [](std::optional<Json>, std::optional<std::string>) {};
        handler->didReceiveScriptMessage(*this, message, std::move(reply));
    } else {
        // A reply made when the name had a handler with a reply is dropped here if a plain handler
        // has since taken the name; the page gets kNoReplyMessage when no copy of the reply is
        // left.
        auto handler = entry->plain;
        handler->didReceiveScriptMessage(*this, message);
    }
    return true;
}

} // namespace platform::web
