# The UI session and view classes on the real engine over recording hosts and a recording session
# (label unit). Not under ThreadSanitizer: libnode is not instrumented.
if(NOT QUORVANE_TSAN)
  add_executable(quorvane.client.script.ui.tests tests/ScriptUITests.cpp tests/ScriptViewsTests.cpp
    tests/ScriptAttributeCallbacksTests.cpp
    tests/ScriptUITestSupport.h tests/ScriptEngineTestSupport.h tests/WrappersTestSupport.h tests/ClientUITestHosts.h tests/ClientNavigationHost.h
    tests/ClientRecordingSession.h ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h
    ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h ${CMAKE_SOURCE_DIR}/Common/tests/TestHome.h tests/ClientTestMain.cpp)
  target_link_libraries(quorvane.client.script.ui.tests PRIVATE quorvane.client.script GTest::gtest)
  # The app class reads its definition file from the program folder.
  add_dependencies(quorvane.client.script.ui.tests quorvane.client.model.tests.data)
  if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
    target_compile_options(quorvane.client.script.ui.tests PRIVATE -fno-sanitize=vptr)
  endif()
  add_test(NAME client.script.ui COMMAND quorvane.client.script.ui.tests)
  set_tests_properties(client.script.ui PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
