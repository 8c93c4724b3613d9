/* Stopping a script from another thread: interrupts that run inside the script on the isolate's
 * thread, and terminations that end it and leave the engine usable. */
#include "jsbridge/tests/Harness.h"

#include <pthread.h>
#include <string.h>
#include <time.h>

static void pause_ms(long ms) {
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

/* What the other thread does after its delay: request an interrupt (whose callback may terminate),
 * or terminate at once. */
typedef struct TStopper {
    long delay_ms;
    int terminate_directly;
    int terminate_in_callback;
    pthread_t isolate_thread;
    int callbacks;
    int on_isolate_thread;
    pthread_t thread;
} TStopper;

static void on_interrupt(V8Isolate isolate, void* data) {
    TStopper* stopper = data;
    ++stopper->callbacks;
    stopper->on_isolate_thread = pthread_equal(pthread_self(), stopper->isolate_thread);
    if (stopper->terminate_in_callback) v8_isolate_terminate(isolate);
}

static void* stopper_run(void* data) {
    TStopper* stopper = data;
    pause_ms(stopper->delay_ms);
    if (stopper->terminate_directly)
        v8_isolate_terminate(fixture_isolate());
    else
        v8_isolate_request_interrupt(fixture_isolate(), on_interrupt, stopper);
    return NULL;
}

static void stopper_start(TStopper* stopper) {
    stopper->isolate_thread = pthread_self();
    pthread_create(&stopper->thread, NULL, stopper_run, stopper);
}

TEST_CASE(interrupt, endless_script_ends_and_the_engine_goes_on) {
    /* Terminated straight from the other thread, or from the interrupt's callback on the isolate's
     * own thread: the run ends with the termination's text, and the next script runs. */
    const struct {
        int directly;
        const char* source;
    } cases[] = {
        {1, "for (;;) {}"},
        {0, "for (;;) {}"},
        /* A termination cannot be caught, nor does a finally block hold it up. */
        {0, "globalThis.caughtIt = 0; try { for (;;) {} } catch (e) { caughtIt = 1; } finally { caughtIt = 2; }"},
    };
    V8Context context = fixture_context();
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        TStopper stopper;
        memset(&stopper, 0, sizeof stopper);
        stopper.delay_ms = 150;
        stopper.terminate_directly = cases[i].directly;
        stopper.terminate_in_callback = 1;
        stopper_start(&stopper);
        caught_reset();
        CHECK_INT(eval_into(context, cases[i].source, NULL), 0);
        pthread_join(stopper.thread, NULL);
        CHECK_STR(caught.error, "Script execution was terminated");
        CHECK_INT(caught.count, 1);
        if (!cases[i].directly) {
            CHECK_INT(stopper.callbacks, 1);
            CHECK(stopper.on_isolate_thread);
        }
        CHECK_INT(v8_isolate_is_terminating(fixture_isolate()), 0);
        CHECK_INT(eval_int(context, "typeof caughtIt === 'undefined' ? 6 * 7 : caughtIt + 40"),
                  i == 2 ? 40 : 42);
    }
    fixture_free_context(context);
}

TEST_CASE(interrupt, callback_without_termination_lets_the_script_finish) {
    V8Context context = fixture_context();
    TStopper stopper;
    memset(&stopper, 0, sizeof stopper);
    stopper.delay_ms = 100;
    stopper_start(&stopper);
    /* Busy for 600 ms: the callback runs inside it, and the script then ends as it would have. */
    CHECK_INT(eval_int(context, "const end = Date.now() + 600; let n = 0; while (Date.now() < end) ++n; n > 0 ? 7 : 0"),
              7);
    pthread_join(stopper.thread, NULL);
    CHECK_INT(stopper.callbacks, 1);
    CHECK(stopper.on_isolate_thread);
    fixture_free_context(context);
}

TEST_CASE(interrupt, timer_that_loops_ends_and_later_timers_run) {
    V8Context context = fixture_context();
    CHECK_INT(eval_int(context, "globalThis.loops = 0; globalThis.later = 0;\n"
                                "setTimeout(() => { ++loops; for (;;) {} }, 10);\n"
                                "setTimeout(() => { later = 1; }, 300); 1"),
              1);
    TStopper stopper;
    memset(&stopper, 0, sizeof stopper);
    stopper.delay_ms = 200;
    stopper.terminate_in_callback = 1;
    stopper_start(&stopper);
    /* The pump returns once the looping timer is ended; the run of that timer is over for good. */
    for (int i = 0; i < 300 && eval_int(context, "later") == 0; ++i) {
        v8_process_messages(fixture_isolate(), context, 10);
        pause_ms(5);
    }
    pthread_join(stopper.thread, NULL);
    CHECK_INT(stopper.callbacks, 1);
    CHECK_INT(eval_int(context, "later"), 1);
    CHECK_INT(eval_int(context, "loops"), 1);
    CHECK_INT(v8_isolate_is_terminating(fixture_isolate()), 0);
    /* A timer set after the stop runs too. */
    CHECK_INT(eval_int(context, "globalThis.next = 0; setTimeout(() => { next = 1; }, 20); 1"), 1);
    for (int i = 0; i < 300 && eval_int(context, "next") == 0; ++i) {
        v8_process_messages(fixture_isolate(), context, 10);
        pause_ms(5);
    }
    CHECK_INT(eval_int(context, "next"), 1);
    fixture_free_context(context);
}

TEST_CASE(interrupt, termination_cancelled_between_scripts_ends_none) {
    V8Context context = fixture_context();
    const char* busy = "(() => { let n = 0; for (let i = 0; i < 1e6; ++i) n += i; return 5; })()";
    v8_isolate_terminate(fixture_isolate());
    CHECK_INT(v8_isolate_is_terminating(fixture_isolate()), 1);
    v8_isolate_cancel_terminate(fixture_isolate());
    CHECK_INT(v8_isolate_is_terminating(fixture_isolate()), 0);
    CHECK_INT(eval_int(context, busy), 5);
    CHECK_INT(eval_int(context, busy), 5);
    /* Null handles are ignored. */
    v8_isolate_terminate(NULL);
    v8_isolate_cancel_terminate(NULL);
    v8_isolate_request_interrupt(NULL, on_interrupt, NULL);
    v8_isolate_request_interrupt(fixture_isolate(), NULL, NULL);
    CHECK_INT(v8_isolate_is_terminating(NULL), 0);
    CHECK_INT(eval_int(context, "8"), 8);
    fixture_free_context(context);
}
