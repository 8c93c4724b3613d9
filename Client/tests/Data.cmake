# The record model's tests: test record and set classes over field lists made in the test, with
# recording subscribers (label unit), and one road through the real server: SYS$CLASS read by the
# client session, loaded into a set, edited, written and read back in every format (label e2e).
add_executable(quorvane.client.model.tests
  tests/ClientDataTestSupport.h
  tests/ClientEventDispatcherTests.cpp
  tests/ClientDataTests.cpp
  tests/ClientRecordsTests.cpp
  tests/ClientDataStreamTests.cpp
  tests/ClientRecordingSession.h
  tests/ClientTestStorages.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h
  tests/ClientSessionTests.cpp
  tests/ClientDataClassTests.cpp
  tests/ClientDataRecordTests.cpp
  tests/ClientServerObjectsTests.cpp tests/ClientSearchQueriesTests.cpp
  tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.model.tests PRIVATE quorvane.client.model GTest::gtest)
target_include_directories(quorvane.client.model.tests PRIVATE ${CMAKE_SOURCE_DIR}/Common/tests)
# The bootstrap classes read their definition files from the program folder.
quorvane_server_data(quorvane.client.model.tests ${CMAKE_CURRENT_BINARY_DIR})
gtest_discover_tests(quorvane.client.model.tests
  PROPERTIES LABELS unit
  DISCOVERY_TIMEOUT 60)

add_executable(quorvane.client.model.e2e
  tests/ClientDataTestSupport.h
  tests/ClientDataE2ETests.cpp
  tests/ClientModelE2ETests.cpp
  tests/ClientServerObjectsE2ETests.cpp
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h
  tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.model.e2e PRIVATE quorvane.client.model quorvane.client CURL::libcurl
  GTest::gtest)
target_include_directories(quorvane.client.model.e2e PRIVATE ${CMAKE_SOURCE_DIR}/Common/tests
  ${CMAKE_SOURCE_DIR}/server/tests/e2e ${CMAKE_SOURCE_DIR}/server/tests)
target_compile_definitions(quorvane.client.model.e2e PRIVATE
  QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
  QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-records")
add_dependencies(quorvane.client.model.e2e quorvane.server quorvane.client.model.tests.data)
gtest_discover_tests(quorvane.client.model.e2e
  PROPERTIES LABELS e2e
  DISCOVERY_TIMEOUT 60)
include(tests/ServerObjectsV8.cmake)
