# Generator records with the real script engine: the generator script evaluated in a session's
# context and a generator's script object held and called. One process, as the engine's own tests.
add_executable(quorvane.client.model.v8.tests tests/ClientGeneratorsV8Tests.cpp tests/ClientRecordingSession.h
  tests/v8TestSupport.h ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h)
target_link_libraries(quorvane.client.model.v8.tests PRIVATE quorvane.client.model quorvane.client.v8 GTest::gtest)
target_include_directories(quorvane.client.model.v8.tests PRIVATE ${CMAKE_SOURCE_DIR}/Common/tests)
# libnode binds to the program's copies of std::shared_ptr, as in the debugger's tests: the test's
# own copies, unchecked, come first in the link.
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.model.v8.tests PRIVATE -fno-sanitize=vptr)
endif()
quorvane_server_data(quorvane.client.model.v8.tests ${CMAKE_CURRENT_BINARY_DIR})
if(NOT QUORVANE_TSAN)
  add_test(NAME client.model.v8 COMMAND quorvane.client.model.v8.tests)
  set_tests_properties(client.model.v8 PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
