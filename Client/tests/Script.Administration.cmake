# The administration classes of the script API over the recording session.
quorvane_script_test(administration unit tests/ScriptAdministrationTests.cpp)
