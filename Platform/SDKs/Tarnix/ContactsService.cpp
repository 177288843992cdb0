/*
 * Implements the "pickContacts" action over one process-wide JSON address book that
 * setDeviceContacts replaces whole. perform builds the picker and hands it to the injected
 * presenter. When the picker is reported shown, the callback reads the book, closes the picker
 * with animation and completes with the contacts and their count. When it is not shown, or there
 * is no presenter, the callback completes with NOT_SHOWN.
 */
#include "Platform/SDKs/Tarnix/ContactsService.hpp"

#include "Platform/SDKs/Tarnix/DeviceState.hpp"
#include "Platform/SDKs/Tarnix/PluginScreen.hpp"

#include "TarnixPlatformClient/TarnixLoggerUtils.hpp"

namespace platform::tarnixbridge {

namespace {

// One static holder for the process, built on first use, so every service instance answers from
// the same book.
DeviceState<Json>& deviceContacts() {
    static DeviceState<Json> state;
    return state;
}

} // namespace

std::shared_ptr<ContactsService> ContactsService::create(Presenter presenter,
                                                         std::shared_ptr<::tarnix::TarnixLogger> loggerDelegate) {
    return std::shared_ptr<ContactsService>(new ContactsService(std::move(presenter), std::move(loggerDelegate)));
}

ContactsService::ContactsService(Presenter presenter, std::shared_ptr<::tarnix::TarnixLogger> loggerDelegate)
    : TarnixPlugin(std::string(::tarnix::TarnixLoggerUtils::PluginIdMap::contactsServiceId),
                   "TarnixPluginContactsService", std::move(loggerDelegate)),
      presenter_(std::move(presenter)) {}

void ContactsService::setDeviceContacts(Json contacts) { deviceContacts().set(std::move(contacts)); }

void ContactsService::perform(const std::string&, const Json&, Completion completion) {
    auto picker = PluginScreen::make("TarnixContactPickerViewController");
    auto presented = [picker, completion = std::move(completion)](bool shown) {
        if (!shown) {
            completion(std::unexpected(PluginFailure("NOT_SHOWN", "The contact picker could not be shown.")));
            return;
        }
        auto contacts = deviceContacts().get();
        // Any value that is not an array, such as null when the book was never set or an object,
        // is answered as an empty list: "contacts" is [] and the count is 0.
        if (!contacts.is_array()) contacts = Json::array();
        picker->dismiss(true);
        // The size is taken here because contacts is moved into the result on the next line.
        const auto count = contacts.size();
        const auto itemCount = std::string(::tarnix::TarnixLoggerUtils::PluginResultParameterIdMap::itemCount);
        completion(PluginOutcome{Json{{"contacts", std::move(contacts)}}, Json{{itemCount, count}}});
    };
    // Without a presenter the failure is reported at once, on the caller's thread.
    if (!presenter_) return presented(false);
    presenter_(picker, std::move(presented));
}

} // namespace platform::tarnixbridge
