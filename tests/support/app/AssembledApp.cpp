// Linked into every test program of the app's folders, so that the app's
// code runs there as the app's program runs it: assembled before anything
// else, the listing of the tests included.
#include "VellicorApp/Shell/Assembly/AppAssembly.hpp"

namespace {

[[maybe_unused]] const bool assembled = (vellicor::assembleApp(), true);

} // namespace
