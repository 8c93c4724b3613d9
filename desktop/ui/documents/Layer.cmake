# The document widgets (layer 22): the line diff, the code view, the rich text editor and its
# dialog, the notes views, the file viewer host and the files view.
find_package(ZLIB REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS PrintSupport)
quorvane_layer(ui.documents RANK 22 FOLDER documents USES ui.framework ui.plugin.interface SOURCES
  UI.Diff.h UI.Diff.cpp
  UI.CodeView.h UI.CodeView.cpp
  UI.RichTextEditor.h UI.RichTextEditor.cpp UI.RichTextEditor.Rtf.cpp
  UI.RichTextEditorDlg.h UI.RichTextEditorDlg.cpp
  UI.RemarkView.h UI.RemarkView.cpp
  UI.RemarkViewDlg.h UI.RemarkViewDlg.cpp
  UI.RemarksView.h UI.RemarksView.cpp
  UI.FileView.h UI.FileView.cpp
  UI.FileViewerSchemes.h UI.FileViewerSchemes.cpp
  UI.FilesView.h UI.FilesView.cpp UI.FilesView.Commands.cpp UI.FilesView.Sign.cpp
  UI.DocumentChange.h UI.DocumentChange.cpp)
target_link_libraries(quorvane.layer.ui.documents PUBLIC quorvane.layer.ui.framework quorvane.plugin.interface Qt6::PrintSupport PRIVATE ZLIB::ZLIB)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  # As the framework: the notes views bind to the program-level client.
  target_compile_options(quorvane.layer.ui.documents PRIVATE -fno-sanitize=vptr)
endif()
