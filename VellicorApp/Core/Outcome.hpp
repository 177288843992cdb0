#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace vellicor {

// What became of a request to show something: a link, a record, a screen, a
// command. Only what is on screen is "shown". A request that waits (for a
// community page, a web app, a gate, the queue of launch actions) is "held":
// whoever holds it settles it later, once, as shown or refused, and the
// caller acts then (marks a notification read, answers a page). A request
// that nothing shows is "refused", with the reason for the log.
//
// An outcome is read only through match(), which takes a handler for each
// case, so no caller can take a held request for a shown one without saying
// what it does with it.
//
// Main thread only.

/// Why nothing shows what was asked for.
struct Refusal {
    std::string reason;
    /// Whether it may show when asked again later (no community screen to
    /// open it in yet, a gate up, a presentation refused): a queue keeps it.
    /// False when it never can.
    bool retryLater = false;
};

/// The final outcome of a held request: shown or refused, never held again.
class [[nodiscard]] FinalOutcome {
public:
    static FinalOutcome shown() { return FinalOutcome(std::monostate{}); }
    static FinalOutcome refused(Refusal refusal) { return FinalOutcome(std::move(refusal)); }

    /// Calls `onShown()` or `onRefused(const Refusal&)`; both return the same type.
    template <class OnShown, class OnRefused>
    decltype(auto) match(OnShown&& onShown, OnRefused&& onRefused) const {
        if (const auto* refusal = std::get_if<Refusal>(&value_)) return std::forward<OnRefused>(onRefused)(*refusal);
        return std::forward<OnShown>(onShown)();
    }

private:
    explicit FinalOutcome(std::variant<std::monostate, Refusal> value) : value_(std::move(value)) {}

    std::variant<std::monostate, Refusal> value_;
};

/// The final outcome of a held request, still to come. It is handed to one
/// handler, once, on a later turn of the main queue; should everything that
/// holds the request go without settling it, it comes as refused.
class HeldOutcome {
public:
    /// Installs the handler; the first one installed is the one called.
    void whenSettled(std::function<void(FinalOutcome)> handler) &&;

private:
    friend class Hold;
    struct State;
    explicit HeldOutcome(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

class [[nodiscard]] Outcome {
public:
    static Outcome shown() { return Outcome(std::monostate{}); }
    static Outcome held(HeldOutcome later) { return Outcome(std::move(later)); }
    /// Nothing shows it, now or later.
    static Outcome refused(std::string reason) { return Outcome(Refusal{std::move(reason), false}); }
    /// Nothing shows it now; asked again later it may show.
    static Outcome refusedForNow(std::string reason) { return Outcome(Refusal{std::move(reason), true}); }
    /// Every final outcome is an outcome.
    Outcome(FinalOutcome settled) // NOLINT(google-explicit-constructor)
        : value_(settled.match([] { return Value(std::monostate{}); },
                             [](const Refusal& refusal) { return Value(refusal); })) {}

    /// Calls `onShown()`, `onHeld(HeldOutcome)` or `onRefused(const Refusal&)`;
    /// all three return the same type.
    template <class OnShown, class OnHeld, class OnRefused>
    decltype(auto) match(OnShown&& onShown, OnHeld&& onHeld, OnRefused&& onRefused) && {
        if (auto* later = std::get_if<HeldOutcome>(&value_)) return std::forward<OnHeld>(onHeld)(std::move(*later));
        if (const auto* refusal = std::get_if<Refusal>(&value_)) return std::forward<OnRefused>(onRefused)(*refusal);
        return std::forward<OnShown>(onShown)();
    }

private:
    using Value = std::variant<std::monostate, HeldOutcome, Refusal>;
    explicit Outcome(Value value) : value_(std::move(value)) {}

    Value value_;
};

/// Told once what became of a request (see each operation for when).
using OutcomeHandler = std::function<void(Outcome)>;

/// For a caller with nobody to tell: the operation logs its own refusals.
inline void ignoreOutcome(Outcome) {}

/// For a caller that answers only what finally became of a request (a page
/// awaiting its reply): `settled` gets a shown or refused outcome now, and
/// a held one's final outcome once it comes.
void whenSettled(Outcome outcome, std::function<void(FinalOutcome)> settled);

/// What holds a request settles its outcome through this. Copies share one
/// outcome, settled at most once: the first settle() counts. When the last
/// copy goes while the outcome is unsettled, it settles as refused ("<what>
/// was dropped before it showed"), so a caller always hears.
class Hold {
public:
    /// `what` names the request in the refusal of one dropped ("The record").
    explicit Hold(std::string what);

    /// The held outcome to answer the caller with now.
    Outcome outcome() const;
    /// Settles: shown or refused now; held, once that outcome settles.
    void settle(Outcome outcome) const;
    /// Settles as refused for good, with the reason.
    void refuse(std::string reason) const { settle(Outcome::refused(std::move(reason))); }
    /// Whether settle() has been called.
    bool isSettled() const;

private:
    struct Holder;
    std::shared_ptr<Holder> holder_;
};

} // namespace vellicor
