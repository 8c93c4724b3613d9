# The runner's command line, checks and output files (label unit).
add_executable(quorvane.runner.tests tests/RunnerSwitchesTests.cpp tests/RunnerOutputTests.cpp
  tests/RunnerFileAccessTests.cpp)
target_link_libraries(quorvane.runner.tests PRIVATE quorvane.layer.runner quorvane.landlock GTest::gtest GTest::gtest_main)
add_test(NAME runner.units COMMAND quorvane.runner.tests)
set_tests_properties(runner.units PROPERTIES LABELS unit TIMEOUT 120)

# The program against the real server program (label e2e), under ThreadSanitizer too (libnode and
# libuv, which are not instrumented, are suppressed by library in scripts/tsan.supp).
add_executable(quorvane.runner.e2e tests/CommandE2ETests.cpp ${CMAKE_SOURCE_DIR}/Client/tests/ClientModelE2ESupport.h
  ${CMAKE_SOURCE_DIR}/Client/tests/ClientTestMain.cpp)
target_link_libraries(quorvane.runner.e2e PRIVATE quorvane.client.script CURL::libcurl GTest::gtest)
target_compile_definitions(quorvane.runner.e2e PRIVATE
  QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
  QUORVANE_COMMAND_PROGRAM="$<TARGET_FILE:quorvane.command>"
  QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/runner-records")
add_dependencies(quorvane.runner.e2e quorvane.server quorvane.command)
# The model's set-up reads the built-in class definitions in this program's own folder.
quorvane_server_data(quorvane.runner.e2e ${CMAKE_CURRENT_BINARY_DIR})
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.runner.e2e PRIVATE -fno-sanitize=vptr)
endif()
gtest_discover_tests(quorvane.runner.e2e
  PROPERTIES LABELS e2e TIMEOUT 600
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp"
  DISCOVERY_TIMEOUT 60)
