/* The call record behind a host callback's information: the leading numeric and boolean
 * arguments the handlers read ahead, the numeric results a host leaves in it, and the receivers
 * the method handler finds through the maps it knows. */
#include "jsbridge/tests/Harness.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Width of the host form of codes 1 to 11. */
static size_t width_of(int32_t code) {
    /* The default takes the 64-bit integers and the double. A code such as V8_DATE would also get
       8, but probe asks for a width only where the record marks the position ready. */
    switch (code) {
    case V8_BOOLEAN: case V8_INT8: case V8_UINT8: return 1;
    case V8_INT16: case V8_UINT16: return 2;
    case V8_INT32: case V8_UINT32: case V8_FLOAT: return 4;
    default: return 8;
    }
}

/* Each argument has a cell of 8 bytes whatever its code, so index 2 starts 16 bytes past _args. A
   narrower value is compared from the first byte of its cell. */
static const char* record_arg(const V8CallRecord* call, int index) {
    return (const char*)call + offsetof(V8CallRecord, _args) + 8 * (size_t)index;
}

/* The slot takes the address of the pointer to the text, not the text itself, hence the local copy
   without const. */
static void answer_text(V8FunctionCallbackInfo info, const char* text) {
    char16_t* copy = (char16_t*)u16(text);
    V8Slot slot = {V8_STRING, &copy, 0, NULL};
    v8_function_result_set(fixture_isolate(), NULL, info, &slot);
}

/* probe(...): for each of the four leading positions, what the record holds against what the
 * export reads: R ready and equal, X ready but different, m left to the export, which gives a
 * mismatch text, E left to the export although it reads the value; after the argument count as
 * the record gives it ('!' when it differs from the export's). data: the four codes. */
static void probe(V8FunctionCallbackInfo info, void* context_data, void* data) {
    (void)context_data;
    /* The same array that probe_data copied into _args_types, so the export reads each position
       with the code the function declared for it. */
    const int32_t* codes = data;
    const V8CallRecord* call = info;
    char text[32];
    /* n is the length written so far and the marks go on from there: "4:" gives n = 2. Count, '!',
       colon, four marks and the terminator stay well within 32. */
    int n = snprintf(text, sizeof text, "%d%s:", call->_argc,
                     call->_argc == v8_function_argument_count(info) ? "" : "!");
    for (int i = 0; i < 4; ++i) {
        /* Starts at zero on every pass, so a value read for an earlier position cannot pass for
           this one's. */
        uint64_t value = 0;
        V8Slot slot = {codes[i], &value, -1, NULL};
        char16_t* mismatch = v8_function_argument_get(fixture_isolate(), NULL, info, i, &slot);
        char mark;
        /* Bit i of _ready stands for position i. With signed(1, 'y') bits 0, 2 and 3 are set and
           bit 1 is not, which gives RmRR: the two missing arguments count as ready, the refused
           string does not. Comparing bytes also tells -0 from 0, which == on a float takes for
           equal. */
        if (call->_ready >> i & 1u)
            mark = !mismatch && memcmp(&value, record_arg(call, i), width_of(codes[i])) == 0 ? 'R' : 'X';
        else
            mark = mismatch ? 'm' : 'E';
        /* Cleared only after the mark is chosen, since the mark depends on whether there was a
           text. */
        v8_error_clear(mismatch);
        text[n++] = mark;
    }
    /* The first mark overwrote the terminator snprintf had put at n, so the text needs a new one. */
    text[n] = 0;
    answer_text(info, text);
}

/* result(kind, value): answers "export" through the export, then leaves value as code kind in the
 * record. */
static void leave_result(V8FunctionCallbackInfo info, void* context_data, void* data) {
    (void)context_data; (void)data;
    /* The export answers first, so that where the record's code is not one of a number or boolean
       the script still sees "export" instead of undefined. */
    answer_text(info, "export");
    int32_t kind = 0;
    double value = 0;
    V8Slot kind_slot = {V8_INT32, &kind, -1, NULL}, value_slot = {V8_DOUBLE, &value, -1, NULL};
    v8_error_clear(v8_function_argument_get(fixture_isolate(), NULL, info, 0, &kind_slot));
    v8_error_clear(v8_function_argument_get(fixture_isolate(), NULL, info, 1, &value_slot));
    /* The info pointer is the record itself, so what is written through it is there for the caller
       once the handler returns. */
    V8CallRecord* call = (V8CallRecord*)info;
    char* target = (char*)call + offsetof(V8CallRecord, _result);
    /* All members begin at the union's first byte, so one copy of 8 bytes puts a value of any
       width at the start of the result cell. The memset below zeroes it first: for kind V8_INT16
       the value takes two bytes and the other six do not come from leftover stack contents. */
    union {
        uint8_t u8; int8_t i8; int16_t i16; uint16_t u16; int32_t i32; uint32_t u32; int64_t i64; uint64_t u64;
        float f; double d;
    } v;
    memset(&v, 0, sizeof v);
    switch (kind) {
    /* A test against zero, not a cast: 0.5 counts as true here, while a cast to uint8_t would cut
       it to 0. */
    case V8_BOOLEAN: v.u8 = value != 0; break;
    case V8_INT8: v.i8 = (int8_t)value; break;
    case V8_UINT8: v.u8 = (uint8_t)value; break;
    case V8_INT16: v.i16 = (int16_t)value; break;
    case V8_UINT16: v.u16 = (uint16_t)value; break;
    case V8_INT32: v.i32 = (int32_t)value; break;
    case V8_UINT32: v.u32 = (uint32_t)value; break;
    /* The value arrives as a double, so 64-bit results are exact only up to 2 to the 53rd; the
       rows stay with -5 and 5. */
    case V8_INT64: v.i64 = (int64_t)value; break;
    case V8_UINT64: v.u64 = (uint64_t)value; break;
    case V8_FLOAT: v.f = (float)value; break;
    /* Also reached by kinds 0, 12 and 201. The cell then holds a double that the script must not
       see, because the code beside it names no number or boolean. */
    default: v.d = value; break;
    }
    memcpy(target, &v, 8);
    /* The kind goes in unchecked, which lets a row leave a code outside the known ones. */
    call->_result_type = kind;
}

/* A method handler gets the host object before the other arguments. Dropping it and passing on the
   rest makes a method give the same marks as the static function with the same codes. */
static void probe_method(ExternalObject host, V8FunctionCallbackInfo info, void* context_data, void* data) {
    (void)host;
    probe(info, context_data, data);
}

/* Same forwarding as probe_method, for results: the record reached through a method call takes a
   result just as a function's does. */
static void leave_method_result(ExternalObject host, V8FunctionCallbackInfo info, void* context_data, void* data) {
    (void)host;
    leave_result(info, context_data, data);
}

/* Writes four of the cell's eight bytes and leaves the others as they were; the code V8_INT32 says
   how many count. */
static void leave_int32(V8CallRecord* call, int32_t value) {
    memcpy((char*)call + offsetof(V8CallRecord, _result), &value, sizeof value);
    call->_result_type = V8_INT32;
}

/* A property's info is cast to the same record type as a function's, so an accessor leaves its
   result in the same two fields. */
static void quick_get(ExternalObject host, V8PropertyCallbackInfo info, void* context_data, void* data) {
    (void)host; (void)context_data; (void)data;
    leave_int32((V8CallRecord*)info, 41);
}

/* The name is not looked at, so whichever name reaches this handler reads as 2.5. The row that
   reads q.fast and q.length expects 41 and 2, so neither of those may be answered here. */
static void quick_named(ExternalObject host, const char16_t* name, V8PropertyCallbackInfo info, void* context_data,
                        void* data) {
    (void)host; (void)name; (void)context_data; (void)data;
    V8CallRecord* call = (V8CallRecord*)info;
    /* A fraction, so the value comes through whole only if the cell is read as a double. */
    const double half = 2.5;
    memcpy((char*)call + offsetof(V8CallRecord, _result), &half, sizeof half);
    call->_result_type = V8_DOUBLE;
}

static void quick_indexed(ExternalObject host, int32_t index, V8PropertyCallbackInfo info, void* context_data,
                          void* data) {
    (void)host; (void)context_data; (void)data;
    /* Depends on the index, so q[4] giving 12 shows that the handler got the right one. */
    leave_int32((V8CallRecord*)info, index * 3);
}

/* Keeps every element: a boolean false in the record. */
static void quick_delete(ExternalObject host, int32_t index, V8PropertyCallbackInfo info, void* context_data,
                         void* data) {
    (void)host; (void)index; (void)context_data; (void)data;
    V8CallRecord* call = (V8CallRecord*)info;
    /* Clears the whole cell, although a boolean needs only its first byte. */
    memset((char*)call + offsetof(V8CallRecord, _result), 0, 8);
    call->_result_type = V8_BOOLEAN;
}

/* The length goes back as the return value and not through the record. quick_indexed does not
   check against it, so q[4] still answers. */
static int32_t quick_length(ExternalObject host, V8PropertyCallbackInfo info, void* context_data, void* data) {
    (void)host; (void)info; (void)context_data; (void)data;
    return 2;
}

static ExternalObject quick_new(V8Persistent wrapper, V8FunctionCallbackInfo info, const char16_t* name,
                                void* context_data, void* data) {
    (void)wrapper; (void)info; (void)name; (void)context_data; (void)data;
    /* One static int stands as the host of every instance. It does not come from malloc and must
       not be freed, which goes with V8_WRAPPER_NO_FREE on the class. */
    static int host;
    return &host;
}

/* Static, so the class and its member descriptions last as long as the templates built from them,
   which later tests use again. */
static TClassTemplateClassData class_quick;
static TClassTemplateFunctionData probe_signed, probe_unsigned, probe_gapped, probe_first, result_method,
    probe_signed_method, result_method_method;
static TClassTemplatePropertyData quick_property;
static TClassTemplateNamedPropertyData quick_named_data;
static TClassTemplateIndexedPropertyData quick_indexed_data;
/* Each array serves twice: as the declared argument types and as the data probe gets. Entry i
   belongs to argument i. */
static int32_t signed_codes[4] = {V8_INT32, V8_DOUBLE, V8_BOOLEAN, V8_INT64};
static int32_t unsigned_codes[4] = {V8_UINT64, V8_UINT8, V8_FLOAT, V8_INT16};
/* Dates are left to the export: only the numeric ones after them are read ahead. */
static int32_t gapped_codes[4] = {V8_DATE, V8_INT32, V8_DATE, V8_DOUBLE};
static V8Box quick_template;

/* Copies four codes, so an array passed here needs four entries even when fewer arguments are
   declared. The pointer itself stays in _data, so the array must also outlive the template. With
   -1 no count is declared, and the rows call with none to five arguments. */
static void probe_data(TClassTemplateFunctionData* data, const char16_t* name, void* func, int32_t* codes) {
    memset(data, 0, sizeof *data);
    data->_name = name;
    data->_func = func;
    data->_data = codes;
    data->_args_count = -1;
    if (codes) memcpy(data->_args_types, codes, 4 * sizeof(int32_t));
}

static V8Box quick_classes(void) {
    /* Built once and handed out again. A second build would clear the static descriptions while
       templates made from them are still in use. */
    if (quick_template) return quick_template;
    V8Isolate isolate = fixture_isolate();
    memset(&class_quick, 0, sizeof class_quick);
    class_quick._name = u"Quick";
    class_quick._id = 20;
    class_quick._new = quick_new;
    class_quick._flags = V8_WRAPPER_NO_FREE;
    class_quick._new_args_count = -1;
    /* Made after the fields above are filled in. The members below are attached through the box
       stored here. */
    class_quick._template = v8_class_template_new(isolate, &class_quick);
    probe_data(&probe_signed, u"signed", (void*)probe, signed_codes);
    probe_data(&probe_unsigned, u"unsigned", (void*)probe, unsigned_codes);
    probe_data(&probe_gapped, u"gapped", (void*)probe, gapped_codes);
    /* One argument declared: the codes past it are not read ahead. */
    probe_data(&probe_first, u"first", (void*)probe, signed_codes);
    /* Same codes as "signed", but only position 0 is ready. The export still reads the other three
       from the data array, which gives REEE for first(4). */
    probe_first._args_count = 1;
    /* The two zeros fill the array up to the four entries probe_data copies. */
    int32_t result_codes[4] = {V8_INT32, V8_DOUBLE, 0, 0};
    probe_data(&result_method, u"result", (void*)leave_result, result_codes);
    result_method._args_count = 2;
    /* result_codes ends with this function, so the pointer probe_data stored must not stay.
       leave_result does not use its data. */
    result_method._data = NULL;
    v8_class_template_static_method(isolate, class_quick._template, &probe_signed, 0);
    v8_class_template_static_method(isolate, class_quick._template, &probe_unsigned, 0);
    v8_class_template_static_method(isolate, class_quick._template, &probe_gapped, 0);
    v8_class_template_static_method(isolate, class_quick._template, &probe_first, 0);
    v8_class_template_static_method(isolate, class_quick._template, &result_method, 0);
    /* The copies are taken once the originals are complete, so the methods share name, codes and
       count. Only the function differs, as a method handler has the host as an extra first
       parameter. */
    probe_signed_method = probe_signed;
    probe_signed_method._func = (void*)probe_method;
    result_method_method = result_method;
    result_method_method._func = (void*)leave_method_result;
    v8_class_template_method(isolate, class_quick._template, &probe_signed_method, 0);
    v8_class_template_method(isolate, class_quick._template, &result_method_method, 0);
    memset(&quick_property, 0, sizeof quick_property);
    quick_property._name = u"fast";
    quick_property._get = (void*)quick_get;
    v8_class_template_property(isolate, class_quick._template, &quick_property, 0);
    memset(&quick_named_data, 0, sizeof quick_named_data);
    quick_named_data._get = quick_named;
    v8_class_template_named_property(isolate, class_quick._template, &quick_named_data);
    memset(&quick_indexed_data, 0, sizeof quick_indexed_data);
    quick_indexed_data._get = quick_indexed;
    quick_indexed_data._delete = quick_delete;
    quick_indexed_data._length = quick_length;
    v8_class_template_indexed_property(isolate, class_quick._template, &quick_indexed_data);
    /* Handed to the fixture and not freed here, since later calls return the same template. */
    fixture_keep_box(class_quick._template);
    quick_template = v8_object_template_new(isolate, 0);
    v8_global_add_class(isolate, quick_template, u"Quick", class_quick._template);
    fixture_keep_box(quick_template);
    return quick_template;
}

typedef struct TRow {
    const char* call;
    const char* expected;
} TRow;

/* Every row is tried and compared as text. The location reported is this helper's own, so the
   message carries the call to show which row differs. */
static void check_rows(V8Context context, const TRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const char* actual = eval_string(context, rows[i].call);
        if (strcmp(actual, rows[i].expected) != 0) {
            char text[512];
            snprintf(text, sizeof text, "%s gives \"%s\", expected \"%s\"", rows[i].call, actual, rows[i].expected);
            harness_fail(__FILE__, __LINE__, text);
        }
    }
}

TEST_CASE(templates, leading_arguments_in_the_call_record) {
    V8Context context = context_with(quick_classes());
    /* R says only that record and export agree, not what the value is. The same number can be
       taken or refused by code: unsigned(-1, -1) would be mR, as V8_UINT64 refuses -1 and V8_UINT8
       takes it. Dates in "gapped" stay E even with no arguments. */
    static const TRow rows[] = {
        {"Quick.signed(5, 1.5, true, 7n)", "4:RRRR"},
        {"Quick.signed()", "0:RRRR"},
        {"Quick.signed(undefined, null, undefined, null)", "4:RRRR"},
        {"Quick.signed(2 ** 40, new Date(5), false, -3)", "4:RRRR"},
        {"Quick.signed(-1.5, 10n, true, 3.7)", "4:RRRR"},
        {"Quick.signed(1, 2, true, 4, 5)", "5:RRRR"},
        {"new Quick().signed(5, 1.5, true, 7n)", "4:RRRR"},
        {"new Quick().signed(1, 'y')", "2:RmRR"},
        /* What the export refuses stays for it: its text is the one the host raises. */
        {"Quick.signed('x', 'y', 1, 2 ** 70)", "4:mmmm"},
        {"Quick.signed({}, [], 'true', NaN)", "4:mmmm"},
        {"Quick.signed(1, 'y')", "2:RmRR"},
        {"Quick.unsigned(-1, 300, 0.1, -40000)", "4:mRRR"},
        {"Quick.unsigned(2 ** 53, -1, 1e40, 70000)", "4:RRRR"},
        {"Quick.unsigned(3, 255, -0, 32767)", "4:RRRR"},
        {"Quick.unsigned(3n, 2n ** 70n, 1n, -1n)", "4:RRRR"},
        {"Quick.gapped(new Date(5), 2, new Date(7), 1.5)", "4:ERER"},
        {"Quick.gapped()", "0:ERER"},
        {"Quick.first(4)", "1:REEE"},
    };
    check_rows(context, rows, sizeof rows / sizeof rows[0]);
    fixture_free_context(context);
}

TEST_CASE(templates, results_left_in_the_call_record) {
    V8Context context = context_with(quick_classes());
    /* The first argument is the code and typeof shows the kind of value made from it: 8 and 9 give
       a bigint, the other numeric codes a number. The 0.1 comes back as 0.1 only if it stays a
       double; through a float it would print as 0.10000000149011612. */
    static const TRow rows[] = {
        {"((r) => typeof r + ' ' + r)(Quick.result(1, 1))", "boolean true"},
        {"((r) => typeof r + ' ' + r)(Quick.result(1, 0))", "boolean false"},
        {"((r) => typeof r + ' ' + r)(Quick.result(2, -1))", "number -1"},
        {"((r) => typeof r + ' ' + r)(Quick.result(3, 255))", "number 255"},
        {"((r) => typeof r + ' ' + r)(Quick.result(4, -300))", "number -300"},
        {"((r) => typeof r + ' ' + r)(Quick.result(5, 65535))", "number 65535"},
        {"((r) => typeof r + ' ' + r)(Quick.result(6, -7))", "number -7"},
        {"((r) => typeof r + ' ' + r)(Quick.result(7, 4294967295))", "number 4294967295"},
        {"((r) => typeof r + ' ' + r)(Quick.result(8, -5))", "bigint -5"},
        {"((r) => typeof r + ' ' + r)(Quick.result(9, 5))", "bigint 5"},
        {"((r) => typeof r + ' ' + r)(Quick.result(10, 1.5))", "number 1.5"},
        {"((r) => typeof r + ' ' + r)(Quick.result(11, 0.1))", "number 0.1"},
        /* No code, or one past the numbers and booleans: the export's result stands. */
        {"((r) => typeof r + ' ' + r)(Quick.result(0, 3))", "string export"},
        {"((r) => typeof r + ' ' + r)(Quick.result(12, 3))", "string export"},
        {"((r) => typeof r + ' ' + r)(Quick.result(201, 3))", "string export"},
        /* Accessors and handlers take it as well. */
        {"((q) => [q.fast, q.anything, q[4], delete q[1], q.length].join(' '))(new Quick())", "41 2.5 12 false 2"},
        /* The method handler as the function handler. */
        {"((r) => typeof r + ' ' + r)(new Quick().result(7, 1))", "number 1"},
    };
    check_rows(context, rows, sizeof rows / sizeof rows[0]);
    fixture_free_context(context);
}
