# Layers of the tree. A layer is an object library with a listed set of units, a rank (its place in
# the map, lowest first) and the layers it uses; a unit may include units of its own layer, of the
# layers it uses and of the layers those use, and so on, nothing else. A layer uses layers of its
# own rank or a lower one. The libraries (quorvane.common, quorvane.communication) are made of their
# layers' objects, so a third-party library attaches only to the layer that uses it.
#
#   quorvane_layer(<name> RANK <n> [FOLDER <folder>] [USES <layers...>] SOURCES <files...>)
#
# makes the object library quorvane.layer.<name> and records the layer for the layer check
# (scripts/check-layers, run as a test), which reads ${CMAKE_BINARY_DIR}/layers.txt. The layer's
# units lie in its folder (relative to the current source folder, by default that folder itself);
# the sources are named relative to it.
function(quorvane_layer NAME)
  cmake_parse_arguments(ARG "" "RANK;FOLDER" "USES;SOURCES" ${ARGN})
  quorvane_layer_paths(paths "${ARG_FOLDER}" ${ARG_SOURCES})
  add_library(quorvane.layer.${NAME} OBJECT ${paths})
  quorvane_layer_files(${NAME} RANK ${ARG_RANK} FOLDER "${ARG_FOLDER}" USES ${ARG_USES} SOURCES ${ARG_SOURCES})
endfunction()

#   quorvane_layer_files(<name> RANK <n> [FOLDER <folder>] [USES <layers...>] SOURCES <files...>)
#
# records a layer for the layer check alone, for units whose targets are made otherwise: the driver
# boundary headers, the script engine's host side, and the driver libraries, each of which takes
# its own copy of the units below it. A line of the table is "rank name folder uses file...", uses
# joined by commas ("-" for none).
function(quorvane_layer_files NAME)
  cmake_parse_arguments(ARG "" "RANK;FOLDER" "USES;SOURCES" ${ARGN})
  quorvane_layer_paths(files "${ARG_FOLDER}" ${ARG_SOURCES})
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_FOLDER)
    set(folder ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER})
  endif()
  list(TRANSFORM files PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  list(JOIN files " " files_text)
  set(uses_text -)
  if(ARG_USES)
    list(JOIN ARG_USES "," uses_text)
  endif()
  set_property(GLOBAL APPEND PROPERTY QUORVANE_LAYERS "${ARG_RANK} ${NAME} ${folder} ${uses_text} ${files_text}")
endfunction()

# The sources of a layer named relative to the current source folder.
function(quorvane_layer_paths OUT FOLDER)
  set(paths ${ARGN})
  if(FOLDER)
    list(TRANSFORM paths PREPEND "${FOLDER}/")
  endif()
  set(${OUT} ${paths} PARENT_SCOPE)
endfunction()

# Writes the layer table for the layer check; called once after every layer is declared.
function(quorvane_write_layers)
  get_property(layers GLOBAL PROPERTY QUORVANE_LAYERS)
  list(JOIN layers "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${text}\n")
endfunction()
