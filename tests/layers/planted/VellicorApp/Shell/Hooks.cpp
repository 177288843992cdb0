// Defines what a lower folder declares: its header sits in another folder.
#include "VellicorApp/Core/Hooks.hpp"
namespace planted {
void openTheShell() {}
}
