# The package window: the comparisons over classes made in memory, the content tree over change
# lists built by hand, the toolbar's rules and the editor scrolling (label ui).
quorvane_ui_test(quorvane.ui.packages.tests LABELS ui SOURCES UIPackageManagerTests.cpp UIPackageManagerTabsTests.cpp
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h)
# The read of package folders written from the real server program's classes and apps, and of the
# example folder the install script installed (labels ui and e2e; not under ThreadSanitizer, as the
# framework's).
if(NOT QUORVANE_TSAN)
  quorvane_ui_test(quorvane.ui.packages.e2e LABELS "ui;e2e" SOURCES UIPackageManagerE2ETests.cpp UIE2EClient.h
    ${CMAKE_SOURCE_DIR}/server/tests/e2e/E2ESupport.h ${CMAKE_SOURCE_DIR}/runner/tests/AppsE2ESupport.h
    LIBRARIES CURL::libcurl)
  target_compile_definitions(quorvane.ui.packages.e2e PRIVATE QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
    QUORVANE_INSTALL_PROGRAM="$<TARGET_FILE:quorvane.install>"
    QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-packages")
  add_dependencies(quorvane.ui.packages.e2e quorvane.server quorvane.install)
  quorvane_server_data(quorvane.ui.packages.e2e ${CMAKE_CURRENT_BINARY_DIR})
endif()
