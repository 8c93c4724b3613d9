# The AI class of the script API over the recording session.
quorvane_script_test(ai unit tests/ScriptAITests.cpp)
