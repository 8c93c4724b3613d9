# The UI base library: its texts against golden copies in tests/golden, and every text evaluated
# on the real engine over doubles of the host classes (not under ThreadSanitizer: libnode is not
# instrumented).
add_executable(quorvane.shell.uibase.tests tests/UIBaseJSTests.cpp
  ${CMAKE_SOURCE_DIR}/Client/tests/v8TestSupport.h ${CMAKE_SOURCE_DIR}/Client/tests/ClientTestMain.cpp)
target_compile_definitions(quorvane.shell.uibase.tests PRIVATE
  QUORVANE_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/golden")
target_link_libraries(quorvane.shell.uibase.tests PRIVATE quorvane.shell GTest::gtest)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.shell.uibase.tests PRIVATE -fno-sanitize=vptr)
endif()
if(NOT QUORVANE_TSAN)
  add_test(NAME shell.uibase COMMAND quorvane.shell.uibase.tests)
  set_tests_properties(shell.uibase PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/jsbridge/tests/lsan.supp")
else()
  set_target_properties(quorvane.shell.uibase.tests PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()

# The shell's desktop tests run as the desktop UI's do (desktop/ui/tests' quorvane_ui_test): offscreen on
# two screens, a home of their own per test, the fixed font (label ui). Not under ThreadSanitizer,
# like the rest of the desktop.
find_package(Qt6 REQUIRED COMPONENTS Test)
if(NOT QUORVANE_TSAN)
  quorvane_ui_test(quorvane.shell.tests LABELS ui PREFIX "shell." SOURCES tests/ShellTests.cpp tests/ViewHostTests.cpp
    tests/ViewRelaysTests.cpp tests/MainWindowActionsTests.cpp tests/ShellTestSupport.h LIBRARIES quorvane.shell)
  # The image view, its addresses fetched from an HTTPS server of the test.
  target_sources(quorvane.shell.tests PRIVATE tests/ViewImageTests.cpp)
endif()

# The program under xvfb-run against the real server program (labels ui and e2e), each case on a
# server of its own; the desktop program lies in the run's program folder beside the server. A case
# counts as two of ctest's processors, as the real program's walks do (desktop/ui/tests/walk.cmake).
if(NOT QUORVANE_TSAN)
  quorvane_ui_test(quorvane.calvenor.e2e LABELS "ui;e2e" PREFIX "shell." SOURCES tests/CalvenorE2ETests.cpp
    ${CMAKE_SOURCE_DIR}/server/tests/e2e/E2ESupport.h LIBRARIES quorvane.shell CURL::libcurl PROPERTIES PROCESSORS 2)
  target_compile_definitions(quorvane.calvenor.e2e PRIVATE QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
    QUORVANE_CALVENOR_PROGRAM="$<TARGET_FILE:quorvane.calvenor>"
    QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-calvenor"
    QUORVANE_EDITOR_EXTENSION_DIR="${QUORVANE_EDITOR_EXTENSION_DIR}"
    QUORVANE_EDITOR_EXTENSION_HOST="${CMAKE_CURRENT_SOURCE_DIR}/tests/EditorExtensionHost.js")
  add_dependencies(quorvane.calvenor.e2e quorvane.server quorvane.calvenor)
  quorvane_server_data(quorvane.calvenor.e2e ${CMAKE_CURRENT_BINARY_DIR})
endif()

# The splash's download in this process against the real server program (labels ui and e2e).
if(TARGET quorvane.calvenor.e2e)
  target_sources(quorvane.calvenor.e2e PRIVATE tests/SplashE2ETests.cpp tests/CalvenorE2ESupport.h
    tests/MainWindowActionsE2ETests.cpp)
endif()

# The program driven by keys under xvfb-run: xdotool types, the X server's screen is read back; an
# app's records view sorted, filtered and walked by keys.
if(TARGET quorvane.calvenor.e2e)
  find_library(QUORVANE_XCB_LIBRARY xcb REQUIRED)
  target_sources(quorvane.calvenor.e2e PRIVATE tests/CalvenorWalkE2ETests.cpp tests/RecordsViewWalkE2ETests.cpp
    tests/RecordsViewE2ESupport.h)
  target_link_libraries(quorvane.calvenor.e2e PRIVATE ${QUORVANE_XCB_LIBRARY})
endif()

# The view host's relays, context menus, keys and page activation on the real engine (labels ui and
# e2e), over the fixtures the desktop's end-to-end tests share; the records view and the query
# editor as a script drives them over the server's records.
if(TARGET quorvane.calvenor.e2e)
  target_sources(quorvane.calvenor.e2e PRIVATE tests/CalvenorE2ESupport.h tests/ViewRelaysE2ETests.cpp
    tests/RecordsViewScriptE2ETests.cpp)
endif()

# The views' properties, calls, handlers and host views as the start app's scripts meet them on the
# real engine, and the program's title and window place under xvfb-run (labels ui and e2e).
if(TARGET quorvane.calvenor.e2e)
  target_sources(quorvane.calvenor.e2e PRIVATE tests/ViewHostScriptsE2ETests.cpp tests/CalvenorTitleE2ETests.cpp)
endif()

# The host-view libraries of the tests beside the test programs, from one source: one that records
# and raises events, one without the theme export, one without the event export, one that serves
# no view, one only under its name with ".Win64.so".
foreach(variant recorder notheme noevent unknown win64)
  if(NOT TARGET quorvane.shell.tests)
    break()
  endif()
  set(target quorvane.shell.hostview.${variant})
  add_library(${target} MODULE tests/hostviews/hostview.cpp tests/hostviews/HostViewTest.h)
  target_link_libraries(${target} PRIVATE quorvane.plugin.interface Qt6::Widgets)
  string(TOUPPER ${variant} upper)
  target_compile_definitions(${target} PRIVATE QUORVANE_HOSTVIEW_${upper})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME hostview.${variant}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
  endif()
  foreach(tests quorvane.shell.tests quorvane.calvenor.e2e)
    if(TARGET ${tests})
      add_dependencies(${tests} ${target})
    endif()
  endforeach()
endforeach()
if(TARGET quorvane.shell.tests)
  set_target_properties(quorvane.shell.hostview.win64 PROPERTIES SUFFIX ".Win64.so")
  target_sources(quorvane.shell.tests PRIVATE tests/HostViewTests.cpp tests/MarkdownViewTests.cpp
    tests/ViewCallTablesTests.cpp)
endif()

# The package window as a script's "PackageManagerView" (labels ui and e2e).
if(TARGET quorvane.calvenor.e2e)
  target_sources(quorvane.calvenor.e2e PRIVATE tests/PackageManagerViewE2ETests.cpp)
endif()

# The page designer over the natives of the start app's views (labels ui and e2e).
if(TARGET quorvane.calvenor.e2e)
  target_sources(quorvane.calvenor.e2e PRIVATE tests/PageDesignerE2ETests.cpp)
endif()

# The page designer's live page, palettes and property grid (labels ui and e2e).
if(TARGET quorvane.calvenor.e2e)
  target_sources(quorvane.calvenor.e2e PRIVATE tests/PageDesignerLiveE2ETests.cpp)
endif()

# The page designer's layout code writer, the script editor's design page, the clipboard and the
# external editor's hand-off (labels ui and e2e).
if(TARGET quorvane.calvenor.e2e)
  target_sources(quorvane.calvenor.e2e PRIVATE tests/PageDesignerWriterE2ETests.cpp)
endif()

# An app script's IDEView in the main window (labels ui and e2e).
if(TARGET quorvane.calvenor.e2e)
  target_sources(quorvane.calvenor.e2e PRIVATE tests/IDEViewE2ETests.cpp)
endif()
