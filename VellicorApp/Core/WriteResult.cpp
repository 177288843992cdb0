/*
 * Builds WriteError values and their text; a made-up error uses the Cocoa domain's
 * fileWriteUnknown code, with the description as its localized text.
 */
#include "VellicorApp/Core/WriteResult.hpp"

namespace vellicor {

std::string localizedDescription(const WriteError& error) { return error.cause.localizedDescription(); }

WriteError writeError(std::string_view description) {
    return WriteError{platform::Error(std::string(platform::kCocoaErrorDomain), platform::CocoaError::fileWriteUnknown,
                                      {{std::string(platform::kLocalizedDescriptionKey), std::string(description)}})};
}

} // namespace vellicor
