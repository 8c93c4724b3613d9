# The session's script API: the session's script engine and contexts, the registration pass that
# publishes every script class with its declarations, the bootstrap scripts, the script classes'
# members (one unit per topic, Script.<Topic>) and the program-level client object. It publishes
# the wrappers below it, so it takes the rank above them.
quorvane_layer(client.script RANK 20 SOURCES
  Script.Export.h Script.Export.cpp
  Script.Engine.h Script.Engine.cpp
  Script.Apps.h Script.Apps.cpp Script.UI.h Script.UI.cpp Script.UI.Views.h Script.UI.Views.cpp)
target_link_libraries(quorvane.layer.client.script PUBLIC quorvane.client.wrappers)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  # libnode binds to a program's copies of the standard library's shared pointers.
  target_compile_options(quorvane.layer.client.script PRIVATE -fno-sanitize=vptr)
endif()

add_library(quorvane.client.script STATIC)
target_link_libraries(quorvane.client.script PUBLIC quorvane.layer.client.script)
if(QUORVANE_TESTS)
  include(tests/Script.Apps.cmake)
  include(tests/Script.UI.cmake)
endif()
