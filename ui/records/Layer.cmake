# The records layer (rank 24): the query editor and its dialog, over the UI framework.
quorvane_layer(ui.records RANK 24 FOLDER records SOURCES
  UI.QueryEditor.h UI.QueryEditor.cpp UI.QueryEditor.Rows.cpp UI.QueryEditor.Editors.cpp
  UI.QueryEditor.Interaction.cpp UI.QueryEditor.Painting.cpp UI.QueryEditorDlg.h UI.QueryEditorDlg.cpp)
target_link_libraries(quorvane.layer.ui.records PUBLIC quorvane.layer.ui.framework)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.layer.ui.records PRIVATE -fno-sanitize=vptr)
endif()
