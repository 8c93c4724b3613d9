# The data-class, field and record wrappers, the query builder and the query globals on the real
# script engine, over a recording session (not under ThreadSanitizer: libnode is not instrumented).
add_executable(quorvane.client.wrappers.queries.tests tests/WrappersQueryTests.cpp tests/WrappersQueryTestSupport.h
  tests/WrappersConversionsTests.cpp
  tests/ClientRelationsTestSupport.h tests/ClientRecordingSession.h tests/v8TestSupport.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h
  tests/ClientTestMain.cpp)
# The engine first, as for the record model's script tests.
target_link_libraries(quorvane.client.wrappers.queries.tests PRIVATE quorvane.client.script quorvane.client.wrappers GTest::gtest)
add_dependencies(quorvane.client.wrappers.queries.tests quorvane.client.model.tests.data)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.wrappers.queries.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.wrappers.queries COMMAND quorvane.client.wrappers.queries.tests)
  set_tests_properties(client.wrappers.queries PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()

# The temporary classes' registry shared by the script thread and asynchronous selects on the
# pool, without the engine: it runs under ThreadSanitizer too.
add_executable(quorvane.client.wrappers.registry.tests tests/WrappersRegistryTests.cpp
  wrappers/v8.wrappers.part1.TemporaryRegistry.h wrappers/v8.wrappers.part1.TemporaryRegistry.cpp)
target_link_libraries(quorvane.client.wrappers.registry.tests PRIVATE Qt6::Core GTest::gtest GTest::gtest_main)
add_test(NAME client.wrappers.registry COMMAND quorvane.client.wrappers.registry.tests)
set_tests_properties(client.wrappers.registry PROPERTIES LABELS unit TIMEOUT 120)

# The main road through the real server program (label e2e).
add_executable(quorvane.client.wrappers.queries.e2e tests/WrappersQueryE2ETests.cpp tests/WrappersQueryTestSupport.h
  tests/ClientE2ESupport.h tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.wrappers.queries.e2e PRIVATE quorvane.client.script quorvane.client.wrappers quorvane.client
  CURL::libcurl GTest::gtest)
target_compile_definitions(quorvane.client.wrappers.queries.e2e PRIVATE
  QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
  QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/wrappers-records")
add_dependencies(quorvane.client.wrappers.queries.e2e quorvane.server quorvane.client.model.tests.data)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.wrappers.queries.e2e PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.wrappers.queries.e2e COMMAND quorvane.client.wrappers.queries.e2e)
  set_tests_properties(client.wrappers.queries.e2e PROPERTIES LABELS e2e TIMEOUT 600
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
