/* A small C harness over the bridge's exports: cases grouped by name, checks that report and go
 * on, a fixture engine (one per process), script helpers and captured error records. */
#ifndef QUORVANE_JSBRIDGE_HARNESS_H
#define QUORVANE_JSBRIDGE_HARNESS_H

#include "jsbridge/v8dll.h"

#include <stddef.h>
#include <stdio.h>

typedef void (*TestCase)(void);

typedef struct TTestCase {
    const char* group;
    const char* name;
    TestCase run;
} TTestCase;

void harness_register(const char* group, const char* name, TestCase run);

#define TEST_CASE(group, name)                                                                   \
    static void group##_##name(void);                                                            \
    __attribute__((constructor)) static void register_##group##_##name(void) {                 \
        harness_register(#group, #name, group##_##name);                                         \
    }                                                                                            \
    static void group##_##name(void)

extern int harness_failures;
void harness_fail(const char* file, int line, const char* text);

#define CHECK(condition)                                                                         \
    do {                                                                                         \
        if (!(condition)) harness_fail(__FILE__, __LINE__, #condition);                          \
    } while (0)
#define CHECK_INT(actual, expected)                                                              \
    do {                                                                                         \
        long long a_ = (long long)(actual), e_ = (long long)(expected);                          \
        if (a_ != e_) {                                                                          \
            char text_[256];                                                                     \
            snprintf(text_, sizeof text_, "%s is %lld, expected %lld", #actual, a_, e_);         \
            harness_fail(__FILE__, __LINE__, text_);                                             \
        }                                                                                        \
    } while (0)
#define CHECK_STR(actual, expected) harness_check_str(__FILE__, __LINE__, #actual, (actual), (expected))
void harness_check_str(const char* file, int line, const char* what, const char* actual, const char* expected);

/* UTF-16 texts of ASCII/UTF-8 test strings, kept until the case ends; and back. */
const char16_t* u16(const char* text);
const char* u8(const char16_t* text);
const char* u8n(const char16_t* text, size_t length);

/* The fixture engine of this process (started on first use) and a fresh context per call. */
V8Isolate fixture_isolate(void);
V8Context fixture_context(void);
void fixture_free_context(V8Context context);
/* Starts the engine in this process with the given parameters; 1 when it runs. */
int fixture_start(int argc, char** argv);

/* Error records delivered to the call's or the context's callback, copied. */
typedef struct TCaught {
    int count;
    int context_count;
    char error[1024];
    char source_url[512];
    int has_source_url;
    char source_line[512];
    int has_source_line;
    int line, column, frames, kind;
    char frame0_line[256];
    int frame0_number;
    int mark_handled;
} TCaught;
extern TCaught caught;
void caught_reset(void);
void caught_on_error(ErrorData* error, void* data);
void caught_on_context_error(ErrorData* error, void* data);

/* A synchronous call context with the captured error callback. */
TCallContext sync_call(V8Context context);
/* Evaluates a script synchronously into the slot; the result of v8_eval_script. */
int eval_into(V8Context context, const char* source, V8Slot* slot);
/* Evaluates and reads the result as a string; "" on failure. */
const char* eval_string(V8Context context, const char* source);
long long eval_int(V8Context context, const char* source);

/* A folder of its own below TMPDIR for this case; files written into it. */
const char* temp_folder(const char* name);
void write_file(const char* path, const char* text);
const char* read_file(const char* path);

unsigned short test_free_loopback_port(void);
void test_queue_main_thread(void (*procedure)(void*), void* data);

/* A context made from a global template of the case's own (members are added before). */
V8Context context_with(V8Box global_template);
/* A template box that the process keeps until its isolate goes. */
void fixture_keep_box(V8Box box);

#endif
