# The host side of the script engine (engines, contexts, proxies, conversion, the evaluator) over
# the bridge's exports. libnode comes before the foundation in every program that links both:
# see the bridge's own link order.
set(QUORVANE_CLIENT_V8_SOURCES v8.h v8.cpp v8.Classes.h v8.Classes.cpp v8.Objects.h v8.Objects.cpp v8.Async.h
  v8.Async.cpp v8.Members.h v8.Properties.h v8.Globals.h
  v8.Debugger.h v8.Debugger.cpp v8.Debugger.Server.h v8.Debugger.Server.cpp v8.Watchdog.h v8.Watchdog.cpp)
quorvane_layer_paths(paths v8 ${QUORVANE_CLIENT_V8_SOURCES})
add_library(quorvane.client.v8 STATIC ${paths})
# Its headers are recorded for the layer check: above the record model, which never includes the
# engine, and below the script wrappers.
quorvane_layer_files(client.v8 RANK 18 FOLDER v8 USES client.model jsbridge SOURCES v8.h v8.Classes.h v8.Objects.h v8.Async.h v8.Members.h
  v8.Properties.h v8.Globals.h v8.Debugger.h v8.Debugger.Server.h v8.Watchdog.h)
target_link_libraries(quorvane.client.v8 PUBLIC "${QUORVANE_LIBNODE}" quorvane.jsbridge quorvane.common)
# The debugger's WebSocket server.
find_package(Boost 1.74 REQUIRED)
find_package(OpenSSL REQUIRED)
target_link_libraries(quorvane.client.v8 PUBLIC Boost::headers OpenSSL::SSL)
# Its shared pointers (Asio's, the standard library's) are instantiated in every program that links
# it, and libnode binds to a program's copies: without type records it fails their type check.
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  set_source_files_properties(v8/v8.Debugger.cpp v8/v8.Debugger.Server.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
endif()

if(QUORVANE_TESTS)
  include(tests/v8.cmake)
endif()
