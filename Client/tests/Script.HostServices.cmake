# The script classes of the operating system, paths, files, ZIP archives, the environment, the
# value stores, timers and native libraries as the registration pass publishes them, in a context
# with the real bootstrap over the recording session (label unit). Not under ThreadSanitizer:
# libnode is not instrumented.
if(NOT QUORVANE_TSAN)
  add_executable(quorvane.client.script.host.tests tests/ScriptHostServicesTests.cpp
    tests/HostEnvironmentSupport.h tests/ScriptEngineTestSupport.h tests/WrappersTestSupport.h
    tests/ClientAppsTestSession.h tests/ClientRecordingSession.h
    ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h tests/ClientTestMain.cpp)
  target_link_libraries(quorvane.client.script.host.tests PRIVATE quorvane.client.script GTest::gtest)
  target_compile_definitions(quorvane.client.script.host.tests PRIVATE
    QUORVANE_WRAPPERS_TEST_LIBRARY="$<TARGET_FILE:quorvane.client.wrappers.testlib>")
  # The app class's definition comes from the program folder.
  add_dependencies(quorvane.client.script.host.tests quorvane.client.wrappers.testlib
    quorvane.client.model.tests.data)
  if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
    target_compile_options(quorvane.client.script.host.tests PRIVATE -fno-sanitize=vptr)
  endif()
  add_test(NAME client.script.host COMMAND quorvane.client.script.host.tests)
  set_tests_properties(client.script.host PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
