#include "VellicorApp/Core/Outcome.hpp"

#include "Platform/Foundation/Dispatch.hpp"

#include <optional>

namespace vellicor {

/// One held request's final outcome and its handler; delivered once both are there.
struct HeldOutcome::State {
    std::optional<FinalOutcome> result;
    std::function<void(FinalOutcome)> handler;
    bool handlerInstalled = false;

    void deliverIfReady() {
        if (!result || !handler) return;
        // On a later turn: the handler may reach back into whoever settled
        // (a screen being torn down, a step in its completion).
        platform::MainQueue::async([handler = std::exchange(handler, nullptr), result = *std::exchange(result, std::nullopt)] {
            handler(result);
        });
    }
};

void HeldOutcome::whenSettled(std::function<void(FinalOutcome)> handler) && {
    if (!state_ || state_->handlerInstalled || !handler) return;
    state_->handlerInstalled = true;
    state_->handler = std::move(handler);
    state_->deliverIfReady();
}

void whenSettled(Outcome outcome, std::function<void(FinalOutcome)> settled) {
    std::move(outcome).match([&settled] { settled(FinalOutcome::shown()); },
                             [&settled](HeldOutcome later) { std::move(later).whenSettled(std::move(settled)); },
                             [&settled](const Refusal& refusal) { settled(FinalOutcome::refused(refusal)); });
}

/// What the copies of a Hold share; its end settles what nobody settled.
struct Hold::Holder {
    std::shared_ptr<HeldOutcome::State> state = std::make_shared<HeldOutcome::State>();
    std::string what;
    bool settled = false;

    void finish(FinalOutcome final) const {
        state->result = std::move(final);
        state->deliverIfReady();
    }

    ~Holder() {
        if (!settled) finish(FinalOutcome::refused({what + " was dropped before it showed.", false}));
    }
};

Hold::Hold(std::string what) : holder_(std::make_shared<Holder>()) { holder_->what = std::move(what); }

Outcome Hold::outcome() const { return Outcome::held(HeldOutcome(holder_->state)); }

bool Hold::isSettled() const { return holder_->settled; }

void Hold::settle(Outcome outcome) const {
    if (holder_->settled) return;
    holder_->settled = true;
    std::move(outcome).match([this] { holder_->finish(FinalOutcome::shown()); },
                             [this](HeldOutcome later) {
                                 // Follows the other hold; its end answers for this one.
                                 std::move(later).whenSettled(
                                     [holder = holder_](FinalOutcome final) { holder->finish(std::move(final)); });
                             },
                             [this](const Refusal& refusal) { holder_->finish(FinalOutcome::refused(refusal)); });
}

} // namespace vellicor
