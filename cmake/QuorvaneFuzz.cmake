# libFuzzer targets. The fuzz build (-DQUORVANE_FUZZ=ON, clang only) compiles the whole tree with
# coverage and sanitizer instrumentation; each target links libFuzzer's main on top.
#
#   quorvane_add_fuzzer(<Name> SOURCES <files...> LIBS <targets...>)
#
# builds the program fuzz.<Name>. Its seed corpus lives beside the sources in corpus/<Name>/;
# scripts/run-fuzzers runs every fuzz.* program on its corpus for a bounded time.
function(quorvane_add_fuzzer NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz.${NAME} ${ARG_SOURCES})
  target_link_libraries(fuzz.${NAME} PRIVATE ${ARG_LIBS})
  target_link_options(fuzz.${NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz.${NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY QUORVANE_FUZZERS
    "fuzz.${NAME}=${CMAKE_CURRENT_SOURCE_DIR}/corpus/${NAME}")
endfunction()
