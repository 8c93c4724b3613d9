# Layers of the shared libraries. A layer is an object library with a listed set of units and a
# rank; a unit may include units of its own layer or of a lower rank, never of a higher one. The
# libraries (quorvane.common, quorvane.communication) are made of their layers' objects, so a
# third-party library attaches only to the layer that uses it.
#
#   quorvane_layer(<name> RANK <n> SOURCES <files...>)
#
# makes the object library quorvane.layer.<name> and records the layer for the layer check
# (scripts/check-layers, run as a test), which reads ${CMAKE_BINARY_DIR}/layers.txt.
function(quorvane_layer NAME)
  cmake_parse_arguments(ARG "" "RANK" "SOURCES" ${ARGN})
  add_library(quorvane.layer.${NAME} OBJECT ${ARG_SOURCES})
  target_include_directories(quorvane.layer.${NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  quorvane_layer_files(${NAME} RANK ${ARG_RANK} SOURCES ${ARG_SOURCES})
endfunction()

#   quorvane_layer_files(<name> RANK <n> SOURCES <files...>)
#
# records a layer for the layer check alone, for units whose targets are made otherwise: the driver
# boundary headers, and the driver libraries, each of which takes its own copy of the units below it.
function(quorvane_layer_files NAME)
  cmake_parse_arguments(ARG "" "RANK" "SOURCES" ${ARGN})
  set(files "")
  foreach(src ${ARG_SOURCES})
    list(APPEND files "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
  endforeach()
  list(JOIN files " " files_text)
  set_property(GLOBAL APPEND PROPERTY QUORVANE_LAYERS "${ARG_RANK} ${NAME} ${files_text}")
endfunction()

# Writes the layer table for the layer check; called once after every layer is declared.
function(quorvane_write_layers)
  get_property(layers GLOBAL PROPERTY QUORVANE_LAYERS)
  list(JOIN layers "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${text}\n")
endfunction()
