/* The installed engine as scripts meet it: fetch, ECMAScript modules over CommonJS, assert. */
#include "jsbridge/tests/Harness.h"

#include <stdio.h>
#include <string.h>

/* Runs promise-returning scripts in a fresh context and checks the settled value that comes back
   as text or a number. The module and assert cases first write their sources to a temporary
   folder. They evaluate a script under a path in that folder when the engine has to find a
   neighbouring module or the script's own source. Each case frees its context at the end. */
TEST_CASE(node, fetch_from_loopback) {
    V8Context context = fixture_context();
    const unsigned port = test_free_loopback_port();
    char script[2048];
    /* The port goes in twice, once for the listener and once for the request. The script awaits
       the listen callback before it fetches, or the request could arrive before anything accepts
       it. The finally block closes the server even if the fetch throws, since a listening server
       keeps the event loop alive. */
    snprintf(script, sizeof script,
             "(async () => {\n"
             "  const http = await import('node:http');\n"
             "  const server = http.createServer((request, response) => response.end('pong ' + request.url));\n"
             "  await new Promise((resolve) => server.listen(%u, '127.0.0.1', resolve));\n"
             "  try {\n"
             "    const response = await fetch('http://127.0.0.1:%u/ping');\n"
             "    return response.status + ' ' + await response.text();\n"
             "  } finally { server.close(); }\n"
             "})()",
             port, port);
    CHECK_STR(eval_string(context, script), "200 pong /ping");
    fixture_free_context(context);
}

TEST_CASE(node, module_import_of_commonjs) {
    const char* folder = temp_folder("modules");
    char path[1200], script[2048];
    /* One path buffer serves each file in turn, so a file is written before the buffer is
       formatted again. The default import gives the whole exports object and the named import its
       function, so the value is next(41) = 42. */
    snprintf(path, sizeof path, "%s/counter.cjs", folder);
    write_file(path, "exports.start = 41;\nexports.next = function (n) { return n + 1; };\n");
    snprintf(path, sizeof path, "%s/main.mjs", folder);
    write_file(path, "import counter from './counter.cjs';\nimport { next } from './counter.cjs';\n"
                     "export const value = next(counter.start);\n");
    V8Context context = fixture_context();
    snprintf(script, sizeof script, "import('%s/main.mjs').then((m) => m.value)", folder);
    CHECK_INT(eval_int(context, script), 42);
    /* A relative specifier is resolved against the script's own name. */
    snprintf(path, sizeof path, "%s/script.js", folder);
    char16_t* text = NULL;
    V8Slot slot = {V8_STRING, &text, 0, NULL};
    TCallContext call = sync_call(context);
    /* The script is evaluated under a path in the folder, though no file of that name is written.
       String() makes the number 42 fit the string slot. */
    CHECK_INT(v8_eval_script(&call, u16(path), u16("import('./main.mjs').then((m) => String(m.value))"), &slot), 1);
    CHECK_STR(u8(text), "42");
    v8_value_clear_ex(fixture_isolate(), context, &slot);
    v8_error_clear(call._error);
    fixture_free_context(context);
}

TEST_CASE(node, assert_explains_the_failed_expression) {
    const char* folder = temp_folder("assert");
    char path[1200];
    snprintf(path, sizeof path, "%s/check.js", folder);
    /* The message quotes the source, which the engine reads back from the script's file. */
    const char* source = "import('node:assert').then(({ default: assert }) => {\n"
                         "  try { assert.ok(1 === 2); } catch (e) { return e.message; }\n"
                         "})";
    /* The same text is written and evaluated, so the position of the failed call is the same in
       both and the quoted expression matches. */
    write_file(path, source);
    V8Context context = fixture_context();
    char16_t* text = NULL;
    V8Slot slot = {V8_STRING, &text, 0, NULL};
    TCallContext call = sync_call(context);
    CHECK_INT(v8_eval_script(&call, u16(path), u16(source), &slot), 1);
    CHECK_STR(u8(text), "The expression evaluated to a falsy value:\n\n  assert.ok(1 === 2)\n");
    /* The text is compared before this call, because clearing the slot gives up what the read left
       in it. */
    v8_value_clear_ex(fixture_isolate(), context, &slot);
    v8_error_clear(call._error);
    fixture_free_context(context);
}

