# The record classes of the script API on the registration pass and bootstrap, over a recording
# session (not under ThreadSanitizer: libnode is not instrumented).
add_executable(quorvane.client.script.records.tests tests/ScriptRecordsTests.cpp tests/ScriptEngineTestSupport.h
  tests/WrappersTestSupport.h tests/ClientAppsTestSession.h tests/ClientRelationsTestSupport.h
  tests/ClientRecordingSession.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h
  tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.script.records.tests PRIVATE quorvane.client.script GTest::gtest)
add_dependencies(quorvane.client.script.records.tests quorvane.client.model.tests.data)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.script.records.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.script.records COMMAND quorvane.client.script.records.tests)
  set_tests_properties(client.script.records PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()

# The main road through the real server program (label e2e).
add_executable(quorvane.client.script.records.e2e tests/ScriptRecordsE2ETests.cpp tests/ScriptContextE2ESupport.h
  tests/ClientE2ESupport.h ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.script.records.e2e PRIVATE quorvane.client.script quorvane.client
  CURL::libcurl GTest::gtest)
target_compile_definitions(quorvane.client.script.records.e2e PRIVATE
  QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
  QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/script-records")
add_dependencies(quorvane.client.script.records.e2e quorvane.server quorvane.client.model.tests.data)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.script.records.e2e PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.script.records.e2e COMMAND quorvane.client.script.records.e2e)
  set_tests_properties(client.script.records.e2e PROPERTIES LABELS e2e TIMEOUT 600
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
