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
  tests/ClientRelationsTestSupport.h tests/ClientRelationsTests.cpp
  tests/ClientDataRecordChangesTests.cpp tests/ClientTestGenerators.h
  tests/ClientGranteeSession.h tests/ClientRightsTests.cpp tests/ClientGranteesTests.cpp
  tests/ClientDocumentSession.h tests/ClientCheckInTests.cpp tests/ClientLocalizationsTests.cpp
  tests/ClientServerObjectsTests.cpp tests/ClientSearchQueriesTests.cpp tests/ClientTestText.h
  tests/ClientTestScriptBinding.h tests/ClientRecordUsersTests.cpp
  tests/ClientLockSession.h tests/ClientLocksTests.cpp tests/ClientHistoryTests.cpp
  tests/ClientExchangeTests.cpp tests/ClientItemConversionsTests.cpp
  tests/ClientApplicationsTests.cpp
  tests/ClientUITestHosts.h tests/ClientUISizeCommandsTests.cpp tests/ClientUIViewTests.cpp tests/ClientUIManagerTests.cpp
  tests/ClientAppsTestSession.h tests/ClientNavigationHost.h tests/ClientUINavigationTests.cpp
  tests/ClientStoragesTests.cpp
  tests/ClientAppInstancesTests.cpp tests/ClientApplicationRunsTests.cpp
  tests/ClientDataClassOperationsTests.cpp tests/ClientTestIconClass.h
  tests/ClientSystemListsSession.h tests/ClientFileViewersTests.cpp tests/ClientRemarksTests.cpp tests/viewers/TestViewerPlugin.h
  tests/ClientPackageTests.cpp tests/ClientSessionFacadeTests.cpp ${CMAKE_SOURCE_DIR}/Common/tests/TestHome.h
  tests/ClientSignersTests.cpp
  tests/ClientFilesSignTests.cpp
  tests/ClientFilesTestSupport.h tests/ClientFilesTests.cpp tests/ClientFilesRetrieveTests.cpp
  tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.model.tests PRIVATE quorvane.client.model GTest::gtest)
# The viewer libraries the viewer tests load, in "viewers" beside the tests: one with CreateViewer,
# one without.
foreach(plugin testviewer noviewer)
  add_library(quorvane.client.model.tests.${plugin} MODULE tests/viewers/${plugin}.cpp)
  set_target_properties(quorvane.client.model.tests.${plugin} PROPERTIES PREFIX "" OUTPUT_NAME ${plugin}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/viewers)
  add_dependencies(quorvane.client.model.tests quorvane.client.model.tests.${plugin})
endforeach()
# The run scripts' golden texts, byte for byte.
target_compile_definitions(quorvane.client.model.tests PRIVATE
  QUORVANE_RUN_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/golden/run")
# The bootstrap classes read their definition files from the program folder.
quorvane_server_data(quorvane.client.model.tests ${CMAKE_CURRENT_BINARY_DIR})
gtest_discover_tests(quorvane.client.model.tests
  PROPERTIES LABELS unit
  DISCOVERY_TIMEOUT 60)

add_executable(quorvane.client.model.e2e
  tests/ClientDataTestSupport.h
  tests/ClientDataE2ETests.cpp
  tests/ClientModelE2ETests.cpp tests/ClientModelChangesE2ETests.cpp tests/ClientModelE2ESupport.h
  tests/ClientRelationsE2ETests.cpp
  tests/ClientRightsE2ETests.cpp
  tests/ClientDocumentE2ETests.cpp
  tests/ClientServerObjectsE2ETests.cpp
  tests/ClientLocksE2ETests.cpp
  tests/ClientExchangeE2ETests.cpp
  tests/ClientApplicationsE2ETests.cpp
  tests/ClientNavigationE2ETests.cpp
  tests/ClientStoragesE2ETests.cpp
  tests/ClientClassOperationsE2ETests.cpp
  tests/ClientRemarksE2ETests.cpp
  tests/ClientPackageE2ETests.cpp
  tests/ClientCertificatesE2ETests.cpp
  tests/ClientFilesE2ETests.cpp
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h
  tests/ClientTestMain.cpp)
target_link_libraries(quorvane.client.model.e2e PRIVATE quorvane.client.model quorvane.client CURL::libcurl
  GTest::gtest)
target_compile_definitions(quorvane.client.model.e2e PRIVATE
  QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
  QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-records")
add_dependencies(quorvane.client.model.e2e quorvane.server quorvane.client.model.tests.data)
gtest_discover_tests(quorvane.client.model.e2e
  PROPERTIES LABELS e2e
  DISCOVERY_TIMEOUT 60)

# The record model on the real script engine: twins reached through the binding, generated values
# from script generator objects, lookupData and lookupQuery, the add-localization action of a
# missing translation, the generator script and a generator's script object (not under
# ThreadSanitizer: libnode is not instrumented).
add_executable(quorvane.client.model.script.tests tests/ClientModelScriptTests.cpp tests/ClientTestGenerators.h
  tests/ClientRelationsScriptTests.cpp tests/ClientRelationsTestSupport.h tests/v8TestSupport.h
  tests/ClientLocalizationsV8Tests.cpp tests/ClientRecordingSession.h tests/ClientGeneratorsV8Tests.cpp
  tests/ClientDataClassV8Tests.cpp
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h
  tests/ClientTestMain.cpp)
# The engine first: in the other order libnode binds to the model's copies of the standard library's
# templates at start-up, and under the sanitizers those carry type checks that its objects fail.
target_link_libraries(quorvane.client.model.script.tests PRIVATE quorvane.client.v8 quorvane.client.model GTest::gtest)
# The bootstrap localization class reads its definition from the program folder.
add_dependencies(quorvane.client.model.script.tests quorvane.client.model.tests.data)
# libnode binds to the program's copies of the standard library's shared pointers; the program's
# own copies (instantiated first, in ClientModelScriptTests.cpp) carry no type checks either.
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.model.script.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.model.script COMMAND quorvane.client.model.script.tests)
  set_tests_properties(client.model.script PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()

# The sorting, grouping and summary item conversions on the real script engine (not under
# ThreadSanitizer: libnode is not instrumented).
add_executable(quorvane.client.model.conversions.tests tests/ClientItemConversionsV8Tests.cpp tests/v8TestSupport.h
  tests/ClientTestMain.cpp)
# The engine first, as for the model's script tests.
target_link_libraries(quorvane.client.model.conversions.tests PRIVATE quorvane.client.v8 quorvane.client.model GTest::gtest)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.model.conversions.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.model.conversions COMMAND quorvane.client.model.conversions.tests)
  set_tests_properties(client.model.conversions PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()

# The application model's commands and script values on the real script engine (not under
# ThreadSanitizer: libnode is not instrumented).
add_executable(quorvane.client.model.ui.script.tests tests/ClientUIScriptTests.cpp tests/v8TestSupport.h
  tests/ClientRecordingSession.h ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h tests/ClientTestMain.cpp)
# The engine first, as for the record model's script tests.
target_link_libraries(quorvane.client.model.ui.script.tests PRIVATE quorvane.client.v8 quorvane.client.model GTest::gtest)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.model.ui.script.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.model.ui.script COMMAND quorvane.client.model.ui.script.tests)
  set_tests_properties(client.model.ui.script PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()

# App instances and view events on the real script engine: the launch script importing an app
# module, the asynchronous launch, script handlers with real event objects, and the script promise
# of an instance's close (not under ThreadSanitizer: libnode is not instrumented).
add_executable(quorvane.client.model.apps.script.tests tests/ClientAppInstancesV8Tests.cpp tests/v8TestSupport.h
  tests/ClientRecordingSession.h tests/ClientDataTestSupport.h ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h tests/ClientTestMain.cpp)
# The engine first, as for the record model's script tests.
target_link_libraries(quorvane.client.model.apps.script.tests PRIVATE quorvane.client.v8 quorvane.client.model GTest::gtest)
# SYS$APP reads its definition from the program folder.
add_dependencies(quorvane.client.model.apps.script.tests quorvane.client.model.tests.data)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.model.apps.script.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.model.apps.script COMMAND quorvane.client.model.apps.script.tests)
  set_tests_properties(client.model.apps.script PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()

# The script generators over the record model's classes, on the real engine; golden texts in
# tests/golden/js.
add_executable(quorvane.client.model.generators.tests tests/ClientScriptGeneratorsTests.cpp
  tests/ClientRelationsTestSupport.h tests/ClientRecordingSession.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h tests/ClientTestMain.cpp)
target_compile_definitions(quorvane.client.model.generators.tests PRIVATE
  QUORVANE_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/golden/js")
target_link_libraries(quorvane.client.model.generators.tests PRIVATE quorvane.client.v8 quorvane.client.model GTest::gtest)
add_dependencies(quorvane.client.model.generators.tests quorvane.client.model.tests.data)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.client.model.generators.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME client.model.generators COMMAND quorvane.client.model.generators.tests)
  set_tests_properties(client.model.generators PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
