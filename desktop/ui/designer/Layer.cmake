# The class designer layer (rank 25): the designer's window, its field tree and its small helpers,
# over the records layer (whose records view feeds it the focused class).
quorvane_layer(ui.designer RANK 25 FOLDER designer USES ui.form ui.records SOURCES
  UI.ClassDesigner.h UI.ClassDesigner.cpp UI.ClassDesigner.Fields.cpp UI.ClassDesigner.Grid.cpp UI.ClassDesigner.Save.cpp
  UI.ClassDesigner.Utils.h UI.ClassDesigner.Utils.cpp
  UI.ClassDesigner.Lookup.cpp UI.ClassDesigner.ClassFieldsDlg.h UI.ClassDesigner.ClassFieldsDlg.cpp
  UI.ClassDesigner.LookupConditionDlg.h UI.ClassDesigner.LookupConditionDlg.cpp
  UI.ClassDesigner.StaticLookupEditor.h UI.ClassDesigner.StaticLookupEditor.cpp
  UI.ClassDesigner.General.cpp UI.ClassDesigner.Dependences.cpp UI.ClassDesigner.Storages.cpp
  UI.ClassDesigner.Indices.cpp UI.ClassDesigner.Translations.cpp UI.ClassDesigner.Attach.cpp
  UI.LayoutDesigner.h UI.LayoutDesigner.cpp UI.LayoutDesigner.Code.cpp UI.LayoutDesigner.Properties.cpp
  UI.ClassDesigner.Layout.cpp
  UI.ClassDesigner.Script.cpp UI.ClassDesigner.Security.cpp UI.ClassDesigner.Frames.cpp
  UI.ClassDesigner.SQL.h UI.ClassDesigner.SQL.cpp UI.ClassDesigner.DDL.h UI.ClassDesigner.DDL.cpp
  UI.ClassDesigner.Find.h UI.ClassDesigner.Find.cpp
  UI.ClassDesigner.Transfer.cpp UI.ClassDesigner.BuildFromSchema.cpp
  UI.ClassDesigner.Export.cpp)
target_link_libraries(quorvane.layer.ui.designer PUBLIC quorvane.layer.ui.records)
# The layout designer hosts the record form and reaches script objects' members.
target_link_libraries(quorvane.layer.ui.designer PUBLIC quorvane.layer.ui.form quorvane.client.v8)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  target_compile_options(quorvane.layer.ui.designer PRIVATE -fno-sanitize=vptr)
endif()
