# The host services of scripts on the real engine: native libraries (over a test library built
# here), files, timers, paths and the operating system (recording xdg-open and lp stubs), ZIP
# archives (checked against zip, unzip and python3's zlib). Not under ThreadSanitizer: libnode is not
# instrumented.
add_library(quorvane.client.wrappers.testlib SHARED tests/WrappersTestLibrary.cpp)
set_target_properties(quorvane.client.wrappers.testlib PROPERTIES OUTPUT_NAME wrapperstest PREFIX lib)

add_executable(quorvane.client.wrappers.host.tests tests/WrappersHostSupport.h tests/HostEnvironmentSupport.h
  tests/WrappersLibraryTests.cpp tests/WrappersFileTests.cpp tests/WrappersTimerTests.cpp
  tests/WrappersPathTests.cpp tests/WrappersZipTests.cpp tests/WrappersBytesTests.cpp tests/WrappersDocumentFileDouble.h
  tests/ClientFilesTestSupport.h tests/ClientDocumentSession.h ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h
  tests/ClientRecordingSession.h tests/ClientUITestHosts.h tests/v8TestSupport.h
  tests/ClientTestMain.cpp)
# The engine first, as for the record model's script tests.
target_link_libraries(quorvane.client.wrappers.host.tests PRIVATE quorvane.client.script GTest::gtest)
target_compile_definitions(quorvane.client.wrappers.host.tests PRIVATE
  QUORVANE_WRAPPERS_TEST_LIBRARY="$<TARGET_FILE:quorvane.client.wrappers.testlib>")
add_dependencies(quorvane.client.wrappers.host.tests quorvane.client.wrappers.testlib)
# The document file tree reads its field list from the program folder.
add_dependencies(quorvane.client.wrappers.host.tests quorvane.client.model.tests.data)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.wrappers.host.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.wrappers.host COMMAND quorvane.client.wrappers.host.tests)
  set_tests_properties(client.wrappers.host PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
