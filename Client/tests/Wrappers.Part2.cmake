# The storage, environment and localization wrappers on the real engine over a recording session
# (label unit), and the main road of the server storage, the open sessions and the record locks
# through the real server (label e2e). Not under ThreadSanitizer: libnode is not instrumented.
if(NOT QUORVANE_TSAN)
  add_executable(quorvane.client.wrappers.part2.tests tests/WrappersPart2TestSupport.h
    tests/WrappersStoragesTests.cpp tests/WrappersEnvTests.cpp tests/WrappersLocalizationTests.cpp
    tests/ClientRecordingSession.h tests/v8TestSupport.h ${CMAKE_SOURCE_DIR}/Common/tests/TestHome.h
    ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h
    tests/ClientTestMain.cpp)
  target_link_libraries(quorvane.client.wrappers.part2.tests PRIVATE quorvane.client.script GTest::gtest)
  # The bootstrap classes read their definition files from the program folder.
  add_dependencies(quorvane.client.wrappers.part2.tests quorvane.client.model.tests.data)
  if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
    target_compile_options(quorvane.client.wrappers.part2.tests PRIVATE -fno-sanitize=vptr)
  endif()
  add_test(NAME client.wrappers.part2 COMMAND quorvane.client.wrappers.part2.tests)
  set_tests_properties(client.wrappers.part2 PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()

if(NOT QUORVANE_TSAN)
  add_executable(quorvane.client.wrappers.part2.e2e tests/WrappersPart2E2ETests.cpp tests/ClientE2ESupport.h
    tests/v8TestSupport.h ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h tests/ClientTestMain.cpp)
  target_link_libraries(quorvane.client.wrappers.part2.e2e PRIVATE quorvane.client.script quorvane.client
    CURL::libcurl GTest::gtest)
  target_compile_definitions(quorvane.client.wrappers.part2.e2e PRIVATE
    QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
    QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-records")
  add_dependencies(quorvane.client.wrappers.part2.e2e quorvane.server quorvane.client.model.tests.data)
  if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
    target_compile_options(quorvane.client.wrappers.part2.e2e PRIVATE -fno-sanitize=vptr)
  endif()
  gtest_discover_tests(quorvane.client.wrappers.part2.e2e
    PROPERTIES LABELS e2e ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp"
    DISCOVERY_TIMEOUT 60)
endif()
