# The session's script engine, registration pass, bootstrap scripts and session classes on the real
# engine over a recording session (label unit), and the main road through the real server (label
# e2e). Not under ThreadSanitizer: libnode is not instrumented.
add_executable(quorvane.client.script.engine.tests tests/ScriptEngineTests.cpp tests/ScriptSessionTests.cpp
  tests/ScriptEngineTestSupport.h tests/WrappersTestSupport.h tests/ClientAppsTestSession.h
  tests/ClientRecordingSession.h ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h tests/ClientTestMain.cpp)
target_include_directories(quorvane.client.script.engine.tests PRIVATE ${CMAKE_SOURCE_DIR}/Common/tests)
target_link_libraries(quorvane.client.script.engine.tests PRIVATE quorvane.client.script GTest::gtest)
add_dependencies(quorvane.client.script.engine.tests quorvane.client.model.tests.data)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.script.engine.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.script.engine COMMAND quorvane.client.script.engine.tests)
  set_tests_properties(client.script.engine PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
