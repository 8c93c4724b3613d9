# The records layer: the query editor on data classes made in memory over the client model's
# recording session, driven by keys and the mouse and painted against images drawn from its rules,
# and its dialog; the records view over record sets, attribute lists and value arrays made in
# memory, its options, references, structures, columns and delayed actions, levels, data views,
# grouping, sorting, summaries and filters, deleting the selection, editing cells in place, detail
# rows, its context menu and its cells as the grid paints them (label ui); the query editor's lookups and search, the records view of
# a class with a detail class, its row-state images of documents checked out by two users, its refresh, and files
# dropped and pasted into documents and signed, on a client of the real server program (labels ui
# and e2e; not under ThreadSanitizer, as the framework's).
quorvane_ui_test(quorvane.ui.records.tests LABELS ui SOURCES UIQueryEditorTests.cpp UIQueryEditorInteractionTests.cpp
  UIQueryEditorTestSupport.h UIRecordsViewTests.cpp UIRecordsViewStructureTests.cpp UIRecordsViewDataClassTests.cpp
  UIRecordsViewTestSupport.h UIRecordsViewLevelsTests.cpp UIRecordsViewEditingTests.cpp UIRecordsViewCellEditingTests.cpp UIRecordsViewMenuTests.cpp
  UIRecordsViewDetailsTests.cpp UIRecordsViewPaintTests.cpp ${CMAKE_SOURCE_DIR}/Client/tests/ClientUITestHosts.h ${CMAKE_SOURCE_DIR}/Client/tests/ClientRelationsTestSupport.h ${CMAKE_SOURCE_DIR}/Client/tests/ClientRecordingSession.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h)
quorvane_server_data(quorvane.ui.records.tests ${CMAKE_CURRENT_BINARY_DIR})
if(NOT QUORVANE_TSAN)
  quorvane_ui_test(quorvane.ui.records.e2e LABELS "ui;e2e" SOURCES UIQueryEditorE2ETests.cpp UIE2EClient.h UIScriptE2ESupport.h
    UIRecordsViewE2ETests.cpp ${CMAKE_SOURCE_DIR}/Client/tests/ClientModelE2ESupport.h
    UIRecordsViewStatesE2ETests.cpp ${CMAKE_SOURCE_DIR}/Client/tests/ClientE2ESupport.h
    UIRecordsViewFilesE2ETests.cpp UIDocumentsE2ESupport.h UILettersE2ESupport.h UIMessageAnswers.h UISigningE2ESupport.h
    ${CMAKE_SOURCE_DIR}/server/tests/e2e/E2ESupport.h LIBRARIES CURL::libcurl)
  target_compile_definitions(quorvane.ui.records.e2e PRIVATE QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
    QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-records")
  add_dependencies(quorvane.ui.records.e2e quorvane.server)
  quorvane_server_data(quorvane.ui.records.e2e ${CMAKE_CURRENT_BINARY_DIR})
endif()
