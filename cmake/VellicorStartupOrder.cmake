# Code that runs at every start, put together.
#
# A launch runs some two thousand of our functions, spread over the app
# program and the platform library; the kernel maps a program's file in
# blocks of 64 KiB around each page it touches, so that spread costs most of
# both files' pages in memory and a page fault for each block. With each
# function in a section of its own (-ffunction-sections), the linker places
# the functions named in cmake/startup-functions.txt first, in that order.
# scripts/startup-order writes that list from a launch run under callgrind;
# names no longer built are passed over, and a test
# (Build.StartupFunctionsAreBuilt) says when too many of them have gone.
#
# Only lld reads the list; the sanitizer and fuzz builds keep the linker's
# own layout.

option(VELLICOR_STARTUP_ORDER "Place the functions a launch runs together (lld; not in sanitizer or fuzz builds)" ON)

set(VELLICOR_STARTUP_FUNCTIONS ${PROJECT_SOURCE_DIR}/cmake/startup-functions.txt)
set(VELLICOR_ORDERS_STARTUP OFF)
if(VELLICOR_STARTUP_ORDER AND VELLICOR_HAVE_LLD AND EXISTS ${VELLICOR_STARTUP_FUNCTIONS}
   AND NOT (VELLICOR_SANITIZE OR VELLICOR_TSAN OR VELLICOR_FUZZ))
  set(VELLICOR_ORDERS_STARTUP ON)
  add_compile_options(-ffunction-sections)
endif()

# Links each target with its start-up functions first, when the build orders them.
function(vellicor_order_startup_functions)
  if(NOT VELLICOR_ORDERS_STARTUP)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE
      LINKER:--symbol-ordering-file=${VELLICOR_STARTUP_FUNCTIONS}
      LINKER:--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VELLICOR_STARTUP_FUNCTIONS})
    # For the test that checks the list against these targets' files.
    set_property(GLOBAL APPEND PROPERTY VELLICOR_STARTUP_ORDERED_TARGETS ${target})
  endforeach()
endfunction()
