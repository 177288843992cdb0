# Unity builds: each target compiles its files in batches, a batch being up
# to VELLICOR_UNITY_BATCH_SIZE files of one folder included into one
# generated file, so the heavy headers they share (the standard library,
# nlohmann/json, GoogleTest, the HTTP library) are read once per batch
# instead of once per file. Batches never mix folders, so a file added to a
# folder can only meet the names of its own folder's files. A folder's files
# are spread evenly over its batches, which hold up to half as many files
# again as the batch size rather than leave a small batch at the end.
#
# Files of a batch share one translation unit: two files of a folder must not
# define the same name in an anonymous namespace, nor rely on a using
# declaration another file of the folder lacks. Rename the helper or give the
# file a namespace of its own; where that is unreasonable, set the file's
# SKIP_UNITY_BUILD_INCLUSION property to compile it on its own. Batches are
# cut by position, so a new file moves its later neighbours into other
# batches: keep file-local names unique across the whole folder, not only the
# batch. A build with -DVELLICOR_UNITY_BATCH_SIZE=10000 (one batch a folder,
# -O0 is enough) shows every clash at once.
#
#   -DVELLICOR_UNITY_BUILD=OFF builds file by file (for debugging, or to
#   check that each file includes what it uses).

option(VELLICOR_UNITY_BUILD "Compile each folder's files in batches (unity builds)" ON)
# Sixteen: a batch of one small file takes about 3 s at -O2, nearly all of
# it the shared headers, so a library batch of eight spent a third of its
# time on them; with sixteen the libraries compile in about three quarters
# of the time. Test programs take twice as many (cmake/VellicorTesting.cmake).
set(VELLICOR_UNITY_BATCH_SIZE 16 CACHE STRING "Most files of one folder compiled as one unit")

# vellicor_unity_build(<target>...): batches each target's C++ files per
# folder. Call it in the folder that made the target, after its sources are
# all added. Files with compile definitions or options of their own are
# compiled on their own.
function(vellicor_unity_build)
  if(NOT VELLICOR_UNITY_BUILD)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(folders "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
      get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(definitions ${path} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      get_source_file_property(options ${path} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      if(skip OR definitions OR options)
        continue()
      endif()
      cmake_path(GET path PARENT_PATH folder)
      string(MAKE_C_IDENTIFIER "${folder}" key)
      if(NOT DEFINED files_${key})
        list(APPEND folders ${key})
        set(files_${key} "")
      endif()
      list(APPEND files_${key} ${path})
    endforeach()
    foreach(key IN LISTS folders)
      list(SORT files_${key})
      # As many batches as the folder holds full ones, rounded to the
      # nearest, with the files spread evenly over them: 17 files at sixteen
      # a batch make one batch, not one of sixteen and one of a single file
      # that reads every header again for itself.
      list(LENGTH files_${key} count)
      math(EXPR batches "(${count} + ${VELLICOR_UNITY_BATCH_SIZE} / 2) / ${VELLICOR_UNITY_BATCH_SIZE}")
      if(batches LESS 1)
        set(batches 1)
      endif()
      set(index 0)
      foreach(path IN LISTS files_${key})
        math(EXPR batch "${index} * ${batches} / ${count}")
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
        cmake_path(GET relative PARENT_PATH group)
        string(MAKE_C_IDENTIFIER "${group}_${batch}" group)
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
        math(EXPR index "${index} + 1")
      endforeach()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endforeach()
endfunction()

# GCC does not warn about a class whose base or member has internal linkage
# when the class is in the file being compiled, only when it is in an
# included one: in a unity build every file is an included one, so the
# warning would flag every test fixture kept in an anonymous namespace.
if(VELLICOR_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()
