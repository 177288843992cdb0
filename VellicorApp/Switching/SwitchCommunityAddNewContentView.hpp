#pragma once

#include "VellicorApp/Community/CommunityConfigList.hpp"
#include "VellicorApp/Community/CommunityConfigModel.hpp"

#include "Platform/UI/Declarative.hpp"
#include "Platform/UI/ViewController.hpp"

#include <memory>
#include <string>

namespace vellicor {

/// The site picker's add-site form: a name, an address and the "/s/" switch
/// (on at first), with Save in the navigation bar. Save checks the input in
/// order (a name of at least one character, blanks allowed; an address of URL
/// shape, with no user info, query or fragment; one that makes an "https"
/// site agreeing with the switch); the
/// first failure shows as an alert and the form stays. A site that passes is
/// stored with the picker's list (duplicates allowed), then appended to it,
/// becomes the picker's selection and the form closes. A list the device
/// cannot keep (a full or read-only disk) is told in an alert instead
/// (tellNotKept), and nothing changes. The form never stores the selection nor marks a switch:
/// the picker's Done does.
///
/// Its state starts afresh each time the picker pushes it. Main thread only.
struct SwitchCommunityAddNewContentView {
    /// Why Save refused.
    enum class ExceptionTypes {
        none,
        emptyName,
        invalidURL,
        invalidCommunityURL,
        invalidCommunityURLWithoutSlashS
    };

    /// The form's own state, kept across renderings of the pushed form.
    struct FormState {
        platform::ui::State<std::string> communityName;
        platform::ui::State<std::string> communityURL;
        platform::ui::State<bool> isSlashSCommunity;
        platform::ui::State<bool> showingExceptionAlert;
        /// The last refusal; kept after its alert goes.
        platform::ui::State<ExceptionTypes> errorException;
    };

    /// The picker's link activation: cleared to leave the form.
    platform::ui::Binding<bool> shouldPopView;
    std::shared_ptr<CommunityConfigList> communityConfigs;
    std::shared_ptr<CommunityConfigModel> selectedCommunityConfig;

    platform::ui::Node body() const;
    /// The state of the form being rendered (a new one outside a rendering).
    static FormState state();
    void save(const FormState& state, const std::weak_ptr<platform::ui::ViewController>& screen = {}) const;
};

/// The alert text of a refusal ("" for none).
std::string localizedDescription(SwitchCommunityAddNewContentView::ExceptionTypes type);

} // namespace vellicor
