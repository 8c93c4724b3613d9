/* Evaluation, compilation, error records and their delivery. */
#include "jsbridge/tests/Harness.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

TEST_CASE(eval, syntax_error_gives_one_record) {
    V8Context context = fixture_context();
    TCallContext call = sync_call(context);
    int32_t value = 3;
    V8Slot slot = {V8_INT32, &value, 0, NULL};
    CHECK_INT(v8_eval_script(&call, u16("broken.js"), u16("let a = 1;\nlet = = 2;\n"), &slot), 0);
    CHECK_INT(caught.count, 1);
    CHECK_INT(caught.context_count, 1);
    CHECK_INT(caught.kind, 2);
    CHECK_STR(caught.source_url, "broken.js");
    CHECK_INT(caught.line, 2);
    CHECK_STR(caught.source_line, "let = = 2;");
    CHECK(strstr(caught.error, "SyntaxError") != NULL);
    CHECK_STR(u8(call._error), caught.error);
    CHECK_INT(value, 3);
    v8_error_clear(call._error);

    caught_reset();
    call = sync_call(context);
    CHECK_INT(v8_compile(&call, u16("compiled.js"), u16("1 +\n+")), 0);
    CHECK_INT(caught.count, 1);
    CHECK_STR(caught.source_url, "compiled.js");
    v8_error_clear(call._error);
    call = sync_call(context);
    CHECK_INT(v8_compile(&call, u16("compiled.js"), u16("globalThis.notRun = 1")), 1);
    CHECK_STR(eval_string(context, "typeof notRun"), "undefined");
    fixture_free_context(context);
}

TEST_CASE(eval, thrown_errors_and_their_position) {
    V8Context context = fixture_context();
    TCallContext call = sync_call(context);
    V8Slot slot = {V8_UNDEFINED, NULL, 0, NULL};
    CHECK_INT(v8_eval_script(&call, u16("thrower.js"), u16("function f() {\r\n  throw new TypeError('no');\r\n}\r\nf();"), &slot), 0);
    CHECK_INT(caught.count, 1);
    CHECK_STR(caught.error, "Uncaught TypeError: no");
    CHECK_INT(caught.line, 2);
    CHECK_INT(caught.column, 2);
    CHECK_STR(caught.source_url, "thrower.js");
    v8_error_clear(call._error);
    fixture_free_context(context);
}

TEST_CASE(eval, promises_are_awaited_or_returned) {
    V8Context context = fixture_context();
    const char* timer = "new Promise((resolve) => setTimeout(() => resolve('late'), 50))";
    double started = now_ms();
    CHECK_STR(eval_string(context, timer), "late");
    CHECK(now_ms() - started >= 45);

    /* With a promise slot the promise comes back at once, still pending. */
    void* promise = NULL;
    V8Slot slot = {V8_PROMISE, &promise, 0, NULL};
    CHECK_INT(eval_into(context, "globalThis.settled = false;\n"
                                 "new Promise((resolve) => setTimeout(resolve, 50)).then(() => { settled = true; })",
                        &slot),
              1);
    CHECK(promise != NULL && slot._v8Data == promise);
    CHECK_STR(eval_string(context, "String(settled)"), "false");
    v8_value_clear_ex(fixture_isolate(), context, &slot);

    /* A rejection is reported from its reason, with a message the engine makes. */
    caught_reset();
    CHECK_INT(eval_into(context, "Promise.reject(new RangeError('refused'))", &(V8Slot){V8_INT32, NULL, 0, NULL}), 0);
    CHECK_INT(caught.count, 1);
    CHECK(strstr(caught.error, "refused") != NULL);
    fixture_free_context(context);
}

TEST_CASE(eval, handled_records_skip_the_context_callback) {
    V8Context context = fixture_context();
    caught.mark_handled = 1;
    CHECK_INT(eval_into(context, "throw new Error('one')", NULL), 0);
    CHECK_INT(caught.count, 1);
    CHECK_INT(caught.context_count, 0);

    caught_reset();
    TCallContext call = sync_call(context);
    call._on_error = NULL;
    CHECK_INT(v8_eval_script(&call, u16("x.js"), u16("throw new Error('two')"), NULL), 0);
    CHECK_INT(caught.context_count, 1);
    CHECK_STR(caught.error, "Uncaught Error: two");
    v8_error_clear(call._error);
    fixture_free_context(context);
}

TEST_CASE(eval, result_mismatch_is_reported_from_the_text) {
    V8Context context = fixture_context();
    int32_t value = 11;
    V8Slot slot = {V8_INT32, &value, 0, NULL};
    CHECK_INT(eval_into(context, "'text'", &slot), 0);
    CHECK_INT(caught.count, 1);
    CHECK_STR(caught.error, "Expected js type is Int32. Actual type is String");
    CHECK(!caught.has_source_url);
    CHECK(!caught.has_source_line);
    CHECK_INT(caught.line, -1);
    CHECK_INT(caught.column, -1);
    CHECK_INT(caught.frames, 0);
    CHECK_INT(value, 11);
    fixture_free_context(context);
}

typedef struct TAsync {
    int successes;
    int value;
} TAsync;

static void async_success(V8Value value, void* data) {
    TAsync* async = data;
    ++async->successes;
    int32_t number = -1;
    V8Slot slot = {V8_INT32, &number, 0, NULL};
    v8_error_clear(v8_value_get(fixture_isolate(), NULL, NULL, value, &slot));
    async->value = number;
}

TEST_CASE(eval, asynchronous_results_reach_the_success_callback) {
    V8Context context = fixture_context();
    TAsync async = {0, 0};
    TCallContext call = sync_call(context);
    call._async = 1;
    call._on_success = async_success;
    call._call_data = &async;
    CHECK_INT(v8_eval_script(&call, u16("a.js"), u16("new Promise((r) => setTimeout(() => r(31), 300))"), NULL), 1);
    CHECK_INT(async.successes, 0);
    for (int i = 0; i < 200 && async.successes == 0; ++i) {
        struct timespec pause = {0, 5000000};
        nanosleep(&pause, NULL);
        v8_process_messages(fixture_isolate(), context, 10);
    }
    CHECK_INT(async.successes, 1);
    CHECK_INT(async.value, 31);

    async.successes = 0;
    CHECK_INT(v8_eval_script(&call, u16("a.js"), u16("Promise.resolve(4)"), NULL), 1);
    CHECK_INT(async.successes, 1);
    CHECK_INT(async.value, 4);
    CHECK_INT(v8_eval_script(&call, u16("a.js"), u16("5"), NULL), 1);
    CHECK_INT(async.value, 5);

    /* An asynchronous rejection is reported and the call still succeeds. */
    caught_reset();
    async.successes = 0;
    CHECK_INT(v8_eval_script(&call, u16("a.js"), u16("Promise.reject(new Error('late no'))"), NULL), 1);
    CHECK_INT(async.successes, 0);
    CHECK_INT(caught.count, 1);
    CHECK(strstr(caught.error, "late no") != NULL);
    v8_error_clear(call._error);
    fixture_free_context(context);
}

/* The function names of an error record's frames, read while the record is delivered. */
static char named_frames[8][64];
static int named_frame_count;
static const Tv8StackFrameInfo* delivered_frames;

static void name_frames(ErrorData* error, void* data) {
    (void)data;
    named_frame_count = error->_call_stack_size < 8 ? error->_call_stack_size : 8;
    delivered_frames = error->_call_stack;
    for (int i = 0; i < named_frame_count; ++i) {
        const char16_t* name = v8_stack_info_function_name(&error->_call_stack[i]);
        snprintf(named_frames[i], sizeof named_frames[i], "%s", name ? u8(name) : "-");
    }
    error->_handled = 1;
}

TEST_CASE(eval, an_error_records_frames_name_their_functions_while_it_is_delivered) {
    V8Context context = fixture_context();
    TCallContext call = sync_call(context);
    call._on_error = name_frames;
    V8Slot slot = {V8_UNDEFINED, NULL, 0, NULL};
    CHECK_INT(v8_eval_script(&call, u16("named.js"),
                             u16("class Job {\n  run() { return inner(); }\n}\n"
                                 "function inner() { throw new Error('x'); }\nnew Job().run();"),
                             &slot),
              0);
    /* The script's frames first; the evaluator's own follow them. */
    CHECK(named_frame_count >= 3);
    CHECK_STR(named_frames[0], "inner");
    CHECK_STR(named_frames[1], "run");
    CHECK_STR(named_frames[2], "-");
    /* After the delivery the frames have gone, and so have their names. */
    CHECK(v8_stack_info_function_name(delivered_frames) == NULL);
    CHECK(v8_stack_info_function_name(NULL) == NULL);
    v8_error_clear(call._error);
    fixture_free_context(context);
}

TEST_CASE(eval, stack_information_without_script) {
    V8Isolate isolate = fixture_isolate();
    Tv8StackFrameInfo frames[3];
    CHECK_INT(v8_stack_info_get(isolate, 3, frames), 0);
    char16_t name[260];
    memset(name, 0x41, sizeof name);
    V8Context context = fixture_context();
    v8_function_script_name_or_source_url(isolate, context, name);
    for (int i = 0; i < 260; ++i) CHECK_INT(name[i], 0);
    memset(name, 0x41, sizeof name);
    v8_function_script_name_or_source_path(isolate, context, name);
    CHECK_INT(name[0], 0);
    CHECK_INT(name[259], 0);
    v8_function_script_name_or_source_path(isolate, context, NULL);
    fixture_free_context(context);
}

TEST_CASE(eval, error_records_are_cleared) {
    ErrorData error;
    memset(&error, 0, sizeof error);
    error._kind = 2;
    error._handled = 1;
    error._error = (char16_t*)malloc(4);
    error._source_url = (char16_t*)malloc(4);
    error._call_stack = (Tv8StackFrameInfo*)malloc(sizeof(Tv8StackFrameInfo));
    error._call_stack_size = 1;
    v8_error_data_clear(&error);
    CHECK(error._error == NULL && error._source_url == NULL && error._source_line == NULL && error._call_stack == NULL);
    CHECK_INT(error._line, -1);
    CHECK_INT(error._column, -1);
    CHECK_INT(error._call_stack_size, 0);
    CHECK_INT(error._kind, 2);
    CHECK_INT(error._handled, 1);
    v8_error_data_clear(NULL);
    v8_error_clear(NULL);
    v8_stack_info_clear(3, NULL);
}

TEST_CASE(eval, awaited_rejections_do_not_end_the_process) {
    V8Context context = fixture_context();
    CHECK_INT(eval_into(context, "new Promise((_, reject) => setTimeout(() => reject(new Error('later')), 5))", NULL), 0);
    CHECK_INT(caught.count, 1);
    CHECK(strstr(caught.error, "later") != NULL);
    CHECK_INT(eval_into(context, "import('./no-such-module.mjs')", NULL), 0);
    CHECK_INT(caught.count, 2);
    CHECK(strstr(caught.error, "no-such-module") != NULL);
    /* Pumping on lets the engine run its rejection checks; the process goes on. */
    for (int i = 0; i < 5; ++i) v8_process_messages(fixture_isolate(), context, 10);
    CHECK_INT(eval_int(context, "1 + 1"), 2);
    fixture_free_context(context);
}
