#pragma once

#include "Platform/Foundation/Error.hpp"

#include <memory>
#include <mutex>
#include <utility>

namespace vellicor {

/// The one implementation of an interface that a folder owns and a folder
/// above it provides: the lower folder calls up through the interface, never
/// into the higher folder's code. The app's assembly installs every such
/// implementation before the app's code runs (assembleApp(),
/// Shell/Assembly/AppAssembly.hpp). An interface derives from its own
/// instance of this template:
///
///     class CommunityTabScreens : public Installed<CommunityTabScreens> { ... };
///
/// Threads: installing and reading take one guard, so both may happen on any
/// thread; a reader gets its own count of the implementation, which stays
/// valid while another is installed.
template <class Interface>
class Installed {
public:
    /// Puts `implementation` in place of the installed one (null removes it).
    static void install(std::shared_ptr<const Interface> implementation) {
        auto& s = slot();
        std::unique_lock lock(s.mutex);
        std::swap(s.implementation, implementation);
        // The one replaced is released after the guard.
        lock.unlock();
    }

    /// The installed implementation; stops the app with "The app is not
    /// assembled: call assembleApp() before running its code." when there is none.
    static std::shared_ptr<const Interface> installed() {
        auto& s = slot();
        std::shared_ptr<const Interface> implementation;
        {
            std::lock_guard lock(s.mutex);
            implementation = s.implementation;
        }
        if (!implementation) platform::fatalError("The app is not assembled: call assembleApp() before running its code.");
        return implementation;
    }

protected:
    Installed() = default;
    ~Installed() = default;
    Installed(const Installed&) = default;
    Installed& operator=(const Installed&) = default;

private:
    struct Slot {
        std::mutex mutex;
        std::shared_ptr<const Interface> implementation;
    };

    static Slot& slot() {
        // Never destroyed: work on other queues may still ask for it while the process exits.
        static auto* instance = new Slot;
        return *instance;
    }
};

} // namespace vellicor
