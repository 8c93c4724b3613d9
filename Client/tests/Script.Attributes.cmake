# The script API's attribute family on the session's real script side (registration pass and
# bootstrap): values, attributes, layout classes, margins and fonts, with their developer-mode
# declarations (not under ThreadSanitizer: libnode is not instrumented).
add_executable(quorvane.client.script.attributes.tests tests/ScriptAttributesTests.cpp
  tests/ScriptAttributesDeclarationsTests.cpp tests/ScriptAttributesTestSupport.h tests/ScriptEngineTestSupport.h
  tests/WrappersTestSupport.h tests/ClientAppsTestSession.h tests/ClientRecordingSession.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h
  tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.script.attributes.tests PRIVATE quorvane.client.script GTest::gtest)
# The bootstrap's app class reads its definition from the program folder.
add_dependencies(quorvane.client.script.attributes.tests quorvane.client.model.tests.data)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.script.attributes.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.script.attributes COMMAND quorvane.client.script.attributes.tests)
  set_tests_properties(client.script.attributes PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
