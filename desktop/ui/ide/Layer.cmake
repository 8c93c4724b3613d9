# The IDE (layer 27): the breakpoint list and the script editor's contract, and the script editor
# with its lexer and its go-to-line dialog, over the document widgets, the record form and the
# records view; the WebSocket client of the debugger session.
set(ide_editor
  UI.js.ide.breakpoints.h UI.js.ide.breakpoints.cpp
  UI.js.ide.editor.h UI.js.ide.editor.cpp UI.js.ide.editor.Lexer.cpp UI.js.ide.editor.Design.cpp
  UI.js.v8.web.client.h UI.js.v8.web.client.cpp)
# The page designer: the design surface, the registry of designed controls with their filters, the
# message hook and keys, selection, moving and sizing with the drag handles, and the code registries.
set(ide_designer UI.js.ide.designer.h UI.js.ide.designer.cpp UI.js.ide.designer.Moving.cpp
  UI.js.ide.designer.Selection.cpp UI.js.ide.designer.handles.h UI.js.ide.designer.handles.cpp
  UI.js.ide.designer.registries.h UI.js.ide.designer.registries.cpp)
# The page designer's live page, palettes and property grid.
set(ide_designer_page UI.js.ide.designer.page.h UI.js.ide.designer.page.cpp UI.js.ide.designer.Init.cpp
  UI.js.ide.designer.Palette.cpp UI.js.ide.designer.Grid.cpp)
# The page designer's layout code writer, clipboard and external editor hand-off.
set(ide_designer_writer UI.js.ide.designer.writer.h UI.js.ide.designer.writer.cpp UI.js.ide.designer.Clipboard.cpp
  UI.js.ide.designer.External.cpp)
# The IDE window with its debugger session, paused state, breakpoints and watches, and the
# debugger's records and messages.
set(ide_window
  UI.js.ide.debugger.h UI.js.ide.debugger.cpp
  UI.js.ide.window.h UI.js.ide.window.cpp UI.js.ide.window.Session.cpp
  UI.js.ide.window.Pause.cpp UI.js.ide.window.Breakpoints.cpp UI.js.ide.window.Watches.cpp
  UI.js.ide.activation.h UI.js.ide.activation.cpp)
quorvane_layer(ui.ide RANK 27 FOLDER ide USES ui.packages SOURCES
  ${ide_editor} ${ide_designer} ${ide_designer_page} ${ide_designer_writer} ${ide_window})
target_link_libraries(quorvane.layer.ui.ide PUBLIC quorvane.layer.ui.records quorvane.layer.ui.form)
# The debugger's WebSocket client.
target_link_libraries(quorvane.layer.ui.ide PUBLIC quorvane.client.v8)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  # As the layers below: the editor binds to the program-level client.
  target_compile_options(quorvane.layer.ui.ide PRIVATE -fno-sanitize=vptr)
endif()
# The foreground handed back on X11 goes over the X connection Qt has.
find_library(QUORVANE_XCB_LIBRARY xcb REQUIRED)
target_link_libraries(quorvane.layer.ui.ide PRIVATE ${QUORVANE_XCB_LIBRARY})
