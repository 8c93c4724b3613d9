# The standalone document widgets (label ui): the line diff, the code view, the rich text editor
# with its RTF fixtures in data/rtf/, and the notes views over the client model's recording session.
quorvane_ui_test(quorvane.ui.documents.tests LABELS ui SOURCES UIDiffTests.cpp UICodeViewTests.cpp
  UIRichTextEditorTests.cpp UIRemarksViewTests.cpp UIRemarksTestSupport.h ${CMAKE_SOURCE_DIR}/Client/tests/ClientSystemListsSession.h
  ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h)
# The notes views read the class definitions and the remark fields from the program folder.
quorvane_server_data(quorvane.ui.documents.tests ${CMAKE_CURRENT_BINARY_DIR})
# The notes view on the real server program with root and the clerk, the file view with the
# tests' recording viewers and the files view over letters with files and versions (labels ui and
# e2e; not under ThreadSanitizer, as the framework's).
if(NOT QUORVANE_TSAN)
  quorvane_ui_test(quorvane.ui.documents.e2e LABELS "ui;e2e" SOURCES UIRemarksViewE2ETests.cpp UIRemarksTestSupport.h
    UIFileViewE2ETests.cpp UIFilesViewE2ETests.cpp UIDocumentsE2ESupport.h UILettersE2ESupport.h UIMessageAnswers.h UISigningE2ESupport.h
    ${CMAKE_SOURCE_DIR}/server/tests/e2e/E2ESupport.h ${CMAKE_SOURCE_DIR}/Client/tests/ClientModelE2ESupport.h
    LIBRARIES CURL::libcurl)
  target_compile_definitions(quorvane.ui.documents.e2e PRIVATE QUORVANE_SERVER_PROGRAM="$<TARGET_FILE:quorvane.server>"
    QUORVANE_E2E_MODEL_DIR="${CMAKE_CURRENT_BINARY_DIR}/model-documents")
  add_dependencies(quorvane.ui.documents.e2e quorvane.server)
  quorvane_server_data(quorvane.ui.documents.e2e ${CMAKE_CURRENT_BINARY_DIR})
  # The viewer library of the tests, on the plug-in header, under three names in "viewers" beside
  # the tests, where the viewer records' LIB names them.
  foreach(name recording1 recording2 recording3)
    add_library(quorvane.ui.documents.viewer.${name} MODULE viewers/recordingviewer.cpp)
    target_link_libraries(quorvane.ui.documents.viewer.${name} PRIVATE quorvane.plugin.interface Qt6::Widgets)
    set_target_properties(quorvane.ui.documents.viewer.${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/viewers)
    if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
      target_compile_options(quorvane.ui.documents.viewer.${name} PRIVATE -fno-sanitize=vptr)
    endif()
    add_dependencies(quorvane.ui.documents.e2e quorvane.ui.documents.viewer.${name})
  endforeach()
endif()
