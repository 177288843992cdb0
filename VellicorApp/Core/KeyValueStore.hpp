#pragma once

#include "VellicorApp/Core/WriteResult.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vellicor {

/// The app's key-value defaults. Each operation means what the platform's
/// defaults of the same name mean (absent Booleans read false, absent numbers 0).
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    virtual std::optional<std::string> stringForKey(const std::string& key) const = 0;
    virtual bool boolForKey(const std::string& key) const = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual std::int64_t integerForKey(const std::string& key) const = 0;
    virtual void removeObject(const std::string& key) = 0;
    /// Stores any property-list value; none removes the key.
    virtual void setObject(const std::string& key, const std::optional<platform::Json>& value) = 0;
    virtual void setDouble(const std::string& key, double value) = 0;
    virtual double doubleForKey(const std::string& key) const = 0;
    virtual std::optional<platform::Json> objectForKey(const std::string& key) const = 0;

    /// How keepObject answers, on the main queue: kept, or why not.
    using KeepAnswer = std::function<void(WriteResult)>;

    /// Keeps a user's choice: stores the value (none removes the key) and has
    /// the device write it, on a background queue (never on the caller's
    /// thread), then answers on the main queue. Until the answer, the key
    /// reads as it was, so no screen shows the choice as kept before the
    /// device has kept it; once kept it reads as the new value. A write the
    /// device refuses (a full or read-only disk) puts the key back as it
    /// was, so nothing reads as kept that the next launch will not have.
    /// One keep of a key at a time: while one is under way, another keep of
    /// that key starts nothing, never answers and returns false (a second
    /// tap of the same choice: one tap, one outcome); else true. The setters
    /// above write later, on a background queue, and never say. Main thread
    /// only.
    virtual bool keepObject(const std::string& key, const std::optional<platform::Json>& value,
                            KeepAnswer answer) = 0;
    bool keepBool(const std::string& key, bool value, KeepAnswer answer) {
        return keepObject(key, platform::Json(value), std::move(answer));
    }
};

/// A platform defaults object as the app's key-value store. Its readers are
/// safe on any thread; the key of a keep under way reads, until the answer,
/// what it read when the keep began (one guard, `mutex_`).
class UserDefaultsStore : public KeyValueStore, public std::enable_shared_from_this<UserDefaultsStore> {
public:
    static std::shared_ptr<UserDefaultsStore> create(std::shared_ptr<platform::UserDefaults> defaults);
    /// The standard defaults.
    static std::shared_ptr<UserDefaultsStore> standard();

    std::optional<std::string> stringForKey(const std::string& key) const override;
    bool boolForKey(const std::string& key) const override;
    void setBool(const std::string& key, bool value) override;
    std::int64_t integerForKey(const std::string& key) const override;
    void removeObject(const std::string& key) override;
    void setObject(const std::string& key, const std::optional<platform::Json>& value) override;
    void setDouble(const std::string& key, double value) override;
    double doubleForKey(const std::string& key) const override;
    std::optional<platform::Json> objectForKey(const std::string& key) const override;
    bool keepObject(const std::string& key, const std::optional<platform::Json>& value, KeepAnswer answer) override;

    const std::shared_ptr<platform::UserDefaults>& defaults() const { return defaults_; }

private:
    /// What a key read, in each form, when a keep of it began.
    struct Earlier {
        std::optional<platform::Json> object;
        std::optional<std::string> string;
        bool boolean = false;
        std::int64_t integer = 0;
        double real = 0;
    };

    explicit UserDefaultsStore(std::shared_ptr<platform::UserDefaults> defaults);

    /// What the key reads while a keep of it is under way; none otherwise.
    std::optional<Earlier> keeping(const std::string& key) const;
    /// Ends the keep of the key (main queue) and answers it.
    void endKeep(const std::string& key, bool kept, const KeepAnswer& answer);

    std::shared_ptr<platform::UserDefaults> defaults_;
    /// Runs the keeps' writes in the order they were asked for.
    std::shared_ptr<platform::DispatchQueue> keeper_;
    mutable std::mutex mutex_;
    /// The keys whose keep is under way, with what they read before it.
    std::map<std::string, Earlier> keeping_;
};

} // namespace vellicor
