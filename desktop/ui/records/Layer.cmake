# The records layer (rank 24): the query editor and its dialog, and the records view with its grid
# layer (delayed actions and table views, options and styles, row references, view structures and
# columns, levels and data views), over the UI framework.
quorvane_layer(ui.records RANK 24 FOLDER records USES ui.documents SOURCES
  UI.QueryEditor.h UI.QueryEditor.cpp UI.QueryEditor.Rows.cpp UI.QueryEditor.Editors.cpp
  UI.QueryEditor.Interaction.cpp UI.QueryEditor.Painting.cpp UI.QueryEditorDlg.h UI.QueryEditorDlg.cpp
  UI.RecordsView.h UI.RecordsView.cpp UI.RecordsView.Options.cpp UI.RecordsView.Structure.cpp
  UI.RecordsView.Levels.cpp UI.RecordsView.Grid.h UI.RecordsView.Grid.cpp UI.RecordsView.Records.h
  UI.RecordsView.Records.cpp UI.RecordsView.Model.cpp UI.RecordsView.Settings.cpp
  UI.RecordsView.Editing.cpp
  UI.RecordsView.Menu.cpp UI.RecordsView.Files.cpp UI.RecordsView.Buttons.cpp UI.RecordsView.Details.cpp)
target_link_libraries(quorvane.layer.ui.records PUBLIC quorvane.layer.ui.framework quorvane.layer.ui.documents)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.layer.ui.records PRIVATE -fno-sanitize=vptr)
endif()
