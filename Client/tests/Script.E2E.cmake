# The script API's main road through the real server program (label e2e).
quorvane_script_test(queries.e2e e2e tests/ScriptE2ETests.cpp tests/ClientE2ESupport.h)
