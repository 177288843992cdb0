#pragma once

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Core/WriteResult.hpp"

#include "Platform/UI/ViewController.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vellicor {

/// Why an edit of the URL rules did not go through: its own refusal (the
/// list is full, the type unknown), or the device did not keep the rules
/// with it.
using ManagedURLsEditError = std::variant<ManagedURLInputError, WriteError>;

/// An edit of a rule set: its refusal, or none when it was made.
using ManagedURLsEdit = std::function<std::optional<ManagedURLInputError>(RuntimeManagedURLs&)>;

/// The one way the URL-rule editor changes the rules. The edit is made on a
/// copy of the running rules and the copy is stored; only once the device
/// has kept it is the edit made on the running rules, which the editor
/// lists and link routing follows. So the editor never shows a rule the
/// next launch will not have. A write the device refuses (a full or
/// read-only disk) is said on `screen` (tellNotKept) and changes nothing;
/// an edit the rules refuse stores nothing. Main thread only.
std::expected<void, ManagedURLsEditError> keepManagedURLsEdit(RuntimeManagedURLs& rules, const ManagedURLsEdit& edit,
                                                              const std::weak_ptr<platform::ui::ViewController>& screen);

} // namespace vellicor
