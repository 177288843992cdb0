/*
 * Backs the app's key-value store with a platform defaults object. Reads and setters go straight
 * to the defaults, except that a key in the middle of a keep reads the snapshot taken when the
 * keep began. keepObject() records that snapshot under the mutex, then writes and synchronizes on
 * a serial background queue. If the device refuses the write, it restores the earlier object.
 * endKeep() then drops the snapshot on the main queue and answers.
 */
#include "VellicorApp/Core/KeyValueStore.hpp"

namespace vellicor {

namespace {

/// Stores the value in the defaults; none (or null) removes the key.
void store(platform::UserDefaults& defaults, const std::string& key, const std::optional<platform::Json>& value) {
    // A present Json null counts as none, so setting a null removes the key rather than storing
    // it.
    if (!value || value->is_null()) {
        defaults.removeObject(key);
        return;
    }
    defaults.set(key, *value);
}

} // namespace

std::shared_ptr<UserDefaultsStore> UserDefaultsStore::create(std::shared_ptr<platform::UserDefaults> defaults) {
    // The constructor is private, so make_shared cannot reach it. The store must live in a
    // shared_ptr because keepObject() calls shared_from_this().
    return std::shared_ptr<UserDefaultsStore>(new UserDefaultsStore(std::move(defaults)));
}

std::shared_ptr<UserDefaultsStore> UserDefaultsStore::standard() { return create(platform::UserDefaults::standard()); }

UserDefaultsStore::UserDefaultsStore(std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(std::move(defaults)),
      keeper_(platform::DispatchQueue::makeSerial("KeyValueStore.keep", platform::QoS::userInitiated)) {}

std::optional<UserDefaultsStore::Earlier> UserDefaultsStore::keeping(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = keeping_.find(key);
    if (found == keeping_.end()) return std::nullopt;
    // Returned as a copy, so callers can move its fields out after the guard is released.
    return found->second;
}

std::optional<std::string> UserDefaultsStore::stringForKey(const std::string& key) const {
    // During a keep the snapshot wins even over what the background write has already stored,
    // until endKeep() erases it.
    if (auto earlier = keeping(key)) return std::move(earlier->string);
    return defaults_->stringForKey(key);
}

bool UserDefaultsStore::boolForKey(const std::string& key) const {
    if (const auto earlier = keeping(key)) return earlier->boolean;
    return defaults_->boolForKey(key);
}

void UserDefaultsStore::setBool(const std::string& key, bool value) { defaults_->set(key, value); }

std::int64_t UserDefaultsStore::integerForKey(const std::string& key) const {
    if (const auto earlier = keeping(key)) return earlier->integer;
    return defaults_->integerForKey(key);
}

void UserDefaultsStore::removeObject(const std::string& key) { defaults_->removeObject(key); }

void UserDefaultsStore::setObject(const std::string& key, const std::optional<platform::Json>& value) {
    store(*defaults_, key, value);
}

void UserDefaultsStore::setDouble(const std::string& key, double value) { defaults_->setDouble(key, value); }

double UserDefaultsStore::doubleForKey(const std::string& key) const {
    if (const auto earlier = keeping(key)) return earlier->real;
    return defaults_->doubleForKey(key);
}

std::optional<platform::Json> UserDefaultsStore::objectForKey(const std::string& key) const {
    if (auto earlier = keeping(key)) return std::move(earlier->object);
    return defaults_->objectForKey(key);
}

bool UserDefaultsStore::keepObject(const std::string& key, const std::optional<platform::Json>& value,
                                   KeepAnswer answer) {
    // Every form is read before the key is claimed, so each reader answers during the keep exactly
    // as the defaults did at this moment.
    Earlier earlier{defaults_->objectForKey(key), defaults_->stringForKey(key), defaults_->boolForKey(key),
                    defaults_->integerForKey(key), defaults_->doubleForKey(key)};
    // Only the object form is needed to undo a refused write: an absent object means the key was
    // absent, and storing none removes it again.
    auto before = earlier.object;
    {
        std::lock_guard lock(mutex_);
        // emplace fails when the key is already being kept. The second call then returns false
        // without scheduling a write or ever calling its answer.
        if (!keeping_.emplace(key, std::move(earlier)).second) return false;
    }
    // Counted as background work, so that a scripted run settles after the answer.
    auto activity = std::make_shared<platform::BackgroundActivity::Scope>();
    // Capturing self keeps the store alive through the background write and the main-queue answer.
    keeper_->async([self = shared_from_this(), key, value, before = std::move(before), answer = std::move(answer),
                    activity = std::move(activity)] {
        store(*self->defaults_, key, value);
        // synchronize reports whether the device wrote the defaults; its result drives both the
        // rollback below and the answer.
        const bool kept = self->defaults_->synchronize();
        // Refused: the next launch reads the value as it was, and so does the app.
        if (!kept) store(*self->defaults_, key, before);
        // The snapshot is dropped only on the main queue, so main-thread readers switch to the
        // stored value when the answer arrives.
        platform::MainQueue::async([self, key, kept, answer] { self->endKeep(key, kept, answer); });
    });
    return true;
}

void UserDefaultsStore::endKeep(const std::string& key, bool kept, const KeepAnswer& answer) {
    {
        std::lock_guard lock(mutex_);
        // Erased before answering, so the answer itself may start another keep of the same key.
        keeping_.erase(key);
    }
    if (!answer) return;
    // An empty result means kept; without an answer the keep still ended above.
    if (kept) return answer({});
    answer(std::unexpected(writeError("The settings file could not be written on this device.")));
}

} // namespace vellicor
