# The library's exports and conversions called directly (label ui), and charts made by an app's
# script through the desktop's real host view on the real server program (labels ui and e2e), with
# the library copied beside the test program as the host view loads it from the program folder.
find_package(Qt6 REQUIRED COMPONENTS Test)
quorvane_ui_test(quorvane.charts.tests LABELS ui PREFIX "charts." SOURCES tests/ChartViewTests.cpp
  tests/ChartPaintTests.cpp tests/ChartTestSupport.h LIBRARIES quorvane.layer.charts)

quorvane_ui_test(quorvane.charts.e2e LABELS "ui;e2e" PREFIX "charts." SOURCES tests/ChartViewE2ETests.cpp
  tests/ChartTestSupport.h ${CMAKE_SOURCE_DIR}/server/tests/e2e/E2ESupport.h LIBRARIES quorvane.shell CURL::libcurl Qt6::Charts)
target_compile_definitions(quorvane.charts.e2e PRIVATE QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
  QUORVANE_CALVENOR_PROGRAM="$<TARGET_FILE:quorvane.calvenor>"
  QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-charts")
add_dependencies(quorvane.charts.e2e quorvane.server quorvane.calvenor quorvane.charts)
quorvane_server_data(quorvane.charts.e2e ${CMAKE_CURRENT_BINARY_DIR})
add_custom_command(TARGET quorvane.charts POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quorvane.charts> ${CMAKE_CURRENT_BINARY_DIR}/
  VERBATIM)
