// A file of the program itself, directly in VellicorApp/: above every folder.
#pragma once
#include "VellicorApp/Shell/AppDelegate.hpp"
