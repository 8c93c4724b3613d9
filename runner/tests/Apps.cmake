# Apps end to end (label e2e): a package folder installed with the installer on a server whose
# database only "-initdatabase" made, and its app run by the runner from the command line, through
# the server's "/app" and by the scheduler; apps run by a user who is no administrator; the fence
# of the server's runners tried by apps (FenceE2ETests.cpp, with a library of its own that an app
# writes and tries to load); under ThreadSanitizer too, as the runner's own e2e tests.
add_library(quorvane.fence.probe SHARED tests/FenceProbeLibrary.cpp)
set_target_properties(quorvane.fence.probe PROPERTIES PREFIX "" AUTOMOC OFF)
add_executable(quorvane.apps.e2e tests/AppsE2ETests.cpp tests/UsersE2ETests.cpp tests/FenceE2ETests.cpp
  tests/AppsE2ESupport.h
  ${CMAKE_SOURCE_DIR}/Client/tests/ClientTestMain.cpp)
target_link_libraries(quorvane.apps.e2e PRIVATE quorvane.client.script CURL::libcurl GTest::gtest)
target_compile_definitions(quorvane.apps.e2e PRIVATE
  QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
  QUORVANE_COMMAND_PROGRAM="$<TARGET_FILE:quorvane.command>"
  QUORVANE_INSTALL_PROGRAM="$<TARGET_FILE:quorvane.install>"
  QUORVANE_FENCE_PROBE_LIBRARY="$<TARGET_FILE:quorvane.fence.probe>"
  QUORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/apps-records")
add_dependencies(quorvane.apps.e2e quorvane.server quorvane.command quorvane.install quorvane.fence.probe)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.apps.e2e PRIVATE -fno-sanitize=vptr)
endif()
# Every case starts a server of its own, so each is a test of its own and they run side by side.
gtest_discover_tests(quorvane.apps.e2e
  PROPERTIES LABELS e2e TIMEOUT 600
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp"
  DISCOVERY_TIMEOUT 60)
