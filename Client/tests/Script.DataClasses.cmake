# The data-class and field classes of the script API over the recording session.
quorvane_script_test(dataclasses unit tests/ScriptDataClassesTests.cpp)
