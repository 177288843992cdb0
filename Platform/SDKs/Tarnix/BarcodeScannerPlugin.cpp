/*
 * Implements the "scan" action against one process-wide slot holding the code in view, which
 * setCodeInView fills from outside. perform builds the scanner screen and hands it to the injected
 * presenter. When the presenter reports the screen shown, the callback reads the slot, dismisses
 * the screen and completes with the code or with NO_CODE. Without a presenter, or when the screen
 * is not shown, it completes with NOT_SHOWN.
 */
#include "Platform/SDKs/Tarnix/BarcodeScannerPlugin.hpp"

#include "Platform/SDKs/Tarnix/DeviceState.hpp"
#include "Platform/SDKs/Tarnix/PluginScreen.hpp"

#include "TarnixPlatformClient/TarnixLoggerUtils.hpp"

namespace platform::tarnixbridge {

namespace {

// A function-local static gives one slot for the whole process, built on first use; every plug-in
// instance and setCodeInView share it.
DeviceState<std::optional<BarcodeScan>>& codeInView() {
    static DeviceState<std::optional<BarcodeScan>> state;
    return state;
}

} // namespace

std::shared_ptr<BarcodeScannerPlugin> BarcodeScannerPlugin::create(Presenter presenter,
                                                                   std::shared_ptr<::tarnix::TarnixLogger> loggerDelegate) {
    return std::shared_ptr<BarcodeScannerPlugin>(new BarcodeScannerPlugin(std::move(presenter), std::move(loggerDelegate)));
}

BarcodeScannerPlugin::BarcodeScannerPlugin(Presenter presenter, std::shared_ptr<::tarnix::TarnixLogger> loggerDelegate)
    : TarnixPlugin(std::string(::tarnix::TarnixLoggerUtils::PluginIdMap::barcodeScannerId), "TarnixPluginBarcodeScanner",
                   std::move(loggerDelegate)),
      presenter_(std::move(presenter)) {}

void BarcodeScannerPlugin::setCodeInView(std::optional<BarcodeScan> scan) { codeInView().set(std::move(scan)); }

void BarcodeScannerPlugin::perform(const std::string&, const Json& args, Completion completion) {
    // The flag is read only when args is an object whose "animated" holds a boolean; a missing key
    // or a value such as 1 falls back to true. Short-circuiting means args["animated"] is read
    // only after its type has been checked.
    const bool animated = !(args.is_object() && args.contains("animated") && args["animated"].is_boolean()) ||
                          args["animated"].get<bool>();
    auto screen = PluginScreen::make("TarnixBarcodeScannerViewController");
    auto presented = [screen, animated, completion = std::move(completion)](bool shown) {
        // A scanner nobody sees scans nothing.
        if (!shown) {
            completion(std::unexpected(PluginFailure("NOT_SHOWN", "The scanner could not be shown.")));
            return;
        }
        // The slot is read when the screen reports shown, not when perform is called, so a
        // setCodeInView made in between is what the scan returns.
        const auto scan = codeInView().get();
        // The screen is closed before the slot is checked, so it closes both on success and on
        // NO_CODE.
        screen->dismiss(animated);
        if (!scan) {
            completion(std::unexpected(PluginFailure("NO_CODE", "No code was scanned.")));
            return;
        }
        const auto barcodeType = std::string(::tarnix::TarnixLoggerUtils::PluginResultParameterIdMap::barcodeType);
        // The format goes out twice: in the result JSON, and under the barcode_type key in the
        // second, reporting part of the outcome.
        completion(PluginOutcome{Json{{"text", scan->text}, {"format", scan->format}}, Json{{barcodeType, scan->format}}});
    };
    // With no presenter the callback runs at once on the caller's thread, with false.
    if (!presenter_) return presented(false);
    presenter_(screen, animated, std::move(presented));
}

} // namespace platform::tarnixbridge
