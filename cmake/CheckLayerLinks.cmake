# Checks that no code of the app or of the platform stand-in uses a
# definition that lives in a folder above its own: the include check
# (CheckLayers.cmake) cannot see a header of a lower folder whose functions a
# higher folder defines, but the object files can. Every function, variable,
# vtable and type description a folder's objects leave undefined must be
# defined in the folder itself, in a folder below it, or outside the layers
# (the standard library, the platform seen from the app, other libraries).
#
#   cmake -DROOT=<source tree> -DOBJECTS=<list> -DNM=<nm> [-DCXXFILT=<c++filt>]
#         -P CheckLayerLinks.cmake
#
# OBJECTS names a file listing the object files to check, one a line, each
# after the source folder of the target that built it and a "|". An object
# belongs to the folder of its source; a unity batch (VellicorUnityBuild.cmake)
# to the one folder of the sources it includes. Fails, naming each folder,
# the definition it uses and the folder above that holds it; skipped (the
# output says so) while an object is not built yet.
cmake_policy(VERSION 3.25)
foreach(variable IN ITEMS ROOT OBJECTS NM)
  if(NOT ${variable})
    message(FATAL_ERROR "CheckLayerLinks.cmake: ${variable} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# The sources an object was compiled from: those a unity batch includes, or
# the one source its path names below the target's folder of objects.
function(object_sources line out)
  string(REGEX REPLACE "^([^|]*)\\|(.*)$" "\\1" source_dir "${line}")
  string(REGEX REPLACE "^([^|]*)\\|(.*)$" "\\2" object "${line}")
  if(object MATCHES "/Unity/unity_[^/]*_cxx\\.cxx\\.o$")
    string(REGEX REPLACE "\\.o$" "" batch "${object}")
    file(STRINGS "${batch}" includes REGEX "^#include \"")
    list(TRANSFORM includes REPLACE "^#include \"(.*)\"$" "\\1")
    set(${out} ${includes} PARENT_SCOPE)
  elseif(object MATCHES "/CMakeFiles/[^/]+\\.dir/(.+)\\.o$")
    cmake_path(SET source NORMALIZE "${source_dir}/${CMAKE_MATCH_1}")
    set(${out} "${source}" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "CheckLayerLinks.cmake: cannot tell the source of ${object}")
  endif()
endfunction()

file(STRINGS "${OBJECTS}" lines)
set(objects "")
set(missing "")
set(ranks "")
set(problems "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[^|]*\\|" "" object "${line}")
  if(NOT object MATCHES "\\.o$")
    continue() # a precompiled header, which CMake lists among the objects
  endif()
  if(NOT EXISTS "${object}")
    list(APPEND missing "${object}")
    continue()
  endif()
  object_sources("${line}" sources)
  set(object_rank "")
  foreach(source IN LISTS sources)
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${ROOT}" OUTPUT_VARIABLE relative)
    layer_rank("${relative}" rank folder)
    if(rank STREQUAL "unknown")
      list(APPEND problems "${object}: compiled from ${source}, which no layer places")
    elseif(object_rank STREQUAL "")
      set(object_rank ${rank})
      set(object_folder ${folder})
    elseif(NOT rank EQUAL object_rank)
      list(APPEND problems "${object}: compiled from ${object_folder} and ${folder} at once")
    endif()
  endforeach()
  if(NOT object_rank STREQUAL "")
    list(APPEND objects "${object}")
    string(APPEND ranks "${object}\t${object_rank}\t${object_folder}\n")
  endif()
endforeach()

if(missing)
  list(LENGTH missing count)
  list(GET missing 0 first)
  message("Skipped: ${count} object files are not built yet (${first} first); build the whole tree to check them")
  return()
endif()
if(NOT objects)
  message(FATAL_ERROR "CheckLayerLinks.cmake: ${OBJECTS} lists no object file of the layers")
endif()

# Symbols by object, read in one pass: the undefined ones each object uses,
# and the lowest folder defining each symbol.
set(rank_file "${OBJECTS}.ranks")
file(WRITE "${rank_file}" "${ranks}")
find_program(AWK NAMES gawk mawk awk REQUIRED)
set(demangle "")
if(CXXFILT)
  set(demangle COMMAND ${CXXFILT})
endif()
execute_process(
  COMMAND ${NM} -A -P ${objects}
  COMMAND ${AWK} -f ${CMAKE_CURRENT_LIST_DIR}/LayerLinks.awk "${rank_file}" -
  ${demangle}
  OUTPUT_VARIABLE uses
  RESULTS_VARIABLE results)
file(REMOVE "${rank_file}")
foreach(result IN LISTS results)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "CheckLayerLinks.cmake: reading the symbols failed (${results})")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" uses "${uses}")
if(uses)
  string(REPLACE "\n" ";" uses "${uses}")
  list(SORT uses)
  list(REMOVE_DUPLICATES uses)
  list(APPEND problems ${uses})
endif()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Definitions a folder uses from a folder above it (a lower folder owns an interface, "
    "the folder above implements it and Shell/Assembly/ installs it; see docs/layout.md):\n  ${text}")
endif()
list(LENGTH objects count)
message(STATUS "The ${count} object files of the layers use no definition of a folder above their own")
