#pragma once

#include "Platform/Foundation/Error.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace vellicor {

/// A write the device did not keep: the disk refused it (full, read-only,
/// failing), or what was to be written could not be made (sealed, encoded).
/// `cause` says which, for the log; a user is told in the words of the road
/// that wrote (Interface/UserWrites.hpp), never in these.
struct WriteError {
    platform::Error cause;
};

/// The cause's description.
std::string localizedDescription(const WriteError& error);
/// A write error where the platform gives none of its own (the data could
/// not be sealed, the defaults were not written), `description` saying why.
WriteError writeError(std::string_view description);

/// The outcome of a write: kept, or why not. Every store write of the app
/// returns it, and the type is [[nodiscard]], so the compiler makes each
/// caller look at it: a refused write is said to the user who made it, or
/// logged where nobody made it, and never taken for kept.
class [[nodiscard]] WriteResult : public std::expected<void, WriteError> {
public:
    using std::expected<void, WriteError>::expected;
    WriteResult(std::expected<void, WriteError> result) : std::expected<void, WriteError>(std::move(result)) {}
};

/// The result of a write the platform refused with `cause`.
inline WriteResult writeRefused(platform::Error cause) { return std::unexpected(WriteError{std::move(cause)}); }

} // namespace vellicor
