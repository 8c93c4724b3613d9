/* Class, object and function templates: the host's callbacks as the scripts reach them. */
#include "jsbridge/tests/Harness.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Registers host classes, functions and constants as templates, lets scripts use them, and checks
   both the scripts' results and what the callbacks noted in one static recorder. The templates are
   built once, on first use, and every test makes its contexts from that same global template.
   Constructing a class from a script allocates a host object, which method and property callbacks
   get back from the receiver and the free callback releases. The recorder carries on from one test
   to the next, so many checks compare with a count taken just before. */
typedef struct THostObject {
    int id;
    int32_t stored;
} THostObject;

/* The counters only grow, and the last_ fields hold what the latest call left. enum_count goes the
   other way: a test sets it to tell named_enum how many names to report. */
typedef struct TRecorder {
    int news, frees, method_calls, static_calls, global_calls;
    int named_gets, named_sets, length_calls, enum_calls;
    void* last_host;
    void* last_new;
    char last_class[64];
    int null_name_seen;
    int32_t enum_count;
} TRecorder;
static TRecorder seen;

/* The id is the counter after its increment, so ids start at 1 and host_method's result is at
   least 1000 for a real object with a non-negative x. The name is that of the class being
   constructed, so a script's subclass shows up under its own name. The pointer returned here is
   the one that later callbacks receive as host. */
static ExternalObject host_new(V8Persistent wrapper, V8FunctionCallbackInfo info, const char16_t* name,
                               void* context_data, void* data) {
    (void)wrapper; (void)info; (void)context_data; (void)data;
    THostObject* object = calloc(1, sizeof *object);
    seen.last_new = object;
    object->id = ++seen.news;
    snprintf(seen.last_class, sizeof seen.last_class, "%s", u8(name));
    return object;
}

/* Releases with free, so a host object given to a class with this callback must come from calloc
   or malloc, including one that a test wraps by hand. */
static void host_free(ExternalObject object) {
    ++seen.frees;
    free(object);
}

/* m(x): the host object's id times 1000 plus x, or -1 without a host object. */
static void host_method(ExternalObject host, V8FunctionCallbackInfo info, void* context_data, void* data) {
    (void)context_data; (void)data;
    /* Counted before anything else, so a call refused for its arguments or its receiver shows as
       an unchanged count. */
    ++seen.method_calls;
    seen.last_host = host;
    int32_t x = 0;
    V8Slot argument = {V8_INT32, &x, 0, NULL};
    /* The text of a failed read goes straight to v8_error_clear. The callback then carries on with
       whatever x holds, which is 0 unless the read wrote it. */
    v8_error_clear(v8_function_argument_get(fixture_isolate(), NULL, info, 0, &argument));
    /* With id 3 and x 5 the result is 3005. Tests take it modulo 1000 to check x without knowing
       the id; -1 stays -1 under that operation, so a missing host object remains visible. */
    int32_t result = host ? ((THostObject*)host)->id * 1000 + x : -1;
    V8Slot slot = {V8_INT32, &result, 0, NULL};
    v8_function_result_set(fixture_isolate(), NULL, info, &slot);
}

/* Sets no result, so the script gets undefined. The class's static s and the global none share
   this callback and therefore one counter. */
static void static_function(V8FunctionCallbackInfo info, void* context_data, void* data) {
    (void)info; (void)context_data; (void)data;
    ++seen.static_calls;
}

/* Returns what property_set stored, or 0 before the first set because the object comes zeroed from
   calloc. As in host_method, -1 stands for a receiver without a host object. */
static void property_get(ExternalObject host, V8PropertyCallbackInfo info, void* context_data, void* data) {
    (void)context_data; (void)data;
    int32_t value = host ? ((THostObject*)host)->stored : -1;
    V8Slot slot = {V8_INT32, &value, 0, NULL};
    v8_property_value_set(fixture_isolate(), NULL, info, &slot);
}

static void property_set(ExternalObject host, V8PropertyCallbackInfo info, V8Value value, void* context_data, void* data) {
    (void)context_data; (void)data;
    int32_t number = 0;
    V8Slot slot = {V8_INT32, &number, 0, NULL};
    v8_error_clear(v8_property_value_get(fixture_isolate(), NULL, info, value, &slot));
    /* Without a host object there is nowhere to keep the number, so it is dropped. */
    if (host) ((THostObject*)host)->stored = number;
}

/* Answers every string name it is asked for, so b.anything becomes "named:anything". A symbol key
   arrives as a null name; returning without a value leaves the lookup unanswered, and the script
   sees undefined. */
static void named_get(ExternalObject host, const char16_t* name, V8PropertyCallbackInfo info, void* context_data,
                      void* data) {
    (void)host; (void)context_data; (void)data;
    ++seen.named_gets;
    if (!name) {
        seen.null_name_seen = 1;
        return;
    }
    char16_t* text = (char16_t*)u16("named:");
    char buffer[128];
    snprintf(buffer, sizeof buffer, "named:%s", u8(name));
    text = (char16_t*)u16(buffer);
    V8Slot slot = {V8_STRING, &text, 0, NULL};
    v8_property_value_set(fixture_isolate(), NULL, info, &slot);
}

static void named_set(ExternalObject host, const char16_t* name, V8PropertyCallbackInfo info, V8Value value,
                      void* context_data, void* data) {
    (void)host; (void)name; (void)info; (void)value; (void)context_data; (void)data;
    ++seen.named_sets;
}

/* The array holds two names, so enum_count has to stay between 0 and 2; a larger count would have
   the names read past its end. Zero reports an empty list. */
static void named_enum(ExternalObject host, V8PropertyCallbackInfo info, void* context_data, void* data) {
    (void)host; (void)context_data; (void)data;
    ++seen.enum_calls;
    const char16_t* names[] = {u"alpha", u"beta"};
    v8_property_enums_set(fixture_isolate(), NULL, info, names, seen.enum_count);
}

static void indexed_get(ExternalObject host, int32_t index, V8PropertyCallbackInfo info, void* context_data, void* data) {
    (void)host; (void)context_data; (void)data;
    /* Element 2 is 20, and a Rows object of length 3 therefore iterates as 0, 10, 20. */
    int32_t value = index * 10;
    V8Slot slot = {V8_INT32, &value, 0, NULL};
    v8_property_value_set(fixture_isolate(), NULL, info, &slot);
}

static void indexed_delete(ExternalObject host, int32_t index, V8PropertyCallbackInfo info, void* context_data, void* data) {
    (void)host; (void)index; (void)info; (void)context_data; (void)data;
}

static int32_t indexed_length(ExternalObject host, V8PropertyCallbackInfo info, void* context_data, void* data) {
    (void)host; (void)info; (void)context_data; (void)data;
    /* Counted so that a test can tell that each read of length asks the host again instead of
       using a remembered number. */
    ++seen.length_calls;
    return 3;
}

/* The classes of this process: A (counted constructor), B, C inheriting A, and the free rules. */
static TClassTemplateClassData class_a, class_b, class_c, class_strong, class_kept, class_rows;
/* These records are static because their addresses are handed to the templates, which serve every
   later context. A record still matters after registration: the construction test changes class_a
   and sees plain calls to A behave differently. */
static TClassTemplateFunctionData method_a, method_b, method_none, static_none, global_none;
static TClassTemplatePropertyData property_a;
static TClassTemplateNamedPropertyData named_b;
static TClassTemplateIndexedPropertyData indexed_b;
/* Null until classes() has finished building, which is how that function knows whether there is
   work to do. */
static V8Box global_template;

/* Fills the record completely before creating the template from it, since the template call
   receives the record. The argument count is an upper limit: A with 1 accepts none or one argument
   and refuses two, while -1 sets no limit. The base is only noted here; the templates themselves
   are linked separately. */
static void class_data(TClassTemplateClassData* data, const char16_t* name, int id, int flags, int args,
                       TClassTemplateClassData* base) {
    memset(data, 0, sizeof *data);
    data->_name = name;
    data->_id = id;
    data->_new = host_new;
    data->_free = host_free;
    data->_flags = flags;
    data->_new_args_count = args;
    data->_base = base;
    data->_template = v8_class_template_new(fixture_isolate(), data);
}

/* The callback is passed as void* because methods and static functions have different signatures;
   the caller must register the record with the call that fits the callback. The name may be NULL,
   as for the global function, which gets its name when it is added to the global template. */
static void function_data(TClassTemplateFunctionData* data, const char16_t* name, void* func, int args) {
    memset(data, 0, sizeof *data);
    data->_name = name;
    data->_func = func;
    data->_args_count = args;
}

/* Builds everything on the first call and returns the same box from then on, so all contexts share
   the records and templates. The boxes are handed to the fixture, and a test must not free what it
   gets from here. */
static V8Box classes(void) {
    if (global_template) return global_template;
    V8Isolate isolate = fixture_isolate();
    class_data(&class_a, u"A", 1, 0, 1, NULL);
    class_data(&class_b, u"B", 2, 0, -1, NULL);
    class_data(&class_c, u"C", 3, 0, -1, &class_a);
    class_data(&class_strong, u"Strong", 4, V8_WRAPPER_STRONG, -1, NULL);
    class_data(&class_kept, u"Kept", 5, V8_WRAPPER_NO_FREE, -1, NULL);
    class_data(&class_rows, u"Rows", 6, 0, -1, NULL);
    /* Both templates have to exist by now. This link is what lets A's methods accept a C instance
       as their receiver, which the receiver test relies on. */
    v8_class_template_inherit(isolate, class_c._template, class_a._template);
    /* The two records share a name and a callback but not the limit: A's m takes at most one
       argument, while the m of B, Strong and Kept takes any number. */
    function_data(&method_a, u"m", (void*)host_method, 1);
    function_data(&method_b, u"m", (void*)host_method, -1);
    function_data(&method_none, u"none", (void*)host_method, 0);
    function_data(&static_none, u"s", (void*)static_function, 0);
    function_data(&global_none, NULL, (void*)static_function, 0);
    v8_class_template_method(isolate, class_a._template, &method_a, 0);
    v8_class_template_method(isolate, class_a._template, &method_none, 1);
    v8_class_template_method(isolate, class_b._template, &method_b, 0);
    v8_class_template_method(isolate, class_strong._template, &method_b, 0);
    v8_class_template_method(isolate, class_kept._template, &method_b, 0);
    v8_class_template_static_method(isolate, class_a._template, &static_none, 0);
    memset(&property_a, 0, sizeof property_a);
    property_a._name = u"p";
    property_a._get = (void*)property_get;
    property_a._set = (void*)property_set;
    v8_class_template_property(isolate, class_a._template, &property_a, 0);
    memset(&named_b, 0, sizeof named_b);
    named_b._get = named_get;
    named_b._set = named_set;
    named_b._enum = named_enum;
    v8_class_template_named_property(isolate, class_b._template, &named_b);
    memset(&indexed_b, 0, sizeof indexed_b);
    indexed_b._get = indexed_get;
    indexed_b._delete = indexed_delete;
    indexed_b._length = indexed_length;
    v8_class_template_indexed_property(isolate, class_rows._template, &indexed_b);
    v8_class_template_iterable(isolate, class_rows._template);
    /* The limit is a local variable, so its value has to be taken during the registration call.
       The last test reads A.LIMIT from a second context, long after this function has returned. */
    int32_t limit = 7;
    V8Slot constant = {V8_INT32, &limit, 0, NULL};
    v8_class_template_const(isolate, class_a._template, u"LIMIT", &constant);
    global_template = v8_object_template_new(isolate, 0);
    /* The global name is given separately from the name in the class record; here the two agree
       for each class. */
    v8_global_add_class(isolate, global_template, u"A", class_a._template);
    v8_global_add_class(isolate, global_template, u"B", class_b._template);
    v8_global_add_class(isolate, global_template, u"C", class_c._template);
    v8_global_add_class(isolate, global_template, u"Strong", class_strong._template);
    v8_global_add_class(isolate, global_template, u"Kept", class_kept._template);
    v8_global_add_class(isolate, global_template, u"Rows", class_rows._template);
    V8Box global_function = v8_function_template_new(isolate, &global_none);
    fixture_keep_box(global_function);
    TClassTemplateClassData* all[] = {&class_a, &class_b, &class_c, &class_strong, &class_kept, &class_rows};
    /* Every class template is kept by the fixture along with the global template, since tests also
       use one directly, as when a host object is wrapped with class_b's template. */
    for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i) fixture_keep_box(all[i]->_template);
    v8_global_add_function(isolate, global_template, u"none", global_function);
    double pi = 3.5;
    V8Slot pi_slot = {V8_DOUBLE, &pi, 0, NULL};
    v8_global_add_constant(isolate, global_template, u"HALF", &pi_slot);
    fixture_keep_box(global_template);
    return global_template;
}

/* Turns any outcome into text: 'ok' for undefined, the value's string otherwise, or the error's
   class and message. An arrow function with braces thus reports 'ok' on success. Being set on
   globalThis, it can be defined again by each script in the same context without a redeclaration
   error. */
static const char* attempt_prelude =
    "globalThis.attempt = (f) => { try { const r = f(); return r === undefined ? 'ok' : String(r); }"
    " catch (e) { return e.constructor.name + ': ' + e.message; } };\n";

/* Puts the prelude before the body, so the body's last expression is the result. Top-level const
   names outlive the script: a later run in the same context can use them, but must not declare
   them again. */
static const char* run(V8Context context, const char* body) {
    char* script = malloc(strlen(attempt_prelude) + strlen(body) + 1);
    strcpy(script, attempt_prelude);
    strcat(script, body);
    const char* result = eval_string(context, script);
    free(script);
    return result;
}

TEST_CASE(templates, argument_counts) {
    V8Context context = context_with(classes());
    /* A is limited to one argument, so only the two-argument call fails; fewer than the limit is
       fine. B has no limit and takes four. */
    CHECK_STR(run(context, "[attempt(() => new A(1, 2)), attempt(() => { new A(); }), attempt(() => { new A(1); }),"
                           " attempt(() => { new B(1, 2, 3, 4); })].join('|')"),
              "Error: Argument count does not match constructor definition|ok|ok|ok");
    const int calls = seen.method_calls;
    CHECK_STR(run(context, "[attempt(() => new A().none(1)), attempt(() => A.s(1)), attempt(() => none(1)),"
                           " attempt(() => { A.s(); none(); })].join('|')"),
              "Error: Argument count does not match class function definition|"
              "Error: Argument count does not match function definition|"
              "Error: Argument count does not match function definition|ok");
    /* The refused none(1) never reached host_method. */
    CHECK_INT(seen.method_calls, calls);
    /* An absolute count: one call from A.s() and one from none(), with the refused calls left out.
       It holds only as long as no earlier test calls either function. */
    CHECK_INT(seen.static_calls, 2);
    fixture_free_context(context);
}

TEST_CASE(templates, construction) {
    V8Context context = context_with(classes());
    const int before = seen.news;
    /* A call without new still constructs, and makes exactly one host object. Its id is at least
       1, so m(5) is 1005 or more. */
    CHECK_STR(run(context, "const plain = A(); [plain instanceof A, plain.m(5) > 1000].join(' ')"), "true true");
    CHECK_INT(seen.news, before + 1);
    CHECK_STR(run(context, "class Sub extends A {}; String(new Sub().m(1) % 1000)"), "1");
    CHECK_STR(seen.last_class, "Sub");
    fixture_free_context(context);
    /* With a script constructor, a plain call makes its instance through it. */
    context = context_with(classes());
    void* made = NULL;
    V8Slot slot = {V8_CLASS_CONSTRUCTOR, &made, 0, NULL};
    CHECK_INT(eval_into(context, "class Made extends A { constructor() { super(); this.made = 'yes'; } }; Made", &slot), 1);
    /* From here a plain A() goes through the script's constructor. Its super() call makes the one
       host object, so the count grows by one, not two. */
    class_a._constructor = made;
    const int news = seen.news;
    CHECK_STR(run(context, "const made = A(); [made.made, made instanceof A, made.m(0) > 0].join(' ')"), "yes true true");
    CHECK_INT(seen.news, news + 1);
    /* class_a outlives this test, so the constructor is taken out before the slot that holds it is
       cleared; otherwise later plain calls would reach a released constructor. */
    class_a._constructor = NULL;
    v8_value_clear_ex(fixture_isolate(), context, &slot);
    fixture_free_context(context);
}

TEST_CASE(templates, lifetime_of_wrapped_objects) {
    V8Context context = context_with(classes());
    /* What earlier cases left goes first. */
    CHECK_STR(run(context, "gc(); gc(); 'clean'"), "clean");
    /* The baseline is taken after a collection, so leftovers that die later cannot disturb the
       differences below. */
    const int count = v8_object_count(NULL, NULL);
    int frees = seen.frees;
    CHECK_STR(run(context, "globalThis.keep = [new B(), new B()]; 'made'"), "made");
    CHECK_INT(v8_object_count(NULL, NULL), count + 2);
    CHECK_STR(run(context, "keep = null; gc(); gc(); 'gone'"), "gone");
    CHECK_INT(v8_object_count(NULL, NULL), count);
    CHECK_INT(seen.frees, frees + 2);
    frees = seen.frees;
    /* Constructed inside a function so that no global holds it. Its pointer has to be saved before
       the next construction overwrites last_new. */
    CHECK_STR(run(context, "(() => { new Kept(); })(); 'made'"), "made");
    void* kept = seen.last_new;
    CHECK_STR(run(context, "globalThis.strong = new Strong(); 'made'"), "made");
    /* The box has to be fetched while the global still refers to the object, because the script is
       about to drop its own reference. */
    V8Box strong = v8_class_template_get(fixture_isolate(), context, u"strong");
    CHECK_STR(run(context, "strong = null; gc(); gc(); 'gone'"), "gone");
    /* Only the Strong object remains. The Kept wrapper has gone from the count, yet the free
       callback was not called for it. */
    CHECK_INT(v8_object_count(NULL, NULL), count + 1);
    CHECK_INT(seen.frees, frees);
    /* Made weak again, the strong one goes too. */
    v8_object_make_weak(fixture_isolate(), context, strong, 1);
    /* The box is released before the collection, so that the host no longer holds the object
       through it. */
    v8_class_template_free(strong);
    CHECK_STR(run(context, "gc(); gc(); 'gone'"), "gone");
    CHECK_INT(v8_object_count(NULL, NULL), count);
    CHECK_INT(seen.frees, frees + 1);
    /* Taken afresh for the second half, which expects one more free. */
    frees = seen.frees;
    /* The host keeps what it owns (flag 4). */
    free(kept);

    /* A host object wrapped by the host: strong while it says so. */
    THostObject* host = calloc(1, sizeof *host);
    host->id = 77;
    /* Here the host supplies the object, so host_new does not run and last_new is unchanged. From
       now on the free callback owns the release, and the test must not free it itself. */
    V8Box object = v8_object_new(fixture_isolate(), context, class_b._template, NULL, host, &class_b, 2);
    CHECK(v8_object_unwrap(fixture_isolate(), object) == host);
    CHECK_INT(v8_object_count(NULL, NULL), count + 1);
    /* With 0 the wrapper survives collections although no script refers to it; with 1 the next
       collections take it, and host_free runs once. */
    v8_object_make_weak(fixture_isolate(), context, object, 0);
    CHECK_STR(run(context, "gc(); gc(); 'kept'"), "kept");
    CHECK_INT(v8_object_count(NULL, NULL), count + 1);
    v8_object_make_weak(fixture_isolate(), context, object, 1);
    CHECK_STR(run(context, "gc(); gc(); 'released'"), "released");
    CHECK_INT(v8_object_count(NULL, NULL), count);
    CHECK_INT(seen.frees, frees + 1);
    fixture_free_context(context);
}

/* What a context's globals and closures still hold goes with the context: the host hears each free. */
TEST_CASE(templates, a_freed_context_frees_what_its_scripts_held) {
    V8Context context = context_with(classes());
    CHECK_STR(run(context, "gc(); gc(); 'clean'"), "clean");
    const int count = v8_object_count(NULL, NULL);
    const int frees = seen.frees;
    /* Three objects in two kinds of places: two in an array on the global object and one held by a
       top-level constant and a closure. */
    CHECK_STR(run(context, "globalThis.keep = [new B(), new B()]; const held = new B();"
                           " globalThis.later = () => held; 'made'"),
              "made");
    CHECK_INT(v8_object_count(NULL, NULL), count + 3);
    fixture_free_context(context);
    /* Checked straight after the context is freed, with no collection requested in between, so the
       frees must have happened by the time that call returns. */
    CHECK_INT(v8_object_count(NULL, NULL), count);
    CHECK_INT(seen.frees, frees + 3);
}

/* Calls A's method on receivers of different kinds: A and what derives from it get their host
   object, a plain object gets none, and an unrelated host class is refused before the callback.
   The loop repeats the same six receivers 300 times, with collections at rounds 50, 150 and 250,
   and requires the first answer each time. */
TEST_CASE(templates, receivers_of_other_classes) {
    V8Context context = context_with(classes());
    int calls = seen.method_calls;
    CHECK_STR(run(context, "attempt(() => A.prototype.m.call(new B(), 1))"), "TypeError: Illegal invocation");
    CHECK_INT(seen.method_calls, calls);
    CHECK_STR(run(context, "[attempt(() => A.prototype.m.call(new C(), 2) % 1000),"
                           " attempt(() => { class S extends A {}; return new S().m(3) % 1000; }),"
                           " attempt(() => A.prototype.m.call({}, 4))].join('|')"),
              "2|3|-1");
    /* The plain object was the last receiver in the list, so its call is the one recorded here.
       Reordering the list would break this check. */
    CHECK(seen.last_host == NULL);
    /* Again and again, across collections and with an instance whose map changed: the maps the
     * handler knows never let another class's receiver through or lose a host object. */
    CHECK_STR(run(context, "const own = new A(), other = new B(), sub = new C(), rows = new Rows(); own.extra = 1;\n"
                           "const receivers = [own, other, sub, {}, rows, new A()];\n"
                           "const once = () => receivers.map((r) => attempt(() => A.prototype.m.call(r, 1) % 1000)).join('|');\n"
                           "const first = once(); let same = true;\n"
                           "for (let i = 0; i < 300; i++) { if (once() !== first) same = false; if (i % 100 === 50) gc(); }\n"
                           "first + ' ' + same"),
              "1|TypeError: Illegal invocation|1|-1|TypeError: Illegal invocation|1 true");
    /* An engine object with two internal fields of its own is no host object. */
    CHECK_STR(eval_string(context, "import('node:zlib').then((zlib) => {\n"
                                   "  const handle = zlib.createGzip()._handle;\n"
                                   "  return String(A.prototype.m.call(handle, 5)); })"),
              "-1");
    fixture_free_context(context);
}

TEST_CASE(templates, named_and_indexed_handlers) {
    V8Context context = context_with(classes());
    seen.enum_count = 2;
    const int gets = seen.named_gets;
    /* Only b.anything reaches the handler. The method m is found without asking it, which is why
       the count grows by one. */
    CHECK_STR(run(context, "const b = new B(); [b.anything, typeof b.m].join(' ')"), "named:anything function");
    CHECK_INT(seen.named_gets, gets + 1);
    CHECK_STR(run(context, "const b2 = new B(); String(b2[Symbol('missing')])"), "undefined");
    CHECK(seen.null_name_seen);
    CHECK_STR(run(context, "Object.keys(new B()).join(',')"), "alpha,beta");
    /* JSON text is used because joining an empty list would give an empty string, which says less
       about what came back. */
    seen.enum_count = 0;
    CHECK_STR(run(context, "JSON.stringify(Object.keys(new B()))"), "[]");
    const int lengths = seen.length_calls;
    /* Two reads of length make two host calls; reading s[2] adds none. */
    CHECK_STR(run(context, "const s = new Rows(); [s.length, s.length, s[2]].join(' ')"), "3 3 20");
    CHECK_INT(seen.length_calls, lengths + 2);
    CHECK_STR(run(context, "s.own = 1; Object.keys(s).join(',')"), "0,1,2,length,own");
    /* Rows iterate as arrays do; A was not made iterable. */
    CHECK_STR(run(context, "const seen = []; for (const e of s) seen.push(e); [seen.join(' '), [...new Rows()].length,"
                           " typeof new A()[Symbol.iterator]].join('|')"),
              "0 10 20|3|undefined");
    /* The assignment goes through property_set into the host object and the read comes back
       through property_get, while the two constants come from the templates. */
    CHECK_STR(run(context, "const a = new A(); a.p = 41; [a.p, A.LIMIT, HALF].join(' ')"), "41 7 3.5");
    fixture_free_context(context);
    V8Context later = context_with(classes());
    CHECK_STR(run(later, "String(A.LIMIT)"), "7");
    fixture_free_context(later);
}
