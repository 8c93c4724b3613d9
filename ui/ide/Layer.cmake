# The IDE (layer 27): the breakpoint list and the script editor's contract, and the script editor
# with its lexer and its go-to-line dialog, over the document widgets, the record form and the
# records view; the WebSocket client of the debugger session.
quorvane_layer(ui.ide RANK 27 FOLDER ide SOURCES
  UI.js.ide.breakpoints.h UI.js.ide.breakpoints.cpp
  UI.js.ide.editor.h UI.js.ide.editor.cpp UI.js.ide.editor.Lexer.cpp
  UI.js.v8.web.client.h UI.js.v8.web.client.cpp)
target_link_libraries(quorvane.layer.ui.ide PUBLIC quorvane.layer.ui.records quorvane.layer.ui.form)
# The debugger's WebSocket client.
target_link_libraries(quorvane.layer.ui.ide PUBLIC quorvane.client.v8)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  # As the layers below: the editor binds to the program-level client.
  target_compile_options(quorvane.layer.ui.ide PRIVATE -fno-sanitize=vptr)
endif()
