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
# The IDE window with its debugger session, paused state, breakpoints and watches, and the
# debugger's records and messages.
target_sources(quorvane.layer.ui.ide PRIVATE
  ide/UI.js.ide.debugger.h ide/UI.js.ide.debugger.cpp
  ide/UI.js.ide.window.h ide/UI.js.ide.window.cpp ide/UI.js.ide.window.Session.cpp
  ide/UI.js.ide.window.Pause.cpp ide/UI.js.ide.window.Breakpoints.cpp ide/UI.js.ide.window.Watches.cpp)
quorvane_layer_files(ui.ide.window RANK 27 FOLDER ide SOURCES
  UI.js.ide.debugger.h UI.js.ide.debugger.cpp
  UI.js.ide.window.h UI.js.ide.window.cpp UI.js.ide.window.Session.cpp
  UI.js.ide.window.Pause.cpp UI.js.ide.window.Breakpoints.cpp UI.js.ide.window.Watches.cpp)
