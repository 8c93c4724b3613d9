# What the script API's test programs share: a program over the script library and the recording
# session (label unit, or e2e for the main road through the real server program), not under
# ThreadSanitizer (libnode is not instrumented).
function(quorvane_script_test NAME LABEL)
  set(program quorvane.client.script.${NAME}.tests)
  add_executable(${program} ${ARGN} tests/ScriptTestSupport.h tests/ScriptEngineTestSupport.h
    tests/WrappersTestSupport.h tests/WrappersQueryTestSupport.h tests/ClientRelationsTestSupport.h
    tests/ClientAppsTestSession.h tests/ClientRecordingSession.h tests/v8TestSupport.h tests/ClientTestMain.cpp
    ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h)
  target_link_libraries(${program} PRIVATE quorvane.client.script GTest::gtest)
  add_dependencies(${program} quorvane.client.model.tests.data)
  if(LABEL STREQUAL "e2e")
    target_link_libraries(${program} PRIVATE quorvane.client CURL::libcurl)
    target_compile_definitions(${program} PRIVATE QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
      QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/script-${NAME}"
      QUORVANE_FAKE_AI_DRIVER="$<TARGET_FILE:quorvane.fakeai>")
    add_dependencies(${program} quorvane.server quorvane.fakeai)
  endif()
  if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
    target_compile_options(${program} PRIVATE -fno-sanitize=vptr)
  endif()
  if(NOT QUORVANE_TSAN)
    add_test(NAME client.script.${NAME} COMMAND ${program})
    set_tests_properties(client.script.${NAME} PROPERTIES LABELS ${LABEL} TIMEOUT 600
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
  else()
    set_target_properties(${program} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()
