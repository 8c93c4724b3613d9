# Precompiled headers (GCC). Four headers under cmake/pch, each compiled once for the whole build by
# a target of its own, quorvane.pch.<kind>: Core (the standard library and Qt Core), Widgets (with
# Qt Widgets), Test and WidgetsTest (with GoogleTest). Every target that uses Qt takes the one its
# libraries call for (REUSE_FROM), so a unit reads those headers from the compiled header instead
# of parsing them again: about a sixth of a unit's compile time in the sanitizer build. One
# compiled header of each kind, not one per target: with debug information each is a few hundred
# megabytes. In the sanitizer build a kind is made once more without the sanitizer's vptr check
# (quorvane.pch.<kind>.novptr) for the targets built without it. Boost is left out: most targets
# define BOOST_ALL_NO_LIB and the rest do not, and a compiled header is valid only where the macros
# it reads are defined as they were.
#
# A compiled header is only valid with the flags it was made with; GCC checks it (-Winvalid-pch, an
# error in the test build), and a target whose visibility or compiler launcher differs from the
# build's keeps parsing its headers. Clang (the fuzz build) checks the command line's macros against
# the header's, which differ from target to target, so it parses them as before.
#
# ccache caches a unit compiled with a precompiled header when told to ignore the header's macros
# and time stamps, and reads the header's name from the preprocessed text (-fpch-preprocess).
option(QUORVANE_PCH "Compile the common headers once (GCC)" ON)

# Every build-system target in FOLDER and the folders under it.
function(quorvane_pch_targets OUT FOLDER)
  get_property(targets DIRECTORY "${FOLDER}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY "${FOLDER}" PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    quorvane_pch_targets(more "${folder}")
    list(APPEND targets ${more})
  endforeach()
  set(${OUT} ${targets} PARENT_SCOPE)
endfunction()

# The libraries whose headers and flags ROOT takes: those it links, and those they pass on, as far
# as the targets' properties name them (generator expressions are not followed).
function(quorvane_pch_closure OUT ROOT)
  set(seen)
  set(queue ${ROOT})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    # An imported target of a subfolder's find_package is named here but not visible.
    list(APPEND seen ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(type ${current} TYPE)
    set(libraries)
    # The target's own libraries, and of the others only those they pass on.
    if(current STREQUAL ROOT AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND libraries ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND libraries ${interface})
    endif()
    # $<LINK_ONLY:...>, a static library's private one, lends no headers or flags.
    foreach(library IN LISTS libraries)
      if(NOT library MATCHES "\\$<")
        list(APPEND queue ${library})
      endif()
    endforeach()
  endwhile()
  set(${OUT} ${seen} PARENT_SCOPE)
endfunction()

function(quorvane_precompiled_headers)
  if(NOT QUORVANE_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(launcher)
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  # Listed before the owners are made: they are no users of their own headers.
  quorvane_pch_targets(targets ${PROJECT_SOURCE_DIR})
  set(gtest GTest::gtest GTest::GTest GTest::gtest_main GTest::Main GTest::gmock)
  set(users)
  set(kinds)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(imported ${target} IMPORTED)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    get_target_property(inlines ${target} VISIBILITY_INLINES_HIDDEN)
    get_target_property(own_launcher ${target} CXX_COMPILER_LAUNCHER)
    if(imported OR own OR reused OR visibility OR inlines
       OR (own_launcher AND NOT own_launcher STREQUAL CMAKE_CXX_COMPILER_LAUNCHER))
      continue()
    endif()
    # A compiled header is made for C++ alone; a target with C units keeps parsing.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.c$")
    if(sources)
      continue()
    endif()
    quorvane_pch_closure(closure ${target})
    if(NOT Qt6::Core IN_LIST closure)
      continue()
    endif()
    set(kind Core)
    if(Qt6::Widgets IN_LIST closure)
      set(kind Widgets)
    endif()
    foreach(library IN LISTS gtest)
      if(library IN_LIST closure)
        string(REPLACE "Core" "" kind "${kind}Test")
        break()
      endif()
    endforeach()
    # The vptr check of the undefined-behaviour sanitizer is put into the code as it is parsed: a
    # target built without it (one that shares objects with libnode, whose types it cannot see)
    # takes a header compiled without it, and a unit built without it in a target with it parses
    # its headers.
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(options AND "-fno-sanitize=vptr" IN_LIST options)
      string(APPEND kind ".novptr")
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
      get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      if(options AND "-fno-sanitize=vptr" IN_LIST options)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
    list(APPEND users ${target}=${kind})
    list(APPEND kinds ${kind})
  endforeach()

  # An owner for each kind some target takes. The desktop's folders (left out of the
  # ThreadSanitizer build) find Qt Widgets for themselves.
  list(REMOVE_DUPLICATES kinds)
  if(kinds MATCHES "Widgets")
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
  endif()
  set(libraries_Core Qt6::Core)
  set(libraries_Widgets Qt6::Widgets)
  set(libraries_Test Qt6::Core GTest::gtest)
  set(libraries_WidgetsTest Qt6::Widgets GTest::gtest)
  foreach(kind IN LISTS kinds)
    set(owner quorvane.pch.${kind})
    string(REGEX REPLACE "\\.novptr$" "" header "${kind}")
    add_library(${owner} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/Owner.cpp)
    set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${owner} PRIVATE ${libraries_${header}})
    target_precompile_headers(${owner} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/${header}.h)
    if(NOT header STREQUAL kind)
      target_compile_options(${owner} PRIVATE -fno-sanitize=vptr)
    endif()
  endforeach()

  foreach(user IN LISTS users kinds)
    string(REGEX REPLACE "=.*" "" target "${user}")
    if(user MATCHES "=")
      string(REGEX REPLACE ".*=" "" kind "${user}")
      target_precompile_headers(${target} REUSE_FROM quorvane.pch.${kind})
    else()
      set(target quorvane.pch.${user})
    endif()
    target_compile_options(${target} PRIVATE -fpch-preprocess)
    if(launcher)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
    endif()
  endforeach()
endfunction()
