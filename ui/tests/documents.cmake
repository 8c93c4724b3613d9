# The standalone document widgets (label ui): the line diff, the code view, the rich text editor
# with its RTF fixtures in data/rtf/, and the notes views over the client model's recording session.
quorvane_ui_test(quorvane.ui.documents.tests LABELS ui SOURCES UIDiffTests.cpp UICodeViewTests.cpp
  UIRichTextEditorTests.cpp)
