# The app, command and argument classes on the real engine over a recording session that serves the
# test apps (label unit). Not under ThreadSanitizer: libnode is not instrumented.
if(NOT QUORVANE_TSAN)
  add_executable(quorvane.client.script.apps.tests tests/ScriptAppsTests.cpp
    tests/ScriptUITestSupport.h tests/ScriptEngineTestSupport.h tests/WrappersTestSupport.h tests/ClientUITestHosts.h tests/ClientNavigationHost.h
    tests/ClientRecordingSession.h ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h
    ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h ${CMAKE_SOURCE_DIR}/Common/tests/TestHome.h tests/ClientTestMain.cpp)
  target_link_libraries(quorvane.client.script.apps.tests PRIVATE quorvane.client.script GTest::gtest)
  # The app class reads its definition file from the program folder.
  add_dependencies(quorvane.client.script.apps.tests quorvane.client.model.tests.data)
  if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
    target_compile_options(quorvane.client.script.apps.tests PRIVATE -fno-sanitize=vptr)
  endif()
  add_test(NAME client.script.apps COMMAND quorvane.client.script.apps.tests)
  set_tests_properties(client.script.apps PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()

# The main road of the app classes through the real server program (label e2e).
if(NOT QUORVANE_TSAN)
  add_executable(quorvane.client.script.apps.e2e tests/ScriptAppsE2ETests.cpp tests/ClientModelE2ESupport.h
    ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h tests/ClientTestMain.cpp)
  target_link_libraries(quorvane.client.script.apps.e2e PRIVATE quorvane.client.script CURL::libcurl GTest::gtest)
  target_compile_definitions(quorvane.client.script.apps.e2e PRIVATE
    QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
    QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/script-apps-records")
  add_dependencies(quorvane.client.script.apps.e2e quorvane.server quorvane.client.model.tests.data)
  if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
    target_compile_options(quorvane.client.script.apps.e2e PRIVATE -fno-sanitize=vptr)
  endif()
  add_test(NAME client.script.apps.e2e COMMAND quorvane.client.script.apps.e2e)
  set_tests_properties(client.script.apps.e2e PROPERTIES LABELS e2e TIMEOUT 600
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
