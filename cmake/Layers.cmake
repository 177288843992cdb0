# The layers of the app and of the platform stand-in, bottom first, for the
# two checks that hold them: CheckLayers.cmake (includes) and
# CheckLayerLinks.cmake (definitions a folder's code uses). A new folder
# takes its place here and in docs/layout.md.
#
# A file directly in VellicorApp/ (the program's main and its demo commands)
# sits above every folder of the app; a file directly in Platform/ (the export
# macro) below every folder of the platform. The app stands on the platform.
set(app_layers Core Instrumentation Community Interface Hybrid Push Switching Feedback Shell)
set(platform_layers Foundation UI Web System SDKs)

# layer_of(FILE AREA LAYERS OUT): the index of FILE's folder in LAYERS, or -1
# for a file directly in AREA, or "unknown" for a folder not in LAYERS.
function(layer_of relative area layers out)
  string(REGEX REPLACE "^${area}/" "" rest "${relative}")
  if(NOT rest MATCHES "/")
    set(${out} -1 PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "/.*" "" folder "${rest}")
  list(FIND layers "${folder}" index)
  if(index EQUAL -1)
    set(${out} unknown PARENT_SCOPE)
  else()
    set(${out} ${index} PARENT_SCOPE)
  endif()
endfunction()

# layer_rank(FILE RANK FOLDER): the place of FILE (relative to the source
# tree) in one order of both areas, the platform's layers below the app's, as
# a number (a higher layer has a higher number) and the folder's name
# (VellicorApp/Core, or Platform or VellicorApp for a file directly in one);
# RANK is "unknown" for a file outside both areas or in a folder they do not
# place.
function(layer_rank relative rank_out folder_out)
  list(LENGTH platform_layers platform_count)
  list(LENGTH app_layers app_count)
  if(relative MATCHES "^Platform/")
    set(area Platform)
    set(layers ${platform_layers})
    set(base 1)
  elseif(relative MATCHES "^VellicorApp/")
    set(area VellicorApp)
    set(layers ${app_layers})
    math(EXPR base "${platform_count} + 1")
  else()
    set(${rank_out} unknown PARENT_SCOPE)
    set(${folder_out} "" PARENT_SCOPE)
    return()
  endif()
  layer_of("${relative}" ${area} "${layers}" index)
  if(index STREQUAL "unknown")
    string(REGEX MATCH "^${area}/[^/]+" folder "${relative}")
    set(${rank_out} unknown PARENT_SCOPE)
    set(${folder_out} "${folder}" PARENT_SCOPE)
  elseif(index EQUAL -1)
    if(area STREQUAL "Platform")
      set(${rank_out} 0 PARENT_SCOPE)
    else()
      math(EXPR top "${base} + ${app_count}")
      set(${rank_out} ${top} PARENT_SCOPE)
    endif()
    set(${folder_out} ${area} PARENT_SCOPE)
  else()
    list(GET layers ${index} folder)
    math(EXPR rank "${base} + ${index}")
    set(${rank_out} ${rank} PARENT_SCOPE)
    set(${folder_out} "${area}/${folder}" PARENT_SCOPE)
  endif()
endfunction()
