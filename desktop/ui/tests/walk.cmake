# The desktop end to end (labels ui and e2e): the launcher token file logs the real program in under
# xvfb-run, and a main window of this process, logged in to the real server program, walks the
# example package that the install script installed: its navigation, its board's records view,
# record form, chart and report, the report designed anew from an empty template, a letter's files
# and versions with the image viewer, the query editor's condition, the class designer adding a
# field, the package manager comparing the example folder and installing it onto a second server,
# the IDE stopped at a breakpoint of the example app, the control panel on the running server, the
# dark style's contrast and a records view of 10,000 contacts; a second program shows the letter's
# PDF in the PDF viewer under Xvfb. On a fresh set-up with no package the desktop starts on the
# dashboard, whose data-class manager makes a class and whose package manager installs the example,
# and whose class designer refuses a reserved field name before saving, builds fields from a
# table's columns and shows a detached class's empty storage grids;
# the manager's Records opens a class's records in the default search, and the search of users and
# groups makes a user whose own desktop follows its rights; the default record editor saves typed
# records, keeps a refused one and asks before its page closes.
# The guide's walk (docs/DESKTOP.md) goes from the dashboard through the designer, the default
# search and editor, a document class's file in the viewer and its properties to the example's
# installation, its board and the control panel, in the light and the dark style. The IDE's walk
# starts it with "-ide" on an app, sets a breakpoint from the keyboard, stops the console runner's
# debugged run there, adds and expands a watch, resumes and stops.
# It writes desktop-*.png into gallery/ beside the program, or docs/screenshots/ with QUORVANE_WRITE_GALLERY=1. Not under ThreadSanitizer, as the rest of the desktop.
# Every case runs the server and the desktop (and at times a second program) beside the test: it
# counts as two of ctest's processors, so that a run with no timings of earlier runs to spread the
# cases by (a clean clone's) does not start a whole program's worth of them at once.
find_package(Qt6 REQUIRED COMPONENTS Charts)
if(NOT QUORVANE_TSAN)
  quorvane_ui_test(quorvane.ui.walk.e2e LABELS "ui;e2e" SOURCES UIDesktopWalkE2ETests.cpp UIDashboardE2ETests.cpp
    UIPropertiesE2ETests.cpp UISearchE2ETests.cpp UIDashboardE2ESupport.h UIEditorE2ETests.cpp
    UIGuideWalkE2ETests.cpp UIIDEWalkE2ETests.cpp
    ${CMAKE_SOURCE_DIR}/desktop/shell/tests/CalvenorE2ESupport.h
    ${CMAKE_SOURCE_DIR}/runner/tests/AppsE2ESupport.h ${CMAKE_SOURCE_DIR}/server/tests/e2e/E2ESupport.h
    ${CMAKE_SOURCE_DIR}/desktop/controlpanel/tests/ControlPanelTestSupport.h
    LIBRARIES quorvane.shell CURL::libcurl Qt6::Charts
    quorvane.layer.controlpanel quorvane.layer.server.control
    PROPERTIES TIMEOUT 600 PROCESSORS 2)
  # The files-view step with the PDF viewer: a second program, run whole under Xvfb on the xcb
  # platform as the web viewers' tests are (Chromium is not instrumented: its sized deletes do not
  # match under AddressSanitizer and its leaks are its own).
  find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets)
  quorvane_ui_test(quorvane.ui.walk.pdf.e2e NO_DISCOVERY SOURCES UIDesktopWalkPdfE2ETests.cpp UIDesktopWalkE2ESupport.h
    ${CMAKE_SOURCE_DIR}/desktop/plugins/viewers/tests/ViewersWebSupport.h
    ${CMAKE_SOURCE_DIR}/desktop/shell/tests/CalvenorE2ESupport.h
    ${CMAKE_SOURCE_DIR}/runner/tests/AppsE2ESupport.h ${CMAKE_SOURCE_DIR}/server/tests/e2e/E2ESupport.h
    LIBRARIES quorvane.shell CURL::libcurl Qt6::WebEngineWidgets)
  add_test(NAME ui.DesktopWalkPdfE2ETest COMMAND xvfb-run -a $<TARGET_FILE:quorvane.ui.walk.pdf.e2e>)
  set_tests_properties(ui.DesktopWalkPdfE2ETest PROPERTIES LABELS "ui;e2e" TIMEOUT 300 PROCESSORS 2 ENVIRONMENT
    "QT_QPA_PLATFORM=xcb;QT_XCB_GL_INTEGRATION=;\
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:new_delete_type_mismatch=0;\
LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/desktop/plugins/viewers/tests/webengine.lsan.supp")
  # The files a file manager copies onto the clipboard of the walk's display; with "-text" the
  # clipboard's text read back there, as what a user's Ctrl+C in the program copied.
  add_executable(quorvane.clipboardfiles ClipboardFiles.cpp)
  target_link_libraries(quorvane.clipboardfiles PRIVATE Qt6::Gui)
  foreach(target quorvane.ui.walk.e2e quorvane.ui.walk.pdf.e2e)
    string(REGEX REPLACE "^quorvane\\.ui\\.(.*)\\.e2e$" "model-\\1" model ${target})
    target_compile_definitions(${target} PRIVATE QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
      QUORVANE_CALVENOR_PROGRAM="$<TARGET_FILE:quorvane.calvenor>"
      QUORVANE_INSTALL_PROGRAM="$<TARGET_FILE:quorvane.install>"
      QUORVANE_LAUNCHERTOKEN_PROGRAM="$<TARGET_FILE:quorvane.launchertoken>"
      QUORVANE_COMMAND_PROGRAM="$<TARGET_FILE:quorvane.command>"
      QUORVANE_STATE_WRITER="$<TARGET_FILE:quorvane.statewriter>"
      QUORVANE_CONFIG_READER="$<TARGET_FILE:quorvane.configreader>"
      QUORVANE_CLIPBOARD_FILES="$<TARGET_FILE:quorvane.clipboardfiles>"
      QUORVANE_CONTROL_PANEL="$<TARGET_FILE:quorvane.serverapp>"
      QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/${model}")
    add_dependencies(${target} quorvane.server quorvane.calvenor quorvane.install quorvane.launchertoken quorvane.command
      quorvane.charts quorvane.reports quorvane.clipboardfiles quorvane.serverapp)
    quorvane_server_data(${target} ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
  # The IDE's walk watches the display's activation requests as a window manager does.
  find_library(QUORVANE_XCB_LIBRARY xcb REQUIRED)
  target_link_libraries(quorvane.ui.walk.e2e PRIVATE ${QUORVANE_XCB_LIBRARY})
  # The guide's walk once more, in the light style, on a MariaDB system database (the server test
  # support's QUORVANE_E2E_MARIADB run: a MariaDB server of the test's own).
  target_compile_definitions(quorvane.ui.walk.e2e PRIVATE
    QUORVANE_MARIADB_SERVER_SCRIPT="${CMAKE_SOURCE_DIR}/scripts/mariadb-server")
  get_property(walk_environment GLOBAL PROPERTY QUORVANE_UI_TEST_ENV)
  add_test(NAME MariaDB.ui.GuideWalkE2ETest.Light
    COMMAND quorvane.ui.walk.e2e --gtest_filter=Styles/GuideWalkE2ETest.ANewUserWalksTheGuideFromTheDashboardToTheControlPanel/Light
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(MariaDB.ui.GuideWalkE2ETest.Light PROPERTIES LABELS "ui;e2e;db" TIMEOUT 600 PROCESSORS 2
    ENVIRONMENT "${walk_environment};QUORVANE_E2E_MARIADB=1")
  # The IDE's case debugs on the fixed port 9222: it alone takes the port's lock, after the discovery.
  set(walk_lock "${CMAKE_CURRENT_BINARY_DIR}/quorvane.ui.walk.e2e_lock.cmake")
  file(WRITE "${walk_lock}" "foreach(test IN LISTS quorvane.ui.walk.e2e_TESTS)\n"
    "  if(test MATCHES \"TheIDE\")\n"
    "    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK quorvane.port.9222)\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${walk_lock}")
  # The host views load their libraries from the program folder, the file view its viewers from
  # "viewers/" there: beside the test program.
  add_dependencies(quorvane.ui.walk.e2e quorvane.viewer.image)
  add_custom_command(TARGET quorvane.ui.walk.e2e POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quorvane.charts> $<TARGET_FILE:quorvane.reports>
      ${CMAKE_CURRENT_BINARY_DIR}/
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/viewers
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quorvane.viewer.image> ${CMAKE_CURRENT_BINARY_DIR}/viewers/
    VERBATIM)
  # The PDF viewer with its page folder, as the build puts them beside the desktop program.
  add_dependencies(quorvane.ui.walk.pdf.e2e quorvane.viewer.pdf quorvane.viewer.pdf.pdf.page)
  add_custom_command(TARGET quorvane.ui.walk.pdf.e2e POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/viewers
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quorvane.viewer.pdf> ${CMAKE_CURRENT_BINARY_DIR}/viewers/
    COMMAND ${CMAKE_COMMAND} -E copy_directory $<TARGET_FILE_DIR:quorvane.viewer.pdf>/quorvane.viewer.pdf
      ${CMAKE_CURRENT_BINARY_DIR}/viewers/quorvane.viewer.pdf
    VERBATIM)
endif()
# The page designer in the real program with "-ide -layout" on an app's page module (labels ui
# and e2e): the design page built from the module's layout block, a view moved with the keys, and
# the regenerated block in the module file after saving; two letters' files views linking a copied
# file. Not under ThreadSanitizer.
if(NOT QUORVANE_TSAN)
  quorvane_ui_test(quorvane.ui.layoutwalk.e2e LABELS "ui;e2e" SOURCES UILayoutWalkE2ETests.cpp UIFilesWalkE2ETests.cpp UIXvfbDesktopSupport.h
    ${CMAKE_SOURCE_DIR}/desktop/shell/tests/CalvenorE2ESupport.h
    ${CMAKE_SOURCE_DIR}/server/tests/e2e/E2ESupport.h LIBRARIES quorvane.shell CURL::libcurl
    PROPERTIES TIMEOUT 420 PROCESSORS 2)
  target_compile_definitions(quorvane.ui.layoutwalk.e2e PRIVATE QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
    QUORVANE_CALVENOR_PROGRAM="$<TARGET_FILE:quorvane.calvenor>"
    QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-layoutwalk")
  add_dependencies(quorvane.ui.layoutwalk.e2e quorvane.server quorvane.calvenor)
  quorvane_server_data(quorvane.ui.layoutwalk.e2e ${CMAKE_CURRENT_BINARY_DIR})
endif()
