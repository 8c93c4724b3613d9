/* The message pump, through its trace: 'C' microtask checkpoint, 'D' drain of the platform's
 * tasks, 'P' pass of the loop. */
#include "jsbridge/tests/Harness.h"

#include <string.h>
#include <time.h>

static const char* pump_trace(V8Context context, int cycles) {
    static char trace[256];
    v8_test_pump_trace(1, NULL, 0);
    v8_process_messages(fixture_isolate(), context, cycles);
    v8_test_pump_trace(0, trace, sizeof trace);
    return trace;
}

TEST_CASE(pump, idle_and_bounded_cycles) {
    V8Context context = fixture_context();
    CHECK_STR(pump_trace(context, 10), "CDC");
    /* A far timer keeps the loop alive: every cycle makes two passes. */
    CHECK_INT(eval_int(context, "globalThis.far = setTimeout(() => {}, 60000); 1"), 1);
    CHECK_STR(pump_trace(context, 0), "CDPDPC");
    CHECK_STR(pump_trace(context, 1), "CDPDPC");
    CHECK_STR(pump_trace(context, 3), "CDPDPPDPPDPC");
    CHECK_INT(eval_int(context, "clearTimeout(far); 1"), 1);
    CHECK_STR(pump_trace(context, 10), "CDC");
    fixture_free_context(context);
}

TEST_CASE(pump, early_return_skips_the_last_checkpoint) {
    V8Context context = fixture_context();
    /* One immediate a pass: the fourth one ends the work in the second cycle's second pass. */
    CHECK_INT(eval_int(context, "globalThis.runs = 0;\n"
                                "setImmediate(function next() { if (++runs < 4) setImmediate(next); }); 1"),
              1);
    const char* trace = pump_trace(context, 10);
    CHECK_STR(trace, "CDPDPPDP");
    CHECK_INT(eval_int(context, "runs"), 4);
    fixture_free_context(context);
}

typedef struct TNested {
    V8Context context;
    char trace[256];
    int wait_result;
    char wait_error[1024];
    int ready_result;
    int called;
} TNested;

static void nested_success(V8Value value, void* data) {
    (void)value;
    TNested* nested = data;
    nested->called = 1;
    v8_test_pump_trace(1, NULL, 0);
    v8_process_messages(fixture_isolate(), nested->context, 10);
    v8_test_pump_trace(0, nested->trace, sizeof nested->trace);
    caught_reset();
    nested->wait_result = eval_into(nested->context, "new Promise((r) => setTimeout(r, 10))", NULL);
    snprintf(nested->wait_error, sizeof nested->wait_error, "%s", caught.error);
    int32_t ready = 0;
    V8Slot slot = {V8_INT32, &ready, 0, NULL};
    nested->ready_result = eval_into(nested->context, "Promise.resolve(9)", &slot) ? ready : -1;
}

TEST_CASE(pump, inside_a_loop_callback) {
    V8Context context = fixture_context();
    TNested nested;
    memset(&nested, 0, sizeof nested);
    nested.context = context;
    TCallContext call = sync_call(context);
    call._async = 1;
    call._on_success = nested_success;
    call._call_data = &nested;
    CHECK_INT(v8_eval_script(&call, u16("n.js"), u16("new Promise((r) => setTimeout(r, 5))"), NULL), 1);
    for (int i = 0; i < 2000 && !nested.called; ++i) {
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, NULL);
        v8_process_messages(fixture_isolate(), context, 10);
    }
    CHECK(nested.called);
    CHECK(strchr(nested.trace, 'P') == NULL);
    CHECK_STR(nested.trace, "CDC");
    CHECK_INT(nested.wait_result, 0);
    CHECK_STR(nested.wait_error, "Cannot wait for a promise inside an event-loop callback");
    /* A promise that is settled already needs no wait. */
    CHECK_INT(nested.ready_result, 9);
    v8_error_clear(call._error);
    /* Outside the callback the same wait works again. */
    CHECK_INT(eval_into(context, "new Promise((r) => setTimeout(r, 10))", NULL), 1);
    fixture_free_context(context);
}
