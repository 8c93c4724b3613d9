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
