# The script editor (label ui): breakpoint lookups, text operations, layout rows and their styles,
# saving and reloading under the real folder watcher, keys and the gutter; the coloured script in
# the gallery.
quorvane_ui_test(quorvane.ui.ide.tests LABELS ui SOURCES UIJavaScriptEditorTests.cpp
  UIJavaScriptEditorTestSupport.h)
# The script editor on the cached files of a test app of the real server program, root and the
# clerk holding a check-out (labels ui and e2e; not under ThreadSanitizer, as the framework's).
if(NOT QUORVANE_TSAN)
  quorvane_ui_test(quorvane.ui.ide.e2e LABELS "ui;e2e" SOURCES UIJavaScriptEditorE2ETests.cpp
    UIJavaScriptEditorTestSupport.h UIE2EClient.h ${CMAKE_SOURCE_DIR}/server/tests/e2e/E2ESupport.h
    LIBRARIES CURL::libcurl)
  target_compile_definitions(quorvane.ui.ide.e2e PRIVATE QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
    QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-ide")
  add_dependencies(quorvane.ui.ide.e2e quorvane.server)
  quorvane_server_data(quorvane.ui.ide.e2e ${CMAKE_CURRENT_BINARY_DIR})
endif()
# The debugger's WebSocket client against raw peers of the test on loopback, plain and over TLS
# with certificates the test makes, and against the real inspector server (label ui).
quorvane_ui_test(quorvane.ui.websocket.tests LABELS ui SOURCES UIWebSocketClientTests.cpp
  UIWebSocketClientTestSupport.h ${CMAKE_SOURCE_DIR}/Common/tests/TestCertificates.h
  UIWebSocketInspectorTests.cpp)
# The page designer's code registries (label ui, with the script editor's tests).
target_sources(quorvane.ui.ide.tests PRIVATE UIPageDesignerRegistriesTests.cpp)
# The layout code writer's value texts (label ui, with the script editor's tests).
target_sources(quorvane.ui.ide.tests PRIVATE UIPageDesignerWriterTests.cpp)
# The IDE window's debugger against a scripted DevTools peer on a loopback port of its own (label
# ui).
quorvane_ui_test(quorvane.ui.ide.debugger.tests LABELS ui SOURCES UIIDEDebuggerTests.cpp
  UIIDEDebuggerTestSupport.h UIIDEWindowTests.cpp)
# The IDE window's app operations on a test app of the real server program (labels ui and e2e).
if(NOT QUORVANE_TSAN)
  quorvane_ui_test(quorvane.ui.ide.window.e2e LABELS "ui;e2e" SOURCES UIIDEWindowE2ETests.cpp
    UIJavaScriptEditorTestSupport.h UIE2EClient.h ${CMAKE_SOURCE_DIR}/server/tests/e2e/E2ESupport.h
    LIBRARIES CURL::libcurl)
  target_compile_definitions(quorvane.ui.ide.window.e2e PRIVATE QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
    QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-ide-window")
  add_dependencies(quorvane.ui.ide.window.e2e quorvane.server)
  quorvane_server_data(quorvane.ui.ide.window.e2e ${CMAKE_CURRENT_BINARY_DIR})
endif()
# The IDE window's debugger on the console runner's app of the real server program, on the fixed
# port 9222 (labels ui and e2e).
if(NOT QUORVANE_TSAN)
  quorvane_ui_test(quorvane.ui.ide.debugger.e2e LABELS "ui;e2e" SOURCES UIIDEDebuggerE2ETests.cpp
    UIIDEDebuggerTestSupport.h UIE2EClient.h ${CMAKE_SOURCE_DIR}/server/tests/e2e/E2ESupport.h
    LIBRARIES CURL::libcurl PROPERTIES RESOURCE_LOCK quorvane.port.9222 TIMEOUT 300)
  target_compile_definitions(quorvane.ui.ide.debugger.e2e PRIVATE
    QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
    QUORVANE_COMMAND_PROGRAM="$<TARGET_FILE:quorvane.command>"
    QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-ide-debugger")
  add_dependencies(quorvane.ui.ide.debugger.e2e quorvane.server quorvane.command)
  quorvane_server_data(quorvane.ui.ide.debugger.e2e ${CMAKE_CURRENT_BINARY_DIR})
endif()
