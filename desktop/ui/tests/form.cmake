# The record form (label ui): the view tree, binding, options and the field descriptor over a
# client of the recording session with the real engine and bootstrap, and a records view cell
# written through a script setter and the records view's lookup buttons and actions on the same
# client. Not under ThreadSanitizer: the client's script side binds to libnode.
if(NOT QUORVANE_TSAN)
  quorvane_ui_test(quorvane.ui.form.tests LABELS ui SOURCES UIAttributesMaskTests.cpp UIAttributesMaskRecordFixture.h
    UIAttributesMaskLookupTests.cpp UIRecordsViewSetterTests.cpp UIRecordsViewLookupTests.cpp
    ${CMAKE_SOURCE_DIR}/Client/tests/ScriptEngineTestSupport.h ${CMAKE_SOURCE_DIR}/Client/tests/WrappersTestSupport.h
    ${CMAKE_SOURCE_DIR}/Client/tests/ClientRelationsTestSupport.h ${CMAKE_SOURCE_DIR}/Client/tests/ClientAppsTestSession.h
    ${CMAKE_SOURCE_DIR}/Client/tests/ClientRecordingSession.h ${CMAKE_SOURCE_DIR}/Common/tests/TestSession.h
    ${CMAKE_SOURCE_DIR}/Common/tests/TestDataClasses.h)
  # The app class reads its definition file from the program folder.
  quorvane_server_data(quorvane.ui.form.tests ${CMAKE_CURRENT_BINARY_DIR})
endif()
# The record form's layout, hit tests and painting over forms of plain attributes (label ui).
if(TARGET quorvane.ui.form.tests)
  target_sources(quorvane.ui.form.tests PRIVATE UIAttributesMaskLayoutTests.cpp UIAttributesMaskPaintTests.cpp
    UIAttributesMaskFieldRowsTests.cpp UIAttributesMaskInteractionTests.cpp UIAttributesMaskEditorTests.cpp
    UIAttributesMaskLayoutCodeTests.cpp UIAttributesMaskDesignerTests.cpp
    UIAttributesMaskTestSupport.h)
endif()
# A record of the real server program handed over by a records view, and the lookup commands on
# the server's records (labels ui and e2e).
if(TARGET quorvane.ui.e2e)
  target_sources(quorvane.ui.e2e PRIVATE UIAttributesMaskE2ETests.cpp UIAttributesMaskLookupE2ETests.cpp)
endif()
