/* Value codes and the reads of script values into slots, through the success callback of an
 * asynchronous evaluation (the hosts' own road to a value reference). */
#include "jsbridge/tests/Harness.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Evaluates small scripts and reads their values into host variables, then checks the slot's code,
   length and owner, the variable itself and any mismatch text. The evaluation is asynchronous in
   form: its success callback does the read and leaves the outcome in a record on the caller's
   stack. One test walks a table of conversions, another covers texts, buffers and boxes by hand,
   and the last passes a null value directly. */
typedef struct TRead {
    V8Slot* slot;
    char16_t* mismatch;
    int type;
    int called;
} TRead;

/* Does the read inside the callback, where the value reference is at hand. The called mark lets
   the caller tell a callback that never ran from a read without a mismatch. */
static void read_value(V8Value value, void* data) {
    TRead* read = data;
    read->called = 1;
    read->type = v8_value_get_type(fixture_isolate(), NULL, NULL, value);
    read->mismatch = v8_value_get(fixture_isolate(), NULL, NULL, value, read->slot);
}

/* Evaluates source and reads its value into slot; the mismatch text (UTF-8) or NULL. */
static const char* read_into(V8Context context, const char* source, V8Slot* slot) {
    /* The record is on the stack, so the callback has to run before this function returns. That
       works for values that need no waiting, and the check on called confirms it. */
    TRead read = {slot, NULL, 0, 0};
    TCallContext call = sync_call(context);
    call._async = 1;
    call._on_success = read_value;
    call._call_data = &read;
    CHECK_INT(v8_eval_script(&call, u16("values.js"), u16(source), NULL), 1);
    CHECK(read.called);
    v8_error_clear(call._error);
    /* The mismatch is converted before its original is cleared; NULL means that the slot accepted
       the value. */
    const char* text = read.mismatch ? u8(read.mismatch) : NULL;
    v8_error_clear(read.mismatch);
    return text;
}

/* With V8_VARIANT as the code, the read chooses one and stores it in the slot; with any other code
   in the table the slot keeps it. The variable starts at 7, so a 7 in the integer column means
   that the read did not write it. */
typedef struct TValueRow {
    const char* source;
    int32_t code;      /* the slot's code before the read */
    int32_t code_after;
    const char* mismatch;
    long long integer; /* what an integer host variable holds after the read */
} TValueRow;

#define NO_MISMATCH NULL
/* The host variable is not compared (it holds a pointer or a floating-point number). */
#define ANY_VARIABLE (-123456789LL)
/* Some rows sit on a boundary. 2147483648 is one too many for Int32 and becomes Uint32; 4294967296
   is too large for that and becomes Double. An Int32 slot wraps, so 4294967297 = 2^32 + 1 gives 1,
   while an Int64 slot refuses 2 ** 64 and keeps 7. The number -1 is refused for Uint64, but the
   BigInt -1n wraps to all bits set, which reads as -1 in a signed type. */
static const TValueRow value_rows[] = {
    {"5", V8_VARIANT, V8_INT32, NO_MISMATCH, 5},
    {"2147483648", V8_VARIANT, V8_UINT32, NO_MISMATCH, 2147483648LL},
    {"1.5", V8_VARIANT, V8_DOUBLE, NO_MISMATCH, ANY_VARIABLE},
    {"4294967296", V8_VARIANT, V8_DOUBLE, NO_MISMATCH, ANY_VARIABLE},
    {"'s'", V8_VARIANT, V8_STRING2, NO_MISMATCH, ANY_VARIABLE},
    {"(function declared() {})", V8_VARIANT, V8_CLASS_CONSTRUCTOR, NO_MISMATCH, ANY_VARIABLE},
    {"(() => 1)", V8_VARIANT, V8_FUNCTION, NO_MISMATCH, ANY_VARIABLE},
    {"new Float64Array(2)", V8_VARIANT, 0x10000B, NO_MISMATCH, ANY_VARIABLE},
    {"new DataView(new ArrayBuffer(4))", V8_VARIANT, V8_ARRAY_BUFFER_VIEW, NO_MISMATCH, ANY_VARIABLE},
    {"[1, 2]", V8_VARIANT, V8_ARRAY, NO_MISMATCH, ANY_VARIABLE},
    {"({})", V8_VARIANT, V8_OBJECT_BOX, NO_MISMATCH, ANY_VARIABLE},
    {"new Number(1)", V8_VARIANT, V8_DOUBLE, "Expected js type is Double. Actual type is Double", ANY_VARIABLE},
    {"new Boolean(true)", V8_VARIANT, V8_BOOLEAN, "Expected js type is Boolean. Actual type is Boolean", ANY_VARIABLE},
    {"'x'", V8_INT32, V8_INT32, "Expected js type is Int32. Actual type is String", 7},
    {"-1.9", V8_INT32, V8_INT32, NO_MISMATCH, -1},
    {"4294967297", V8_INT32, V8_INT32, NO_MISMATCH, 1},
    {"4294967296n", V8_INT64, V8_INT64, NO_MISMATCH, 4294967296LL},
    {"4294967296", V8_INT64, V8_INT64, NO_MISMATCH, 4294967296LL},
    {"-2.9", V8_INT64, V8_INT64, NO_MISMATCH, -2},
    {"2 ** 64", V8_INT64, V8_INT64, "Expected js type is Int64. Actual type is Double", 7},
    {"NaN", V8_INT64, V8_INT64, "Expected js type is Int64. Actual type is Double", 7},
    {"-Infinity", V8_UINT64, V8_UINT64, "Expected js type is Uint64. Actual type is Double", 7},
    {"-1", V8_UINT64, V8_UINT64, "Expected js type is Uint64. Actual type is Int32", 7},
    {"-1n", V8_UINT64, V8_UINT64, NO_MISMATCH, -1},
    {"new Date(86400000)", V8_DATE, V8_DATE, NO_MISMATCH, 86400000},
    {"new Date(NaN)", V8_DATE, V8_DATE, NO_MISMATCH, INT64_MIN},
    {"undefined", V8_INT32, V8_INT32, NO_MISMATCH, 7},
    {"null", V8_VARIANT, V8_UNDEFINED, NO_MISMATCH, 7},
    {"42", V8_STRING2, V8_STRING2, "Expected js type is String. Actual type is Int32", 7},
    {"new String('a')", V8_UTF8_STRING2, V8_UTF8_STRING2, "Expected js type is UTF8 String. Actual type is String", 7},
    {"'anything'", V8_PROMISE_RESOLVER, V8_PROMISE_RESOLVER, NO_MISMATCH, 7},
    {"({})", V8_FUNCTION, V8_FUNCTION, "Expected js type is Function. Actual type is Object", 7},
};

TEST_CASE(values, detection_and_acceptance) {
    V8Context context = fixture_context();
    for (size_t i = 0; i < sizeof value_rows / sizeof value_rows[0]; ++i) {
        const TValueRow* row = &value_rows[i];
        /* Eight bytes are enough for each kind of value in the table, including doubles and
           pointers. The value 7 reveals whether the read wrote anything. */
        int64_t variable = 7;
        V8Slot slot = {row->code, &variable, 0, NULL};
        const char* mismatch = read_into(context, row->source, &slot);
        int good = slot._v8VType == row->code_after;
        good = good && ((mismatch == NULL && row->mismatch == NULL) ||
                        (mismatch && row->mismatch && strcmp(mismatch, row->mismatch) == 0));
        if (row->integer != ANY_VARIABLE) {
            /* Compares only as many bytes as the code covers. For -1.9 in an Int32 slot, writing
               four bytes over the 7 gives 4294967295 as a 64-bit number on a little-endian
               machine, but -1 through the cast. */
            const long long held = slot._v8VType == V8_INT32    ? (long long)(int32_t)variable
                                   : slot._v8VType == V8_UINT32 ? (long long)(uint32_t)variable
                                                                : (long long)variable;
            good = good && held == row->integer;
        }
        if (!good) {
            fprintf(stderr, "row %s as %d: code %d, mismatch \"%s\", variable %lld\n", row->source, row->code,
                    slot._v8VType, mismatch ? mismatch : "(none)", (long long)variable);
            /* The negated string literal is always false, so this fails once the row's details
               have been printed. */
            CHECK(!"value row differs");
        }
        /* Comes after the comparison and the printout, since some rows leave text or a box behind. */
        v8_value_clear_ex(fixture_isolate(), context, &slot);
    }
    fixture_free_context(context);
}

TEST_CASE(values, texts_buffers_and_owners) {
    V8Context context = fixture_context();
    /* A string code without a host variable writes the length only. */
    int sentinel = 0;
    /* The owner field starts with a marker address, so the check below shows that a read of the
       length alone leaves it untouched. */
    V8Slot lengths = {V8_STRING, NULL, 0, &sentinel};
    CHECK(read_into(context, "'abc'", &lengths) == NULL);
    CHECK_INT(lengths._v8VSize, 3);
    CHECK(lengths._v8Data == &sentinel);

    /* A function's text is its name; a String object's its text. */
    char16_t* text = NULL;
    V8Slot name = {V8_STRING2, &text, 0, NULL};
    CHECK(read_into(context, "(function namedOne() {})", &name) == NULL);
    CHECK_STR(u8(text), "namedOne");
    /* The host variable and the slot's owner are the same pointer, so the text must not be used
       once the slot is cleared. */
    CHECK(name._v8Data == text);
    v8_value_clear_ex(fixture_isolate(), context, &name);
    V8Slot object = {V8_STRING, &text, 0, NULL};
    CHECK(read_into(context, "new String('boxed')", &object) == NULL);
    CHECK_STR(u8(text), "boxed");
    v8_value_clear_ex(fixture_isolate(), context, &object);
    char* utf8 = NULL;
    V8Slot bytes = {V8_UTF8_STRING, &utf8, 0, NULL};
    CHECK(read_into(context, "'h\\u00e9'", &bytes) == NULL);
    /* Two characters but three bytes, because é takes two in UTF-8. The size counts bytes and
       leaves out the terminating zero. */
    CHECK_INT(bytes._v8VSize, 3);
    CHECK_STR(utf8, "h\xc3\xa9");
    v8_value_clear_ex(fixture_isolate(), context, &bytes);

    /* A symbol's text cannot be made: a null pointer and no length. */
    text = (char16_t*)&sentinel;
    /* Starts with a non-null pointer and a length of 9, so the null and the zero below can only
       come from the read. */
    V8Slot symbol = {V8_STRING, &text, 9, NULL};
    CHECK(read_into(context, "Symbol('s')", &symbol) == NULL);
    CHECK(text == NULL);
    CHECK_INT(symbol._v8VSize, 0);

    /* A typed array's elements are the script's own memory, whatever the slot's element type. */
    double* elements = NULL;
    /* The slot asks for another element type than the script's doubles. The size is still 3, in
       elements and not bytes, and the host's write of 2.5 becomes visible to the script through
       the global that refers to the array. */
    V8Slot typed = {0x100006, &elements, 0, NULL};
    CHECK(read_into(context, "globalThis.shared = new Float64Array([1, 2, 3]); shared", &typed) == NULL);
    CHECK_INT(typed._v8VSize, 3);
    CHECK(elements != NULL && elements[1] == 2.0);
    if (elements) elements[0] = 2.5;
    CHECK_STR(eval_string(context, "String(shared[0])"), "2.5");
    v8_value_clear_ex(fixture_isolate(), context, &typed);

    unsigned char* view = NULL;
    V8Slot data_view = {V8_ARRAY_BUFFER_VIEW, &view, 0, NULL};
    /* The view starts at offset 1 and spans two bytes, so the pointer leads to 8 and 7 and not to
       the start of the buffer. */
    CHECK(read_into(context, "new DataView(new Uint8Array([9, 8, 7, 6]).buffer, 1, 2)", &data_view) == NULL);
    CHECK_INT(data_view._v8VSize, 2);
    CHECK(view && view[0] == 8 && view[1] == 7);
    v8_value_clear_ex(fixture_isolate(), context, &data_view);
    V8Slot buffer = {V8_ARRAY_BUFFER, NULL, 0, NULL};
    CHECK(read_into(context, "new ArrayBuffer(16)", &buffer) == NULL);
    CHECK_INT(buffer._v8VSize, 16);
    /* Without a host variable only the size is filled in and no owner is left, so this slot needs
       no clearing. */
    CHECK(buffer._v8Data == NULL);

    /* A box read leaves the same box as owner and in the host variable. */
    void* box = NULL;
    V8Slot array = {V8_ARRAY, &box, 0, NULL};
    CHECK(read_into(context, "[1, 2, 3, 4]", &array) == NULL);
    /* For an array the size is its number of elements. */
    CHECK_INT(array._v8VSize, 4);
    CHECK(box != NULL && array._v8Data == box);
    v8_value_clear_ex(fixture_isolate(), context, &array);

    /* Objects the bridge did not wrap carry no host object. */
    void* host = &sentinel;
    /* The variable starts non-null, so the null below proves that the read wrote it. */
    V8Slot plain = {V8_OBJECT, &host, 0, NULL};
    CHECK(read_into(context, "({ a: 1 })", &plain) == NULL);
    CHECK(host == NULL);
    fixture_free_context(context);
}

TEST_CASE(values, a_null_value_resets_the_slot) {
    fixture_isolate();
    int16_t variable = 5;
    int owner = 0;
    /* Variable, length and owner all start non-zero, so each reset is visible. This differs from a
       script's undefined, which leaves an Int32 variable at its old value in the table above. */
    V8Slot slot = {V8_INT16, &variable, 4, &owner};
    CHECK(v8_value_get(fixture_isolate(), NULL, NULL, NULL, &slot) == NULL);
    CHECK_INT(variable, 0);
    CHECK_INT(slot._v8VSize, 0);
    CHECK(slot._v8Data == NULL);
    CHECK_INT(v8_value_get_type(fixture_isolate(), NULL, NULL, NULL), 0);
}
