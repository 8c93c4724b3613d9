# The standalone document widgets (label ui): the line diff, the code view, the rich text editor
# with its RTF fixtures in data/rtf/, and the notes views over the client model's recording session.
quorvane_ui_test(quorvane.ui.documents.tests LABELS ui SOURCES UIDiffTests.cpp UICodeViewTests.cpp
  UIRichTextEditorTests.cpp UIRemarksViewTests.cpp ${CMAKE_SOURCE_DIR}/Client/tests/ClientSystemListsSession.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h)
# The notes views read the class definitions and the remark fields from the program folder.
quorvane_server_data(quorvane.ui.documents.tests ${CMAKE_CURRENT_BINARY_DIR})
