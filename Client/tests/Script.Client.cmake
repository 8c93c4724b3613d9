# The program-level client object: logins, server messages, record factories, the cache folders
# and the system modules over a fake server on loopback (label unit), and the login roads through
# the real server (label e2e). Not under ThreadSanitizer: libnode is not instrumented.
if(NOT QUORVANE_TSAN)
  add_executable(quorvane.client.script.client.tests tests/ScriptClientTests.cpp tests/ScriptClientFakeServer.h
    tests/ClientTestSupport.h ${CMAKE_SOURCE_DIR}/Common/tests/TestHome.h tests/ClientTestMain.cpp
    tests/ScriptEngineTestSupport.h tests/WrappersTestSupport.h tests/ClientAppsTestSession.h tests/ClientRecordingSession.h
    tests/ClientTestStorages.h
    ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h)
  target_link_libraries(quorvane.client.script.client.tests PRIVATE quorvane.client.script quorvane.client
    GTest::gtest)
  # The bootstrap classes read their definition files from the program folder.
  add_dependencies(quorvane.client.script.client.tests quorvane.client.model.tests.data)
  if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
    target_compile_options(quorvane.client.script.client.tests PRIVATE -fno-sanitize=vptr)
  endif()
  add_test(NAME client.script.client COMMAND quorvane.client.script.client.tests)
  set_tests_properties(client.script.client PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")

  add_executable(quorvane.client.script.client.e2e tests/ScriptClientE2ETests.cpp tests/ClientE2ESupport.h
    ${CMAKE_SOURCE_DIR}/Common/tests/TestHome.h tests/ClientTestMain.cpp)
  target_link_libraries(quorvane.client.script.client.e2e PRIVATE quorvane.client.script quorvane.client
    CURL::libcurl GTest::gtest)
  target_compile_definitions(quorvane.client.script.client.e2e PRIVATE
    QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
    QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-records")
  add_dependencies(quorvane.client.script.client.e2e quorvane.server quorvane.client.model.tests.data)
  if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
    target_compile_options(quorvane.client.script.client.e2e PRIVATE -fno-sanitize=vptr)
  endif()
  gtest_discover_tests(quorvane.client.script.client.e2e
    PROPERTIES LABELS e2e ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp"
    DISCOVERY_TIMEOUT 60)
endif()
