# The record model's tests: test record and set classes over field lists made in the test, with
# recording subscribers (label unit), and one road through the real server: SYS$CLASS read by the
# client session, loaded into a set, edited, written and read back in every format (label e2e).
add_executable(quorvane.client.model.tests
  tests/ClientDataTestSupport.h
  tests/ClientEventDispatcherTests.cpp
  tests/ClientDataTests.cpp
  tests/ClientRecordsTests.cpp
  tests/ClientDataStreamTests.cpp
  tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.model.tests PRIVATE quorvane.client.model GTest::gtest)
gtest_discover_tests(quorvane.client.model.tests
  PROPERTIES LABELS unit
  DISCOVERY_TIMEOUT 60)
