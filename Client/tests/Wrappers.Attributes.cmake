# The form attributes of the record model and their script classes (as the script API registers
# them) on the real script engine: recorded change codes, script getters, setters and handlers, the
# conversion of script values, layout code and its round trip through evaluation (not under
# ThreadSanitizer: libnode is not instrumented).
add_executable(quorvane.client.wrappers.attributes.tests tests/WrappersAttributesTests.cpp
  tests/WrappersAttributesTestSupport.h tests/WrappersAttributesCodeTests.cpp tests/v8TestSupport.h
  tests/ClientRecordingSession.h ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.wrappers.attributes.tests PRIVATE quorvane.client.script GTest::gtest)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.wrappers.attributes.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.wrappers.attributes COMMAND quorvane.client.wrappers.attributes.tests)
  set_tests_properties(client.wrappers.attributes PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
