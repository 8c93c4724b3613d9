# One process for all cases: the engine starts once per process.
add_executable(quorvane.client.v8.tests tests/v8Tests.cpp)
target_link_libraries(quorvane.client.v8.tests PRIVATE quorvane.client.v8 GTest::gtest)
# Not under ThreadSanitizer, as the bridge's own tests: libnode is not instrumented.
if(NOT QUORVANE_TSAN)
  add_test(NAME client.v8 COMMAND quorvane.client.v8.tests)
  set_tests_properties(client.v8 PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()

add_executable(quorvane.client.v8.classes.tests tests/v8ClassesTests.cpp)
target_link_libraries(quorvane.client.v8.classes.tests PRIVATE quorvane.client.v8 GTest::gtest)
if(NOT QUORVANE_TSAN)
  add_test(NAME client.v8.classes COMMAND quorvane.client.v8.classes.tests)
  set_tests_properties(client.v8.classes PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()

add_executable(quorvane.client.v8.members.tests tests/v8MembersTests.cpp tests/v8TestSupport.h)
target_link_libraries(quorvane.client.v8.members.tests PRIVATE quorvane.client.v8 GTest::gtest)
if(NOT QUORVANE_TSAN)
  add_test(NAME client.v8.members COMMAND quorvane.client.v8.members.tests)
  set_tests_properties(client.v8.members PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()

# The debugger: its server on ports of its own, the debugger itself on the fixed port 9222.
add_executable(quorvane.client.v8.debugger.tests tests/v8DebuggerTests.cpp tests/v8DebuggerServerTests.cpp
  tests/v8DebuggerTestClient.h tests/v8TestSupport.h)
target_link_libraries(quorvane.client.v8.debugger.tests PRIVATE quorvane.client.v8 GTest::gtest)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.v8.debugger.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.v8.debugger.server COMMAND quorvane.client.v8.debugger.tests --gtest_filter=DebuggerServer*)
  add_test(NAME client.v8.debugger COMMAND quorvane.client.v8.debugger.tests --gtest_filter=Debugger.*)
  set_tests_properties(client.v8.debugger.server client.v8.debugger PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
  set_tests_properties(client.v8.debugger PROPERTIES RESOURCE_LOCK quorvane.port.9222)
endif()
