#pragma once

namespace vellicor {

/// Puts the app together: installs, in every folder that calls up through an
/// interface it owns (Core/Installed.hpp), the implementation a folder above
/// provides. The context's making and its sign-in and sign-out changes
/// (ContextAssembling), the events' community type (CommunityTypeProviding),
/// the tab bar's community screens (CommunityTabScreens) and service-provider
/// tab (ServiceProviderAppListTabMaking), and what pushes ask of the shell
/// (PushAppHooks).
///
/// Every program that runs the app's code calls it first, before any other
/// code of the app: the app's main, the test programs (tests/support), the
/// scenario apps, the benchmarks and the fuzz targets. Calling it again
/// installs the same again. Main thread, before other threads run app code.
void assembleApp();

} // namespace vellicor
