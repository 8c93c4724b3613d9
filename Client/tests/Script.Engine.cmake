# The session's script engine, registration pass, bootstrap scripts and session classes on the real
# engine over a recording session (label unit), and the main road through the real server (label
# e2e). Not under ThreadSanitizer: libnode is not instrumented.
add_executable(quorvane.client.script.engine.tests tests/ScriptEngineTests.cpp tests/ScriptSessionTests.cpp
  tests/ScriptEngineTestSupport.h tests/WrappersTestSupport.h tests/ClientAppsTestSession.h
  tests/ClientRecordingSession.h ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.script.engine.tests PRIVATE quorvane.client.script GTest::gtest)
add_dependencies(quorvane.client.script.engine.tests quorvane.client.model.tests.data)
# The editors' declarations of the script API kept in the sources, which the pass must write as they are.
target_compile_definitions(quorvane.client.script.engine.tests PRIVATE
  QUORVANE_TYPES_DECLARATIONS="${CMAKE_SOURCE_DIR}/docs/types.d.ts")
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.script.engine.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.script.engine COMMAND quorvane.client.script.engine.tests)
  # Its debugging tests start the debugger on, or hold, the debugger's fixed port.
  set_tests_properties(client.script.engine PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp"
    RESOURCE_LOCK quorvane.port.9222)
endif()

# The main road through the real server program.
add_executable(quorvane.client.script.e2e tests/ScriptEngineE2ETests.cpp tests/ClientModelE2ESupport.h
  tests/ScriptContextE2ESupport.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.script.e2e PRIVATE quorvane.client.script CURL::libcurl GTest::gtest)
target_compile_definitions(quorvane.client.script.e2e PRIVATE
  QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
  QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/script-records")
add_dependencies(quorvane.client.script.e2e quorvane.server quorvane.client.model.tests.data)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.script.e2e PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.script.e2e COMMAND quorvane.client.script.e2e)
  set_tests_properties(client.script.e2e PROPERTIES LABELS e2e TIMEOUT 600
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
