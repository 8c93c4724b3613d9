# The runner's command line, checks and output files (label unit).
add_executable(quorvane.runner.tests tests/RunnerSwitchesTests.cpp tests/RunnerOutputTests.cpp)
target_include_directories(quorvane.runner.tests PRIVATE ${CMAKE_SOURCE_DIR}/Common/tests)
target_link_libraries(quorvane.runner.tests PRIVATE quorvane.layer.runner GTest::gtest GTest::gtest_main)
add_test(NAME runner.units COMMAND quorvane.runner.tests)
set_tests_properties(runner.units PROPERTIES LABELS unit TIMEOUT 120)
