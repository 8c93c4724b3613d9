# The record model on the real script engine: the add-localization action of a missing translation
# over a script double of the translation class. One process, one engine; not under
# ThreadSanitizer, the engine cannot run there.
add_executable(quorvane.client.model.v8.tests tests/ClientLocalizationsV8Tests.cpp tests/ClientRecordingSession.h
  tests/v8TestSupport.h)
target_link_libraries(quorvane.client.model.v8.tests PRIVATE quorvane.client.v8 quorvane.client.model GTest::gtest)
target_include_directories(quorvane.client.model.v8.tests PRIVATE ${CMAKE_SOURCE_DIR}/Common/tests)
# The bootstrap localization class reads its definition from the program folder.
add_dependencies(quorvane.client.model.v8.tests quorvane.client.model.tests.data)
if(NOT QUORVANE_TSAN)
  add_test(NAME client.model.v8 COMMAND quorvane.client.model.v8.tests)
  set_tests_properties(client.model.v8 PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
endif()
