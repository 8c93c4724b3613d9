# The query classes of the script API over the recording session.
quorvane_script_test(queries unit tests/ScriptQueriesTests.cpp)
