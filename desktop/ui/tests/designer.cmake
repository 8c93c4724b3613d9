# The class designer layer: its helpers, window, tabs, enabled states and field tree over data
# classes made in memory on the client model's recording session, the questions answered through
# the real message dialogs (label ui).
quorvane_ui_test(quorvane.ui.designer.tests LABELS ui SOURCES UIClassDesignerTests.cpp UIClassDesignerTestSupport.h
  ${CMAKE_SOURCE_DIR}/Client/tests/ClientRelationsTestSupport.h ${CMAKE_SOURCE_DIR}/Client/tests/ClientRecordingSession.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h)
quorvane_server_data(quorvane.ui.designer.tests ${CMAKE_CURRENT_BINARY_DIR})
# Its edit mode on the classes of the real server program, two clients and the session's script
# engine (labels ui and e2e).
if(TARGET quorvane.ui.e2e)
  target_sources(quorvane.ui.e2e PRIVATE UIClassDesignerE2ETests.cpp UIClassDesignerTestSupport.h)
endif()
# The lookup rows, the list-field, condition and fixed-lookups dialogs and the default values (label ui).
quorvane_ui_test(quorvane.ui.designer.lookup.tests LABELS ui SOURCES UIClassDesignerLookupTests.cpp
  UIClassDesignerTestSupport.h ${CMAKE_SOURCE_DIR}/Client/tests/ClientRelationsTestSupport.h
  ${CMAKE_SOURCE_DIR}/Client/tests/ClientRecordingSession.h ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h)
quorvane_server_data(quorvane.ui.designer.lookup.tests ${CMAKE_CURRENT_BINARY_DIR})
# The "Class" tab: key filters, shut combo boxes, the base class, Has Files and the options.
target_sources(quorvane.ui.designer.tests PRIVATE UIClassDesignerGeneralTests.cpp)
# The layout designer: its code processing, pages, tools, palettes and element names over a client
# of the recording session with the real engine (label ui; not under ThreadSanitizer, the client's
# script side binds to libnode).
if(NOT QUORVANE_TSAN)
  quorvane_ui_test(quorvane.ui.layout.designer.tests LABELS ui SOURCES UILayoutDesignerTests.cpp
    UIAttributesMaskRecordFixture.h UIAttributesMaskTestSupport.h
    ${CMAKE_SOURCE_DIR}/Client/tests/ScriptEngineTestSupport.h ${CMAKE_SOURCE_DIR}/Client/tests/WrappersTestSupport.h
    ${CMAKE_SOURCE_DIR}/Client/tests/ClientRelationsTestSupport.h ${CMAKE_SOURCE_DIR}/Client/tests/ClientAppsTestSession.h
    ${CMAKE_SOURCE_DIR}/Client/tests/ClientRecordingSession.h ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h
    ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h)
  quorvane_server_data(quorvane.ui.layout.designer.tests ${CMAKE_CURRENT_BINARY_DIR})
endif()
# The Script, security, SQL and DDL tabs and the find, over classes in memory (label ui).
target_sources(quorvane.ui.designer.tests PRIVATE UIClassDesignerTabsTests.cpp)
# The Fields tab menus: clipboard, moves, field files and the column questions (label ui).
target_sources(quorvane.ui.designer.tests PRIVATE UIClassDesignerTransferTests.cpp)
# The SQL and DDL tabs on the real server program (labels ui and e2e).
if(TARGET quorvane.ui.e2e)
  target_sources(quorvane.ui.e2e PRIVATE UIClassDesignerTabsE2ETests.cpp UIClassDesignerE2ESupport.h)
endif()
# The Storages, DDL and SQL tabs with a second working storage on a MariaDB server that the suite
# starts on loopback (labels ui and e2e).
if(TARGET quorvane.ui.e2e)
  target_sources(quorvane.ui.e2e PRIVATE UIClassDesignerMariaDBE2ETests.cpp)
  target_compile_definitions(quorvane.ui.e2e PRIVATE
    QUORVANE_MARIADB_SERVER_SCRIPT="${CMAKE_SOURCE_DIR}/scripts/mariadb-server")
endif()
# "Field Drop" and "Field Rebuild" against the storage's table (labels ui and e2e).
if(TARGET quorvane.ui.e2e)
  target_sources(quorvane.ui.e2e PRIVATE UIClassDesignerTransferE2ETests.cpp)
endif()
# The toolbar's import of package files, hostile archives included; libzip marks an entry as a
# symbolic link, which the ZIP file class never writes (label ui).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
target_sources(quorvane.ui.designer.tests PRIVATE UIClassDesignerImportTests.cpp)
target_link_libraries(quorvane.ui.designer.tests PRIVATE PkgConfig::LIBZIP)
