/*
 * Keeps process-wide registries of storyboards and nib factories, both keyed by name.
 * registerStoryboard stores a new Storyboard built from a definition. named and Nib::instantiate
 * look entries up and stop the program through fatalError when the name is absent. Instantiating
 * calls a factory from the definition, stamps this storyboard on the new controller and its
 * children through adopt, then copies the embed segue identifiers registered for that controller
 * identifier. resetRegistry empties both maps, but Storyboard objects still held elsewhere by
 * shared_ptr stay alive.
 */
#include "Platform/UI/Storyboard.hpp"

#include "Platform/Foundation/Error.hpp"

#include <map>
#include <vector>

namespace platform::ui {

namespace {

// Main thread only, like the rest of the interface layer.
struct Registry {
    std::map<std::string, std::shared_ptr<Storyboard>> storyboards;
    std::map<std::string, Nib::Factory> nibs;
};

Registry& storyboardRegistry() {
    // Allocated with new and never deleted, so the registry still exists while other static
    // objects are being destroyed.
    static auto* r = new Registry;
    return *r;
}

} // namespace

// Storyboard -------------------------------------------------------------------

Storyboard::Storyboard(std::string name, StoryboardDefinition definition)
    : name_(std::move(name)), definition_(std::move(definition)) {}

void Storyboard::registerStoryboard(std::string name, StoryboardDefinition definition) {
    std::shared_ptr<Storyboard> board(new Storyboard(name, std::move(definition)));
    // Registering a name that already exists replaces the earlier storyboard in the map.
    storyboardRegistry().storyboards[std::move(name)] = std::move(board);
}

std::shared_ptr<Storyboard> Storyboard::named(const std::string& name) {
    auto& boards = storyboardRegistry().storyboards;
    auto it = boards.find(name);
    if (it == boards.end()) {
        fatalError("Could not find a storyboard named '" + name + "' in bundle NSBundle <main>");
    }
    return it->second;
}

bool Storyboard::exists(const std::string& name) { return storyboardRegistry().storyboards.count(name) != 0; }

void Storyboard::resetRegistry() {
    auto& r = storyboardRegistry();
    r.storyboards.clear();
    r.nibs.clear();
}

std::shared_ptr<ViewController> Storyboard::adopt(std::shared_ptr<ViewController> controller) {
    // The controller and the children its factory gave it (a navigation
    // controller's root) come from this storyboard.
    auto self = shared_from_this();
    std::vector<std::shared_ptr<ViewController>> pending;
    if (controller) pending.push_back(controller);
    while (!pending.empty()) {
        auto next = std::move(pending.back());
        pending.pop_back();
        // The walk uses an explicit stack rather than recursion. A controller that already has a
        // storyboard keeps it, so children that came from another storyboard are not reassigned.
        if (!next->storyboard()) next->setStoryboard(self);
        for (const auto& child : next->children()) pending.push_back(child);
    }
    return controller;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() {
    if (!definition_.initial) return nullptr;
    auto controller = adopt(definition_.initial());
    // The initial controller's embed segues are those registered under the empty identifier.
    if (controller) controller->embedSegueIdentifiers = embedSegues("");
    return controller;
}

std::shared_ptr<ViewController> Storyboard::instantiateViewController(const std::string& identifier) {
    auto it = definition_.controllers.find(identifier);
    // A registered identifier whose factory is empty is treated the same as a missing one.
    if (it == definition_.controllers.end() || !it->second) {
        fatalError("Storyboard (<Storyboard " + name_ + ">) doesn't contain a view controller with identifier '" +
                   identifier + "'");
    }
    auto controller = adopt(it->second());
    if (controller) controller->embedSegueIdentifiers = embedSegues(identifier);
    return controller;
}

void Storyboard::addEmbedSegue(const std::string& controllerIdentifier, std::string segueIdentifier,
                               std::string container) {
    // Containers are keyed by segue identifier alone, across all controllers. Adding the same
    // segue twice overwrites its container but appends a duplicate entry to the controller's list.
    embedContainers_[segueIdentifier] = std::move(container);
    embedSegues_[controllerIdentifier].push_back(std::move(segueIdentifier));
}

std::vector<std::string> Storyboard::embedSegues(const std::string& controllerIdentifier) const {
    auto it = embedSegues_.find(controllerIdentifier);
    return it == embedSegues_.end() ? std::vector<std::string>{} : it->second;
}

std::string Storyboard::embedContainer(const std::string& segueIdentifier) const {
    auto it = embedContainers_.find(segueIdentifier);
    return it == embedContainers_.end() ? std::string{} : it->second;
}

const SegueDefinition* Storyboard::segue(const std::string& identifier) const {
    auto it = definition_.segues.find(identifier);
    // The returned pointer points into this storyboard's definition map, so it is valid only while
    // this storyboard lives.
    return it == definition_.segues.end() ? nullptr : &it->second;
}

// Nib ----------------------------------------------------------------------------

void Nib::registerNib(std::string name, Factory factory) { storyboardRegistry().nibs[std::move(name)] = std::move(factory); }

std::shared_ptr<View> Nib::instantiate(const std::string& name) {
    auto& nibs = storyboardRegistry().nibs;
    auto it = nibs.find(name);
    // As with controllers, an empty factory counts as missing and is fatal.
    if (it == nibs.end() || !it->second) {
        fatalError("Could not load NIB in bundle: 'NSBundle <main>' with name '" + name + "'");
    }
    return it->second();
}

bool Nib::exists(const std::string& name) { return storyboardRegistry().nibs.count(name) != 0; }

void Nib::resetRegistry() { storyboardRegistry().nibs.clear(); }

} // namespace platform::ui
