// Declared in the base and defined in the shell (Shell/Hooks.cpp): its
// includes point down, but the base would call up into the shell.
#pragma once
namespace planted {
void openTheShell();
}
