// Deliberate upward includes: the base reaching the shell, and the program
// above every folder.
#pragma once
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Shell/AppDelegate.hpp"
#include "VellicorApp/Program.hpp"
