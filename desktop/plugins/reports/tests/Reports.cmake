# The report layer, the generator and the view's exports called directly (label ui), and reports
# made by an app's script through the desktop's real host view on the real server program (labels
# ui and e2e), with the library copied beside the test program as the host view loads it from the
# program folder.
find_package(Qt6 REQUIRED COMPONENTS Test)
quorvane_ui_test(quorvane.reports.tests LABELS ui PREFIX "reports." SOURCES tests/ReportLayerTests.cpp
  tests/ReportViewTests.cpp tests/ReportDesignerTests.cpp tests/ReportExportTests.cpp tests/ReportTestSupport.h
  LIBRARIES quorvane.layer.reports quorvane.layer.report)
# The designer's exports are called through dlopen of the built library.
target_compile_definitions(quorvane.reports.tests PRIVATE QUORVANE_REPORTS_LIBRARY="$<TARGET_FILE:quorvane.reports>")
add_dependencies(quorvane.reports.tests quorvane.reports)

quorvane_ui_test(quorvane.reports.e2e LABELS "ui;e2e" PREFIX "reports." SOURCES tests/ReportViewE2ETests.cpp
  tests/ReportTestSupport.h ${CMAKE_SOURCE_DIR}/server/tests/e2e/E2ESupport.h LIBRARIES quorvane.shell CURL::libcurl)
target_compile_definitions(quorvane.reports.e2e PRIVATE QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
  QUORVANE_CALVENOR_PROGRAM="$<TARGET_FILE:quorvane.calvenor>"
  QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-reports")
add_dependencies(quorvane.reports.e2e quorvane.server quorvane.calvenor quorvane.reports)
quorvane_server_data(quorvane.reports.e2e ${CMAKE_CURRENT_BINARY_DIR})
add_custom_command(TARGET quorvane.reports POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quorvane.reports> ${CMAKE_CURRENT_BINARY_DIR}/
  VERBATIM)
