# The product object's loader hooks and services, and the script sessions, on the real engine over
# a recording session (label unit), and through the real server (label e2e). Not under
# ThreadSanitizer: libnode is not instrumented.
add_executable(quorvane.client.wrappers.loader.tests tests/WrappersLoaderTests.cpp tests/WrappersSessionsTests.cpp
  tests/WrappersTestSupport.h tests/ClientAppsTestSession.h tests/ClientRecordingSession.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.wrappers.loader.tests PRIVATE quorvane.client.script GTest::gtest)
add_dependencies(quorvane.client.wrappers.loader.tests quorvane.client.model.tests.data)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.wrappers.loader.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.wrappers.loader COMMAND quorvane.client.wrappers.loader.tests)
  set_tests_properties(client.wrappers.loader PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()

# The road through the real server program, with the fake AI driver copied into its drivers folder.
add_executable(quorvane.client.wrappers.e2e tests/WrappersLoaderE2ETests.cpp tests/ClientModelE2ESupport.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.wrappers.e2e PRIVATE quorvane.client.script CURL::libcurl GTest::gtest)
target_compile_definitions(quorvane.client.wrappers.e2e PRIVATE
  QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
  QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/wrappers-records"
  QUORVANE_FAKE_AI_DRIVER="$<TARGET_FILE:quorvane.fakeai>")
add_dependencies(quorvane.client.wrappers.e2e quorvane.server quorvane.fakeai quorvane.client.model.tests.data)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.wrappers.e2e PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.wrappers.e2e COMMAND quorvane.client.wrappers.e2e)
  set_tests_properties(client.wrappers.e2e PROPERTIES LABELS e2e TIMEOUT 600
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
