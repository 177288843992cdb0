/*
 * Ends the cold-start marker through the application delegate, only when that delegate adopts
 * ColdStartMarking.
 */
#include "VellicorApp/Core/ColdStartMarking.hpp"

#include "Platform/UI/Application.hpp"

#include <memory>

namespace vellicor {

void endApplicationColdStartMarker(bool redirectedFromLogin) {
    const auto marking = std::dynamic_pointer_cast<ColdStartMarking>(platform::ui::Application::shared().delegate());
    if (marking) marking->endColdStartKORVAMarker(redirectedFromLogin);
}

} // namespace vellicor
