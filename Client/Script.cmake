# The session's script API: the session's script engine and contexts, the registration pass that
# publishes every script class with its declarations, the bootstrap scripts, the script classes'
# members (one unit per topic, Script.<Topic>) and the program-level client object. It publishes
# the wrappers below it, so it takes the rank above them.
quorvane_layer(client.script RANK 20 FOLDER script USES client.wrappers SOURCES
  Script.Export.h Script.Export.cpp
  Script.Engine.h Script.Engine.cpp
  Client.h Client.cpp
  Script.Attributes.h Script.Attributes.cpp Script.Attributes.Values.cpp Script.Attributes.Layout.cpp
  Script.Attributes.Fonts.cpp Script.Attributes.Design.h Script.Attributes.Design.cpp
  Script.Export.Pass.h Script.Export.Pass.cpp
  Script.Bootstrap.h Script.Bootstrap.cpp
  Script.Session.h Script.Session.cpp
  Script.OS.h Script.OS.cpp Script.Files.h Script.Files.cpp
  Script.Environment.h Script.Environment.cpp Script.TimerLibrary.h Script.TimerLibrary.cpp
  Script.Queries.h Script.Queries.cpp
  Script.DataClasses.h Script.DataClasses.cpp
  Script.Administration.h Script.Administration.cpp
  Script.AI.h Script.AI.cpp
  Script.Records.h Script.Records.cpp Script.Records.Sets.cpp Script.Records.Grantees.cpp Script.Records.Files.cpp
  Script.Apps.h Script.Apps.cpp Script.UI.h Script.UI.cpp Script.UI.Views.h Script.UI.Views.cpp)
target_link_libraries(quorvane.layer.client.script PUBLIC quorvane.client.wrappers)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  # libnode binds to a program's copies of the standard library's shared pointers.
  target_compile_options(quorvane.layer.client.script PRIVATE -fno-sanitize=vptr)
endif()

add_library(quorvane.client.script STATIC)
target_link_libraries(quorvane.client.script PUBLIC quorvane.layer.client.script)
if(QUORVANE_TESTS)
  include(tests/Script.Client.cmake)
  include(tests/Script.Attributes.cmake)
  include(tests/Script.Engine.cmake)
  include(tests/Script.HostServices.cmake)
  include(tests/Script.Support.cmake)
  include(tests/Script.Queries.cmake)
  include(tests/Script.DataClasses.cmake)
  include(tests/Script.Administration.cmake)
  include(tests/Script.AI.cmake)
  include(tests/Script.E2E.cmake)
  include(tests/Script.Records.cmake)
  include(tests/Script.Apps.cmake)
  include(tests/Script.UI.cmake)
endif()
