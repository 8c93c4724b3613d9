# The standalone document widgets (label ui): the line diff, the code view, the rich text editor
# with its RTF fixtures in data/rtf/, and the notes views over the client model's recording session.
quorvane_ui_test(quorvane.ui.documents.tests LABELS ui SOURCES UIDiffTests.cpp UICodeViewTests.cpp
  UIRichTextEditorTests.cpp UIRemarksViewTests.cpp UIRemarksTestSupport.h ${CMAKE_SOURCE_DIR}/Client/tests/ClientSystemListsSession.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h)
# The notes views read the class definitions and the remark fields from the program folder.
quorvane_server_data(quorvane.ui.documents.tests ${CMAKE_CURRENT_BINARY_DIR})
# The notes view on the real server program with root and the clerk (labels ui and e2e; not under
# ThreadSanitizer, as the framework's).
if(NOT QUORVANE_TSAN)
  quorvane_ui_test(quorvane.ui.documents.e2e LABELS "ui;e2e" SOURCES UIRemarksViewE2ETests.cpp UIRemarksTestSupport.h
    ${CMAKE_SOURCE_DIR}/server/tests/e2e/E2ESupport.h ${CMAKE_SOURCE_DIR}/Client/tests/ClientModelE2ESupport.h
    LIBRARIES CURL::libcurl)
  target_compile_definitions(quorvane.ui.documents.e2e PRIVATE QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
    QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-documents")
  add_dependencies(quorvane.ui.documents.e2e quorvane.server)
  quorvane_server_data(quorvane.ui.documents.e2e ${CMAKE_CURRENT_BINARY_DIR})
endif()
