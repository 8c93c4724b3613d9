# The record form (layer 23): the control TAttributesMask, its view tree, binding and options.
quorvane_layer(ui.form RANK 23 FOLDER form USES ui.documents SOURCES
  UI.AttributesMask.h UI.AttributesMask.Types.h UI.AttributesMask.Options.h UI.AttributesMask.Field.h
  UI.AttributesMask.BaseView.h UI.AttributesMask.Containers.h UI.AttributesMask.ButtonView.h
  UI.AttributesMask.ImageView.h UI.AttributesMask.FieldView.h UI.AttributesMask.ValueViewInfo.h
  UI.AttributesMask.FormView.h UI.AttributesMask.Painter.h
  UI.AttributesMask.cpp UI.AttributesMask.Views.cpp UI.AttributesMask.Properties.cpp
  UI.AttributesMask.Binding.cpp UI.AttributesMask.Field.cpp UI.AttributesMask.Geometry.cpp
  UI.AttributesMask.Containers.cpp UI.AttributesMask.FormView.cpp UI.AttributesMask.Painter.cpp
  UI.AttributesMask.FieldView.cpp UI.AttributesMask.Values.cpp UI.AttributesMask.ValueViewInfo.cpp
  UI.AttributesMask.Focus.cpp UI.AttributesMask.Input.cpp UI.AttributesMask.Events.cpp
  UI.AttributesMask.Images.cpp UI.AttributesMask.Editor.cpp UI.AttributesMask.Lookup.cpp
  UI.AttributesMask.LayoutCode.cpp UI.AttributesMask.Designer.cpp
  UI.AttributesMask.DesignEdit.cpp UI.AttributesMask.DesignMove.cpp
  UI.AttributesMask.FieldChooser.cpp)
target_link_libraries(quorvane.layer.ui.form PUBLIC quorvane.layer.ui.documents)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  # The form binds to the program-level client, whose script side binds to libnode.
  target_compile_options(quorvane.layer.ui.form PRIVATE -fno-sanitize=vptr)
endif()
