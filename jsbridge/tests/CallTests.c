/* Objects, arrays, calls and promises through boxes; stack information inside host functions. */
#include "jsbridge/tests/Harness.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* A monotonic clock has no fixed starting point and ignores changes to the system time, so only
   the difference of two readings means anything. 2 s and 500000000 ns give 2500. */
static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* The box of a global's value. */
static V8Box global_box(V8Context context, const char* name) {
    /* The caller owns the box and frees it with v8_class_template_free. A name the global lacks
       still gives a box, one that reads as undefined. */
    return v8_class_template_get(fixture_isolate(), context, u16(name));
}

/* Shared with count_success through file scope, so a test sets it to 0 before it counts. */
static int successes;
static void count_success(V8Value value, void* data) {
    (void)value; (void)data;
    ++successes;
}

TEST_CASE(calls, function_calls_and_their_failures) {
    V8Context context = fixture_context();
    CHECK_INT(eval_int(context, "globalThis.later = async (x) => { await new Promise((r) => setTimeout(r, 30));"
                                " return 's' + x; }; globalThis.holder = { later, get broken() { throw 1; } }; 1"),
              1);
    V8Box later = global_box(context, "later");
    /* Slots point at variables and do not hold values, so seven must stay in place while the slot
       is in use. The same argument list serves the function, member and constructor calls below. */
    int32_t seven = 7;
    V8Slot argument = {V8_INT32, &seven, 0, NULL};
    V8Slot* arguments[] = {&argument};
    char16_t* text = NULL;
    V8Slot result = {V8_STRING, &text, 0, NULL};
    TCallContext call = sync_call(context);
    double started = now_ms();
    CHECK_INT(v8_function_call(&call, NULL, later, &result, 1, arguments), 1);
    /* "later" resolves after a 30 ms timer, and a call into a string slot has to wait for it. The
       limit of 25 leaves some room for rounding between the two clocks. */
    CHECK(now_ms() - started >= 25);
    CHECK_STR(u8(text), "s7");
    /* The text the call put into the slot belongs to the caller and is released here; text is set
       back to NULL before the slot is used again. */
    v8_value_clear_ex(fixture_isolate(), context, &result);
    void* promise = NULL;
    /* A slot that asks for a promise gets it unsettled: the call returns at once and finished is
       still 0, where the string slot above waited. */
    V8Slot promised = {V8_PROMISE, &promise, 0, NULL};
    CHECK_INT(eval_int(context, "globalThis.finished = 0; globalThis.counted = async (x) => {"
                                " await later(x); finished = 1; }; 1"),
              1);
    V8Box counted = global_box(context, "counted");
    CHECK_INT(v8_function_call(&call, NULL, counted, &promised, 1, arguments), 1);
    CHECK(promise != NULL);
    CHECK_INT(eval_int(context, "finished"), 0);
    v8_class_template_free(counted);
    v8_value_clear_ex(fixture_isolate(), context, &promised);

    /* Member calls read the result as it is, and name what they cannot call. */
    V8Box holder = global_box(context, "holder");
    typedef struct TMemberRow {
        V8Box object;
        const char* member;
        const char* error;
    } TMemberRow;
    V8Box empty = v8_class_template_get(fixture_isolate(), context, u"noSuchGlobal");
    V8Box nothing = v8_array_new(fixture_isolate(), context, 0);
    v8_class_template_free(nothing);
    /* Row by row: "later" gives a promise, which a member call does not wait for; "x" is absent
       and so no function; the getter of "broken" throws, which is reported as a member that does
       not exist; the last receiver is undefined. */
    const TMemberRow rows[] = {
        {holder, "later", "Expected js type is String. Actual type is Promise"},
        {holder, "x", "Member Object.x is not a function."},
        {holder, "broken", "Member Object.broken does not exist."},
        {empty, "x", "Cannot invoke member x on undefined."},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        caught_reset();
        /* A fresh context on each pass, so an error text seen below comes from this row's call.
           The previous text was cleared at the end of its pass. */
        call = sync_call(context);
        text = NULL;
        CHECK_INT(v8_object_function_call(&call, rows[i].object, u16(rows[i].member), &result, 1, arguments), 0);
        /* The same text must arrive twice, through the error callback and in the call context. */
        CHECK_STR(caught.error, rows[i].error);
        CHECK_STR(u8(call._error), rows[i].error);
        v8_error_clear(call._error);
    }
    caught_reset();
    call = sync_call(context);
    CHECK_INT(v8_function_call(&call, NULL, empty, &result, 0, NULL), 0);
    CHECK_STR(caught.error, "Called non-existent function");
    v8_error_clear(call._error);

    /* Asynchronous: a rejection is reported and the call succeeds; a constructor fills the slot. */
    CHECK_INT(eval_int(context, "globalThis.refuse = () => Promise.reject(new Error('refused')); globalThis.Point = class {"
                                " constructor(x) { this.x = x; } }; 1"),
              1);
    /* Both counters start anew, as the failures above have already filled them. */
    caught_reset();
    successes = 0;
    call = sync_call(context);
    call._async = 1;
    call._on_success = count_success;
    V8Box refuse = global_box(context, "refuse");
    /* With _async set the call returns 1 although the promise rejects. The error shows in the
       caught count and the success callback stays silent. */
    CHECK_INT(v8_function_call(&call, NULL, refuse, NULL, 0, NULL), 1);
    CHECK_INT(caught.count, 1);
    CHECK(strstr(caught.error, "refused") != NULL);
    CHECK_INT(successes, 0);
    v8_error_clear(call._error);
    V8Box point = global_box(context, "Point");
    void* made = NULL;
    V8Slot made_slot = {V8_OBJECT_BOX, &made, 0, NULL};
    /* The context is still asynchronous and still has the success callback, yet the constructor
       fills its slot directly and successes stays 0. */
    CHECK_INT(v8_constructor_call(&call, point, &made_slot, 1, arguments), 1);
    CHECK(made != NULL);
    CHECK_INT(successes, 0);
    int32_t x = 0;
    V8Slot x_slot = {V8_INT32, &x, 0, NULL};
    call = sync_call(context);
    CHECK(v8_object_get(&call, made, u"x", &x_slot) == NULL);
    CHECK_INT(x, 7);
    /* The missing property must leave the variable alone without giving an error, so it gets a
       value that neither a zero nor the earlier 7 could be mistaken for. */
    x = 5;
    CHECK(v8_object_get(&call, made, u"missing", &x_slot) == NULL);
    CHECK_INT(x, 5);
    CHECK_INT(v8_object_get_type(fixture_isolate(), context, made, u"x"), V8_INT32);
    /* Through a box of undefined there is no property to look at, and the type comes back as 0. */
    CHECK_INT(v8_object_get_type(fixture_isolate(), context, empty, u"x"), 0);
    /* A code-7 value of 4294967295 and an empty buffer reach the script as they are. */
    uint32_t big = 4294967295u;
    V8Slot big_slot = {V8_UINT32, &big, 0, NULL};
    v8_object_set(&call, made, u"big", &big_slot);
    V8Slot buffer_slot = {V8_ARRAY_BUFFER, NULL, 0, NULL};
    v8_object_set(&call, made, u"buffer", &buffer_slot);
    /* Sealed before "added" is set, so that property must not appear, while "big" and "buffer" are
       already there. */
    v8_object_seal(fixture_isolate(), context, made);
    v8_object_set(&call, made, u"added", &big_slot);
    V8Box global = v8_global_object(fixture_isolate(), context);
    /* Puts the object where a script can inspect it. This slot and made_slot name the same box, so
       only one of them is cleared. */
    V8Slot made_value = {V8_OBJECT_BOX, &made, 0, NULL};
    v8_object_set(&call, global, u"made", &made_value);
    CHECK_STR(eval_string(context, "[made.big, made.buffer.byteLength, 'added' in made, Object.isSealed(made)].join(' ')"),
              "4294967295 0 false true");
    v8_value_clear_ex(fixture_isolate(), context, &made_slot);
    V8Box plain = v8_object_new(fixture_isolate(), context, NULL, NULL, NULL, NULL, 0);
    /* An object made without a host has nothing to unwrap. */
    CHECK(v8_object_unwrap(fixture_isolate(), plain) == NULL);
    /* The loop stops at the first NULL, so a box listed here must not be NULL itself or the ones
       after it would not be freed. made is absent because its slot was cleared above. */
    for (V8Box* box = (V8Box[]){later, holder, empty, refuse, point, global, plain, NULL}; *box; ++box)
        v8_class_template_free(*box);
    fixture_free_context(context);
}

/* Objects of a shape: every property in the shape's order, as plain as a literal's; a fill assigns,
   so a setter or a frozen object a script made has its say. */
TEST_CASE(calls, objects_of_a_shape) {
    V8Context context = fixture_context();
    /* The order here is the property order of the objects, and the values array below must follow
       it entry by entry. */
    const char16_t* names[] = {u"target", u"handled", u"x", u"key"};
    V8Shape shape = v8_object_shape_new(fixture_isolate(), 4, names);
    uint8_t no = 0;
    int32_t x = -3;
    char16_t* key = (char16_t*)u"\u00e9\"";
    /* An undefined slot needs no data. Its property still exists: "target" shows among the
       descriptors, while JSON.stringify leaves it out. */
    V8Slot values[] = {{V8_UNDEFINED, NULL, 0, NULL},
                       {V8_BOOLEAN, &no, 0, NULL},
                       {V8_INT32, &x, 0, NULL},
                       {V8_STRING, &key, 0, NULL}};
    TCallContext call = sync_call(context);
    V8Box made = v8_object_new_of_shape(&call, shape, values);
    V8Box global = v8_global_object(fixture_isolate(), context);
    V8Slot made_value = {V8_OBJECT_BOX, &made, 0, NULL};
    v8_object_set(&call, global, u"made", &made_value);
    /* "wec" after a name stands for writable, enumerable and configurable, so each property must
       have all three, as in an object literal. */
    CHECK_STR(
        eval_string(context,
                    "Object.entries(Object.getOwnPropertyDescriptors(made)).map(([k, d]) => k +"
                    " (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : ''))"
                    ".join() + ' ' + (Object.getPrototypeOf(made) === Object.prototype) + ' ' +"
                    " JSON.stringify(made)"),
        "targetwec,handledwec,xwec,keywec true {\"handled\":false,\"x\":-3,\"key\":\"\u00e9\\\"\"}");

    /* The fill: a setter runs, the rest are assigned in order; a frozen object keeps its values. */
    x = 12;
    no = 1;
    CHECK_INT(eval_int(context,
                       "globalThis.seen = []; Object.defineProperty(made, 'handled', {"
                       " set(v) { seen.push(v); }, get() { return 'kept'; }, enumerable: true }); 1"),
              1);
    /* The setter gets true and puts it in seen, while the getter goes on answering "kept". That is
       why the JSON text shows "kept" for handled and the new 12 for x. */
    v8_object_fill_shape(&call, shape, made, values);
    CHECK_STR(eval_string(context, "seen.join() + ' ' + JSON.stringify(made)"),
              "true {\"handled\":\"kept\",\"x\":12,\"key\":\"\u00e9\\\"\"}");
    CHECK_INT(eval_int(context, "Object.freeze(made); 1"), 1);
    /* The frozen object must still hold 12 after a fill with 99, and the refused assignment must
       leave no error in the call context. */
    x = 99;
    v8_object_fill_shape(&call, shape, made, values);
    CHECK_INT(eval_int(context, "made.x"), 12);
    CHECK(call._error == NULL);
    v8_class_template_free(made);
    v8_class_template_free(global);
    /* Freed after the last fill, since v8_object_fill_shape takes the shape on each call. */
    v8_object_shape_free(shape);
    fixture_free_context(context);
}

/* What an event firing's callbacks saw: the flag's text at the end, or the error's text. */
typedef struct TFired {
    /* Empty means the callback has not run; an end with no text in the slot is written as
       "undefined" so that the two differ. */
    char ended[32];
    char failed[64];
} TFired;

static void fired_ended(V8Value value, void* data) {
    TFired* fired = data;
    char16_t* text = NULL;
    V8Slot slot = {V8_STRING, &text, 0, NULL};
    /* Reads the flag as a string into a text of its own. The copy into fired comes before the slot
       is cleared, because clearing releases that text. */
    v8_error_clear(v8_value_get(fixture_isolate(), NULL, NULL, value, &slot));
    snprintf(fired->ended, sizeof fired->ended, "%s", text ? u8(text) : "undefined");
    v8_value_clear(&slot);
}

static void fired_failed(ErrorData* error, void* data) {
    TFired* fired = data;
    snprintf(fired->failed, sizeof fired->failed, "%s", u8(error->_error));
    /* Marks the error as dealt with by this callback; its text has already been copied. */
    error->_handled = 1;
}

/* One event firing in one call: the object made, handler.call(receiver, event), then the flag read
   and the given target put back to undefined at the handler's end, whether it ends at once, by a throw or
   later through its promise; a handler whose "call" is no function is not called. */
TEST_CASE(calls, event_firings) {
    V8Context context = fixture_context();
    const char16_t* names[] = {u"target", u"originalTarget", u"handled", u"x"};
    V8Shape shape = v8_object_shape_new(fixture_isolate(), 4, names);
    /* seen(e) turns an event into one line: target's name, originalTarget, handled and x. A target
       that is undefined gives "undefined" and does not throw. kept holds the last event so that it
       can be looked at after the handler. */
    CHECK_INT(eval_int(context,
                       "globalThis.view = {name: 'v'}; globalThis.log = []; globalThis.settle = null;"
                       " globalThis.kept = null; globalThis.seen = (e) => `${e.target && e.target.name},"
                       "${e.originalTarget},${e.handled},${e.x}`; 1"),
              1);
    V8Box view = global_box(context, "view");
    typedef struct TRow {
        const char* handler;
        int32_t called;
        const char* ended;
        const char* failed;
        const char* log;
        const char* after;
    } TRow;
    /* The first row traced: the handler logs "v" for this.name, then sees "v,undefined,no,5",
       which join to the log text. It sets handled to "done", which the end callback reports, and
       afterwards the target is undefined. The thrown error leaves ended empty. An empty "after"
       means no event was kept, and seen(null) would throw. */
    const TRow rows[] = {
        {"function (e) { kept = e; log.push(this.name, seen(e)); e.handled = 'done'; }", 1, "done", "",
         "v,v,undefined,no,5", "undefined,undefined,done,5"},
        {"function (e) { kept = e; throw new Error('no ' + e.x); }", 1, "", "Uncaught Error: no 5", "",
         "undefined,undefined,no,5"},
        {"async function (e) { kept = e; await new Promise((r) => { settle = r; }); e.handled = 'later'; }",
         1, "", "", "", "v,undefined,no,5"},
        {"Object.assign(function () {}, {call: 3})", 0, "", "", "", ""},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        /* A script cut off at 255 characters would no longer parse, so a longer handler text needs
           a larger buffer. */
        char source[256];
        snprintf(source, sizeof source, "globalThis.handler = %s; log = []; kept = null; 1", rows[i].handler);
        CHECK_INT(eval_int(context, source), 1);
        V8Box handler = global_box(context, "handler");
        /* New for each row and reached through _call_data. The callbacks may run after
           v8_event_fire returns, but no later than the settling below, within the same pass. */
        TFired fired = {{0}, {0}};
        TCallContext call = sync_call(context);
        call._async = 1;
        call._on_success = fired_ended;
        call._on_error = fired_failed;
        call._call_data = &fired;
        char16_t* no = (char16_t*)u"no";
        int32_t x = 5;
        /* Same order as names: target, originalTarget, handled, x. */
        V8Slot values[] = {{V8_OBJECT_BOX, &view, 0, NULL},
                           {V8_UNDEFINED, NULL, 0, NULL},
                           {V8_STRING, &no, 0, NULL},
                           {V8_INT32, &x, 0, NULL}};
        V8Slot receiver = {V8_OBJECT_BOX, &view, 0, NULL};
        char16_t* now = NULL;
        V8Slot now_slot = {V8_STRING, &now, 0, NULL};
        CHECK_INT(v8_event_fire(&call, shape, NULL, values, handler, &receiver, 1, &now_slot),
                  rows[i].called);
        CHECK_STR(fired.ended, rows[i].ended);
        CHECK_STR(fired.failed, rows[i].failed);
        /* The log is read before the pending handler is settled, so it shows only what ran during
           the firing. */
        CHECK_STR(eval_string(context, "log.join()"), rows[i].log);
        if (*rows[i].after) CHECK_STR(eval_string(context, "seen(kept)"), rows[i].after);
        /* Bound to the third row, the one handler that waits. Moving the rows means changing this
           index. */
        if (i == 2) {
            /* Pending: the flag as it stands when the call returns, the rest once the promise settles. */
            CHECK_STR(u8(now), "no");
            CHECK_INT(eval_int(context, "settle(); 1"), 1);
            /* settle() only resolves the promise; the end of the handler is looked for after the
               waiting messages have been processed. */
            v8_process_messages(fixture_isolate(), context, 10);
            CHECK_STR(fired.ended, "later");
            CHECK_STR(eval_string(context, "seen(kept)"), "undefined,undefined,later,5");
        }
        /* The handler is a function, but its own "call" is the number 3, and that is the type the
           text names. */
        if (!rows[i].called) CHECK_STR(u8(call._error), "Expected js type is Function. Actual type is Int32");
        /* Runs for every row, also where the handler was not called and now may still be NULL. */
        v8_value_clear(&now_slot);
        v8_error_clear(call._error);
        v8_class_template_free(handler);
    }
    v8_class_template_free(view);
    v8_object_shape_free(shape);
    fixture_free_context(context);
}

TEST_CASE(calls, arrays) {
    V8Context context = fixture_context();
    V8Isolate isolate = fixture_isolate();
    /* Asks for a length of 3 without giving any elements; the string below goes into the middle
       position. */
    V8Box array = v8_array_new(isolate, context, 3);
    CHECK_INT(v8_array_length(isolate, context, array), 3);
    char16_t* text = (char16_t*)u"element";
    V8Slot in = {V8_STRING, &text, 0, NULL};
    v8_array_set(isolate, context, array, 1, &in);
    char16_t* back = NULL;
    V8Slot out = {V8_STRING, &back, 0, NULL};
    CHECK(v8_array_get(isolate, context, array, 1, &out) == NULL);
    CHECK_STR(u8(back), "element");
    v8_value_clear_ex(isolate, context, &out);
    int32_t number = 3;
    /* The element holds a string, so an Int32 slot gets a mismatch text back, which the caller
       clears. */
    V8Slot mismatch = {V8_INT32, &number, 0, NULL};
    char16_t* error = v8_array_get(isolate, context, array, 1, &mismatch);
    CHECK_STR(u8(error), "Expected js type is Int32. Actual type is String");
    v8_error_clear(error);
    CHECK_INT(eval_int(context, "globalThis.trap = [1]; Object.defineProperty(trap, 0, { get() { throw new Error('no'); } }); 1"), 1);
    V8Box trap = v8_class_template_get(isolate, context, u"trap");
    /* Set to 9 so that a write shows: the throwing getter turns it into 0, gives no mismatch text
       and reports no error to the callbacks. */
    number = 9;
    CHECK(v8_array_get(isolate, context, trap, 0, &mismatch) == NULL);
    CHECK_INT(number, 0);
    CHECK_INT(caught.count + caught.context_count, 0);
    /* An empty box reads as undefined. */
    V8Box empty = v8_class_template_get(isolate, context, u"noSuchGlobal");
    CHECK_INT(v8_array_length(isolate, context, empty), 0);
    /* Unlike the throwing getter, an undefined element leaves the variable as it was, so 4 stays. */
    number = 4;
    CHECK(v8_array_get(isolate, context, empty, 0, &mismatch) == NULL);
    CHECK_INT(number, 4);
    v8_object_seal(isolate, context, empty);
    V8Box none = v8_promise_resolver_get(isolate, context, empty);
    /* Even from an empty box a box comes back, and it is freed with the others. */
    CHECK(none != NULL);
    for (V8Box* box = (V8Box[]){array, trap, empty, none, NULL}; *box; ++box) v8_class_template_free(*box);
    fixture_free_context(context);
}

/* A running total of sizes. The test adopts 4 bytes and 3 bytes, so the sum tells which of them
   were released. */
static int freed_bytes;
/* Both adoptions pass the buffer itself as free_data, which is what the check relies on. */
static void free_bytes(void* data, size_t size, void* free_data) {
    CHECK(free_data == data);
    freed_bytes += (int)size;
    free(data);
}

/* Host memory as a Uint8Array without a copy: the script reads and writes the host's bytes; without
 * a context the memory is freed at once. The array's own end shows under the leak checker. */
TEST_CASE(calls, adopted_bytes) {
    V8Context context = fixture_context();
    V8Isolate isolate = fixture_isolate();
    /* Has to come from malloc, because free_bytes gives it back with free. */
    unsigned char* bytes = malloc(4);
    memcpy(bytes, "\x01\x02\x03\x04", 4);
    V8Box array = v8_uint8array_adopt(isolate, context, bytes, 4, free_bytes, bytes);
    /* The answer packs four facts into one number: 1 for being a Uint8Array, length 4, a[1] = 2
       and a[3] = 4 give 100000 + 4000 + 20 + 4 = 104024. Keeping the array in a global also holds
       the host's memory alive after the call. */
    CHECK_INT(
        eval_int(context,
                 "globalThis.look = (a) => { globalThis.kept = a; a[0] = 9; "
                 "return (a instanceof Uint8Array) * 100000 + a.length * 1000 + a[1] * 10 + a[3]; }; 1"),
        1);
    V8Box look = v8_class_template_get(isolate, context, u"look");
    V8Slot argument = {V8_OBJECT_BOX, &array, 0, NULL};
    V8Slot* arguments[] = {&argument};
    int32_t answer = 0;
    V8Slot result = {V8_INT32, &answer, 0, NULL};
    TCallContext call = sync_call(context);
    CHECK_INT(v8_function_call(&call, NULL, look, &result, 1, arguments), 1);
    CHECK_INT(answer, 104024);
    /* The script's write of 9 shows in the host's own memory, so nothing was copied. Reading it
       here is valid because the script still holds the array. */
    CHECK_INT(bytes[0], 9);
    CHECK_INT(freed_bytes, 0);
    /* With no context there is no array to own the memory, so it is released during the call and
       must not be touched afterwards. */
    unsigned char* orphan = malloc(3);
    V8Box none = v8_uint8array_adopt(isolate, NULL, orphan, 3, free_bytes, orphan);
    CHECK_INT(freed_bytes, 3);
    /* none stands last, so if it is NULL the loop simply ends there. */
    for (V8Box* box = (V8Box[]){array, look, none, NULL}; *box; ++box)
        v8_class_template_free(*box);
    fixture_free_context(context);
}

/* Many elements per call: a mixed read, a read that stops at its first mismatch, a write, and the
 * release of what the reads left (a leak would show under the leak checker). */
TEST_CASE(calls, array_ranges) {
    V8Context context = fixture_context();
    V8Isolate isolate = fixture_isolate();
    CHECK_INT(eval_int(context, "globalThis.mixed = [7, 'seven', 7.5, undefined, 4294967295]; 1"), 1);
    V8Box mixed = global_box(context, "mixed");
    /* Cells of 8 bytes, so any of the values can be written whichever type the element turns out
       to have. */
    int64_t cells[5] = {0};
    V8Slot slots[5];
    V8Slot* items[5];
    for (int i = 0; i < 5; ++i) {
        /* A variant slot accepts whatever the element is and reports the type found in _v8VType.
           The 7 comes back as V8_INT32 and 4294967295 as V8_UINT32, being past the largest int32
           of 2147483647. */
        slots[i] = (V8Slot){V8_VARIANT, &cells[i], -1, NULL};
        items[i] = &slots[i];
    }
    CHECK(v8_array_get_range(isolate, context, mixed, 0, 5, items) == NULL);
    CHECK_INT(slots[0]._v8VType, V8_INT32);
    CHECK_INT((int32_t)cells[0], 7);
    CHECK_INT(slots[1]._v8VType, V8_STRING2);
    /* For a string the cell holds the pointer to the text, so it is read as a pointer and not as
       characters. */
    CHECK_STR(u8(*(char16_t**)&cells[1]), "seven");
    CHECK_INT(slots[2]._v8VType, V8_DOUBLE);
    double half;
    /* Copied byte by byte, since the cell is declared as an integer but holds the bits of a
       double. */
    memcpy(&half, &cells[2], sizeof half);
    CHECK(half == 7.5);
    CHECK_INT(slots[3]._v8VType, V8_UNDEFINED);
    CHECK_INT(slots[4]._v8VType, V8_UINT32);
    /* Releases the string the read left behind and sets that slot's data pointer to NULL. */
    v8_value_clear_range(isolate, context, 5, items);
    CHECK(slots[1]._v8Data == NULL);

    /* Typed slots from index 1: the string stops the read. */
    int32_t numbers[2] = {0, 0};
    V8Slot typed[2] = {{V8_INT32, &numbers[0], -1, NULL}, {V8_INT32, &numbers[1], -1, NULL}};
    V8Slot* typed_items[2] = {&typed[0], &typed[1]};
    /* Elements 0 and 1 are asked for. The 7 is stored, then 'seven' does not fit Int32 and ends
       the read with a text; what was stored before stays. */
    char16_t* error = v8_array_get_range(isolate, context, mixed, 0, 2, typed_items);
    CHECK_STR(u8(error), "Expected js type is Int32. Actual type is String");
    v8_error_clear(error);
    CHECK_INT(numbers[0], 7);

    /* A write of two elements from index 1 leaves index 0 a hole. */
    V8Box array = v8_array_new(isolate, context, 0);
    char16_t* text = (char16_t*)u"b";
    int32_t one = 1;
    V8Slot in[2] = {{V8_INT32, &one, -1, NULL}, {V8_STRING, &text, -1, NULL}};
    V8Slot* in_items[2] = {&in[0], &in[1]};
    /* The elements land at 1 and 2, so an array that began empty ends with length 3 and "b" at
       index 2. */
    v8_array_set_range(isolate, context, array, 1, 2, in_items);
    CHECK_INT(v8_array_length(isolate, context, array), 3);
    char16_t* back = NULL;
    V8Slot out = {V8_STRING, &back, 0, NULL};
    CHECK(v8_array_get(isolate, context, array, 2, &out) == NULL);
    CHECK_STR(u8(back), "b");
    v8_value_clear_ex(isolate, context, &out);
    /* Nothing to do for no elements or no array. */
    CHECK(v8_array_get_range(isolate, context, array, 0, 0, items) == NULL);
    V8Box empty = v8_class_template_get(isolate, context, u"noSuchGlobal");
    /* Gives no mismatch although the slots are typed, where a string stopped the same slots above.
       The write that follows must simply return. */
    CHECK(v8_array_get_range(isolate, context, empty, 0, 2, typed_items) == NULL);
    v8_array_set_range(isolate, context, empty, 0, 2, in_items);
    for (V8Box* box = (V8Box[]){mixed, array, empty, NULL}; *box; ++box) v8_class_template_free(*box);
    fixture_free_context(context);
}

/* What the queued procedure needs to settle the promise. It lives on the test's stack, so the test
   must not leave before the procedure has run. */
typedef struct TSettle {
    V8Context context;
    V8Box resolver;
} TSettle;

static void settle_later(void* data) {
    TSettle* settle = data;
    int32_t value = 41;
    V8Slot slot = {V8_INT32, &value, 0, NULL};
    /* The last argument is 1 here, and the test does not free this resolver afterwards; after the
       resolve with 0 in the promises test it does. */
    v8_promise_resolve(fixture_isolate(), settle->context, settle->resolver, &slot, 1);
}

typedef struct TSeen {
    int32_t value;
    int calls;
} TSeen;

static void read_int(V8Value value, void* data) {
    TSeen* seen = data;
    /* Counted before the value is read, so a value that does not fit the slot still counts as a
       call. */
    ++seen->calls;
    V8Slot slot = {V8_INT32, &seen->value, 0, NULL};
    v8_error_clear(v8_value_get(fixture_isolate(), NULL, NULL, value, &slot));
}

TEST_CASE(calls, promises) {
    V8Context context = fixture_context();
    V8Isolate isolate = fixture_isolate();
    V8Box resolver = v8_promise_resolver_new(isolate, context);
    V8Box promise = v8_promise_resolver_get(isolate, context, resolver);
    V8Box global = v8_global_object(isolate, context);
    TCallContext call = sync_call(context);
    V8Slot promise_slot = {V8_PROMISE, &promise, 0, NULL};
    v8_object_set(&call, global, u"pending", &promise_slot);
    TSeen seen = {0, 0};
    call._async = 1;
    call._on_success = read_int;
    call._call_data = &seen;
    /* The script's promise waits for the resolver, so the call returns 1 with the callback not yet
       run. */
    CHECK_INT(v8_eval_script(&call, u16("p.js"), u16("pending.then((v) => v * 2)"), NULL), 1);
    CHECK_INT(seen.calls, 0);
    int32_t value = 21;
    V8Slot slot = {V8_INT32, &value, 0, NULL};
    /* The callback has run by the time this returns, with no messages processed in between: 21
       doubled gives 42. */
    v8_promise_resolve(isolate, context, resolver, &slot, 0);
    CHECK_INT(seen.calls, 1);
    CHECK_INT(seen.value, 42);
    /* The resolver box stays valid until the host frees it. */
    V8Box again = v8_promise_resolver_get(isolate, context, resolver);
    CHECK(again != NULL && v8_object_get_type(isolate, context, global, u"pending") == V8_PROMISE);
    v8_class_template_free(again);
    v8_class_template_free(resolver);

    V8Box refused = v8_promise_resolver_new(isolate, context);
    V8Box refused_promise = v8_promise_resolver_get(isolate, context, refused);
    V8Slot refused_slot = {V8_PROMISE, &refused_promise, 0, NULL};
    /* A new context, as the old one is still asynchronous and would report to read_int. */
    call = sync_call(context);
    v8_object_set(&call, global, u"refused", &refused_slot);
    /* The catch handler is attached before the rejection, so the reason reaches the script. The
       host gives plain text, and the script must get an Error with that text as its message. */
    CHECK_INT(eval_int(context, "globalThis.reason = null; refused.catch((e) => { reason = e; }); 1"), 1);
    v8_promise_reject(isolate, context, refused, u"not today", 1);
    CHECK_STR(eval_string(context, "[reason instanceof Error, reason.message].join(' ')"), "true not today");

    /* A synchronous call waits for a promise that a queued main-thread procedure settles. */
    TSettle settle = {context, v8_promise_resolver_new(isolate, context)};
    V8Box settled = v8_promise_resolver_get(isolate, context, settle.resolver);
    V8Slot settled_slot = {V8_PROMISE, &settled, 0, NULL};
    v8_object_set(&call, global, u"settled", &settled_slot);
    CHECK_INT(eval_int(context, "globalThis.waitFor = () => settled.then((v) => v + 1); 1"), 1);
    V8Box wait_for = v8_class_template_get(isolate, context, u"waitFor");
    /* Queued before the call, because the call does not return until the promise settles, and this
       procedure is what settles it. The 41 plus the script's 1 makes 42. */
    test_queue_main_thread(settle_later, &settle);
    int32_t waited = 0;
    V8Slot waited_slot = {V8_INT32, &waited, 0, NULL};
    call = sync_call(context);
    CHECK_INT(v8_function_call(&call, NULL, wait_for, &waited_slot, 0, NULL), 1);
    CHECK_INT(waited, 42);
    /* The refused and settle resolvers are not listed: both were settled with 1 as the last
       argument. */
    for (V8Box* box = (V8Box[]){promise, global, refused_promise, settled, wait_for, NULL}; *box; ++box)
        v8_class_template_free(*box);
    fixture_free_context(context);
}

/* Host functions that look at the running script. */
typedef struct TProbe {
    /* The number of frames found, which may be fewer than the three asked for. */
    int frames;
    char line[256];
    int line_number;
    char name[300];
    int name_length;
    char path[300];
    /* The function names of the first two frames, "-" for none; then whether a cleared frame
     * still has one. */
    char functions[2][64];
    int named_after_clear;
} TProbe;
/* Overwritten by each run of probe, so a test reads it before it runs the next script. */
static TProbe probe_seen;

static void probe(V8FunctionCallbackInfo info, void* context_data, void* data) {
    (void)info; (void)context_data; (void)data;
    Tv8StackFrameInfo frames[3];
    /* Frames the call does not fill stay zero, so reading frames[0] below is defined even when
       none was found. */
    memset(frames, 0, sizeof frames);
    probe_seen.frames = v8_stack_info_get(fixture_isolate(), 3, frames);
    snprintf(probe_seen.line, sizeof probe_seen.line, "%s", frames[0]._source_line ? u8(frames[0]._source_line) : "");
    probe_seen.line_number = frames[0]._line;
    for (int i = 0; i < 2; ++i) {
        /* Only frames that were filled are asked for a name; a position beyond them counts as
           having none. */
        const char16_t* function = i < probe_seen.frames ? v8_stack_info_function_name(&frames[i]) : NULL;
        snprintf(probe_seen.functions[i], sizeof probe_seen.functions[i], "%s",
                 function ? u8(function) : "-");
    }
    /* The line and names are copied out first, since clearing the frames takes them away. The next
       statement checks that a cleared frame no longer gives a name. */
    v8_stack_info_clear(probe_seen.frames, frames);
    probe_seen.named_after_clear = v8_stack_info_function_name(&frames[0]) != NULL;
    /* Room for 259 characters and the terminator. The count below stops at 260, so it ends even if
       no terminator was written. */
    char16_t name[260];
    v8_function_script_name_or_source_url(fixture_isolate(), NULL, name);
    int n = 0;
    while (n < 260 && name[n]) ++n;
    probe_seen.name_length = n;
    snprintf(probe_seen.name, sizeof probe_seen.name, "%s", u8(name));
    v8_function_script_name_or_source_path(fixture_isolate(), NULL, name);
    snprintf(probe_seen.path, sizeof probe_seen.path, "%s", u8(name));
}

static void thrower(V8FunctionCallbackInfo info, void* context_data, void* data) {
    (void)context_data; (void)data;
    int32_t kind = 0;
    V8Slot slot = {V8_INT32, &kind, 0, NULL};
    v8_error_clear(v8_function_argument_get(fixture_isolate(), NULL, info, 0, &slot));
    /* The argument past the last one is the zero of its width; a negative index reads nothing. */
    int64_t past = 5;
    /* Value and size both start away from zero, so the call has to write both to pass the test
       below. */
    V8Slot past_slot = {V8_INT64, &past, 8, NULL};
    v8_function_argument_get(fixture_isolate(), NULL, info, 1, &past_slot);
    int64_t before = 6;
    V8Slot before_slot = {V8_INT64, &before, 0, NULL};
    v8_function_argument_get(fixture_isolate(), NULL, info, -1, &before_slot);
    /* Returning without a throw makes the script answer 'none', so a wrong read shows up as a
       failure in thrown_kinds. */
    if (past != 0 || past_slot._v8VSize != 0 || before != 6) return;
    v8_throw_exception(fixture_isolate(), kind, u"thrown by the host");
}

/* Carries the resolver from the host function to the test, which then has to resolve it or free
   it. */
static V8Box deferred_resolver;
/* Taking the resolver makes the script's call return a promise; the function ends without giving a
   value. */
static void deferred(V8FunctionCallbackInfo info, void* context_data, void* data) {
    (void)context_data; (void)data;
    deferred_resolver = v8_function_result_promise_resolver(info);
}

/* Static for the same reason as the template in stack_context: both serve several tests. */
static TFunctionData probe_data, thrower_data, deferred_data;

static V8Context stack_context(void) {
    static V8Box templ;
    /* The template is built by the first test that needs it. Later calls only make a new context
       from it. */
    if (!templ) {
        V8Isolate isolate = fixture_isolate();
        templ = v8_object_template_new(isolate, 0);
        memset(&probe_data, 0, sizeof probe_data);
        probe_data._func = (void*)probe;
        probe_data._args_count = -1;
        /* Copied after the cleared fields and the count are set, so the three differ in nothing
           but their function. */
        thrower_data = probe_data;
        thrower_data._func = (void*)thrower;
        deferred_data = probe_data;
        deferred_data._func = (void*)deferred;
        V8Box later = v8_function_template_new(isolate, &deferred_data);
        v8_global_add_function(isolate, templ, u"deferred", later);
        fixture_keep_box(later);
        V8Box functions[] = {v8_function_template_new(isolate, &probe_data), v8_function_template_new(isolate, &thrower_data)};
        v8_global_add_function(isolate, templ, u"probe", functions[0]);
        v8_global_add_function(isolate, templ, u"thrower", functions[1]);
        fixture_keep_box(functions[0]);
        fixture_keep_box(functions[1]);
        fixture_keep_box(templ);
    }
    return context_with(templ);
}

TEST_CASE(stack, frames_lines_and_names) {
    V8Context context = stack_context();
    TCallContext call = sync_call(context);
    CHECK_INT(v8_eval_script(&call, u16("deep.js"),
                             u16("function down(n) {\r\n  return n === 0 ? probe() : down(n - 1);\r\n}\r\ndown(9);"), NULL),
              1);
    CHECK_INT(probe_seen.frames, 3);
    CHECK_STR(probe_seen.line, "  return n === 0 ? probe() : down(n - 1);");
    CHECK_INT(probe_seen.line_number, 2);
    CHECK_STR(probe_seen.functions[0], "down");
    CHECK_STR(probe_seen.functions[1], "down");
    CHECK_INT(probe_seen.named_after_clear, 0);
    CHECK_STR(probe_seen.name, "deep.js");
    CHECK_STR(probe_seen.path, "deep.js");
    /* A last line without a line feed still counts. */
    CHECK_INT(v8_eval_script(&call, u16("flat.js"), u16("0;\r\nprobe()"), NULL), 1);
    CHECK_STR(probe_seen.line, "probe()");
    /* The top level and an anonymous function have no name. */
    CHECK_STR(probe_seen.functions[0], "-");
    CHECK_INT(v8_eval_script(&call, u16("anonymous.js"), u16("(() => probe())()"), NULL), 1);
    CHECK_STR(probe_seen.functions[0], "-");
    CHECK_STR(probe_seen.functions[1], "-");

    char long_name[400];
    /* memset writes no terminator; the strcpy after it adds ".js" and ends the string, for 303
       characters in all. The reported name is cut to the 259 that fit. */
    memset(long_name, 'n', 300);
    strcpy(long_name + 300, ".js");
    CHECK_INT(v8_eval_script(&call, u16(long_name), u16("probe()"), NULL), 1);
    CHECK_INT(probe_seen.name_length, 259);
    /* The name keeps the URL as given, while the path drops the scheme and turns %20 into a space. */
    CHECK_INT(v8_eval_script(&call, u16("file:///opt/scripts/a%20b.js"), u16("probe()"), NULL), 1);
    CHECK_STR(probe_seen.name, "file:///opt/scripts/a%20b.js");
    CHECK_STR(probe_seen.path, "/opt/scripts/a b.js");
    /* Has a prefix like a scheme but is no file URL, so the path is the name unchanged. */
    CHECK_INT(v8_eval_script(&call, u16("app:Module.js"), u16("probe()"), NULL), 1);
    CHECK_STR(probe_seen.path, "app:Module.js");
    v8_error_clear(call._error);
    fixture_free_context(context);
}

TEST_CASE(stack, thrown_kinds) {
    V8Context context = stack_context();
    /* Kinds 1 to 4 each have an error class of their own, and 7 falls back to a plain Error.
       Joining the results shows all five in one comparison. */
    CHECK_STR(eval_string(context, "[1, 2, 3, 4, 7].map((kind) => { try { thrower(kind); return 'none'; }"
                                   " catch (e) { return e.constructor.name + ':' + e.message; } }).join('|')"),
              "RangeError:thrown by the host|ReferenceError:thrown by the host|SyntaxError:thrown by the host|"
              "TypeError:thrown by the host|Error:thrown by the host");
    fixture_free_context(context);
}

TEST_CASE(stack, a_host_function_answers_later) {
    V8Context context = stack_context();
    TSeen seen = {0, 0};
    TCallContext call = sync_call(context);
    call._async = 1;
    call._on_success = read_int;
    call._call_data = &seen;
    /* The function has already returned when then is attached, so the callback waits for the host
       to resolve below. */
    CHECK_INT(v8_eval_script(&call, u16("d.js"), u16("deferred().then((v) => v + 1)"), NULL), 1);
    CHECK(deferred_resolver != NULL);
    CHECK_INT(seen.calls, 0);
    int32_t value = 41;
    V8Slot slot = {V8_INT32, &value, 0, NULL};
    v8_promise_resolve(fixture_isolate(), context, deferred_resolver, &slot, 1);
    CHECK_INT(seen.calls, 1);
    CHECK_INT(seen.value, 42);
    fixture_free_context(context);
}

TEST_CASE(stack, host_functions_in_a_script_made_context) {
    /* Two contexts: the host function looks its context up. */
    V8Context context = stack_context();
    V8Context other = stack_context();
    /* runInNewContext builds a context the host did not create and hands it two of the host
       functions. Both must work when called from there, and the 5 shows that the script ran to its
       end. */
    CHECK_STR(eval_string(context, "import('node:vm').then((vm) =>\n"
                                   "  String(vm.runInNewContext('deferred(); probe(); 5', { deferred, probe })))"),
              "5");
    CHECK(deferred_resolver != NULL);
    /* This promise is never resolved, so the test itself frees the resolver and clears the
       pointer, leaving no freed box behind in it. */
    v8_class_template_free(deferred_resolver);
    deferred_resolver = NULL;
    fixture_free_context(other);
    fixture_free_context(context);
}
