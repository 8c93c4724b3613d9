#include "jsbridge/tests/Harness.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define MAX_CASES 256
static TTestCase cases[MAX_CASES];
static int case_count;
int harness_failures;
static const char* current_case;

void harness_register(const char* group, const char* name, TestCase run) {
    if (case_count < MAX_CASES) cases[case_count++] = (TTestCase){group, name, run};
}

void harness_fail(const char* file, int line, const char* text) {
    ++harness_failures;
    fprintf(stderr, "%s:%d: [%s] check failed: %s\n", file, line, current_case ? current_case : "?", text);
}

void harness_check_str(const char* file, int line, const char* what, const char* actual, const char* expected) {
    if (actual && expected && strcmp(actual, expected) == 0) return;
    if (!actual && !expected) return;
    char text[2048];
    snprintf(text, sizeof text, "%s is \"%s\", expected \"%s\"", what, actual ? actual : "(null)",
             expected ? expected : "(null)");
    harness_fail(file, line, text);
}

/* Texts made for a case, freed when it ends. */
#define MAX_KEPT 4096
static void* kept[MAX_KEPT];
static int kept_count;
static void* keep(void* memory) {
    if (kept_count < MAX_KEPT) kept[kept_count++] = memory;
    return memory;
}
static void free_kept(void) {
    while (kept_count > 0) free(kept[--kept_count]);
}

const char16_t* u16(const char* text) {
    /* UTF-8 to UTF-16 for the basic plane, enough for the tests' texts. */
    size_t n = strlen(text);
    char16_t* out = keep(calloc(n + 1, sizeof(char16_t)));
    size_t j = 0;
    for (size_t i = 0; i < n;) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            out[j++] = c;
            i += 1;
        } else if ((c & 0xE0) == 0xC0) {
            out[j++] = (char16_t)(((c & 0x1F) << 6) | (text[i + 1] & 0x3F));
            i += 2;
        } else {
            out[j++] = (char16_t)(((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F));
            i += 3;
        }
    }
    return out;
}

const char* u8n(const char16_t* text, size_t length) {
    if (!text) return NULL;
    char* out = keep(calloc(length * 3 + 1, 1));
    size_t j = 0;
    for (size_t i = 0; i < length; ++i) {
        char16_t c = text[i];
        if (c < 0x80) {
            out[j++] = (char)c;
        } else if (c < 0x800) {
            out[j++] = (char)(0xC0 | (c >> 6));
            out[j++] = (char)(0x80 | (c & 0x3F));
        } else {
            out[j++] = (char)(0xE0 | (c >> 12));
            out[j++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[j++] = (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

const char* u8(const char16_t* text) {
    if (!text) return NULL;
    size_t n = 0;
    while (text[n]) ++n;
    return u8n(text, n);
}

static V8Isolate isolate;
static V8Box global_template;

int fixture_start(int argc, char** argv) {
    Tv8Platform platform;
    memset(&platform, 0, sizeof platform);
    platform._argc = argc;
    platform._argv = argv;
    return v8_init(&platform);
}

V8Isolate fixture_isolate(void) {
    if (isolate) return isolate;
    if (!fixture_start(0, NULL)) {
        fprintf(stderr, "the engine does not start\n");
        exit(2);
    }
    isolate = v8_isolate_new();
    v8_isolate_enter(isolate);
    global_template = v8_object_template_new(isolate, 0);
    return isolate;
}

V8Context fixture_context(void) {
    V8Isolate iso = fixture_isolate();
    return v8_context_new(iso, 1, global_template, caught_on_context_error, &caught);
}

static V8Box kept_boxes[64];
static int kept_box_count;
void fixture_keep_box(V8Box box) {
    if (kept_box_count < 64) kept_boxes[kept_box_count++] = box;
}

V8Context context_with(V8Box templ) {
    return v8_context_new(fixture_isolate(), 1, templ, caught_on_context_error, &caught);
}

void fixture_free_context(V8Context context) { v8_context_free(fixture_isolate(), context); }

TCaught caught;

void caught_reset(void) { memset(&caught, 0, sizeof caught); }

static void copy_text(char* target, size_t size, const char16_t* text, int* has) {
    if (has) *has = text != NULL;
    const char* utf8 = text ? u8(text) : "";
    snprintf(target, size, "%s", utf8);
}

static void record(ErrorData* error) {
    copy_text(caught.error, sizeof caught.error, error->_error, NULL);
    copy_text(caught.source_url, sizeof caught.source_url, error->_source_url, &caught.has_source_url);
    copy_text(caught.source_line, sizeof caught.source_line, error->_source_line, &caught.has_source_line);
    caught.line = error->_line;
    caught.column = error->_column;
    caught.frames = error->_call_stack_size;
    caught.kind = error->_kind;
    if (error->_call_stack_size > 0) {
        copy_text(caught.frame0_line, sizeof caught.frame0_line, error->_call_stack[0]._source_line, NULL);
        caught.frame0_number = error->_call_stack[0]._line;
    }
}

void caught_on_error(ErrorData* error, void* data) {
    (void)data;
    ++caught.count;
    record(error);
    if (caught.mark_handled) error->_handled = 1;
}

void caught_on_context_error(ErrorData* error, void* data) {
    (void)data;
    ++caught.context_count;
    if (caught.count == 0) record(error);
}

TCallContext sync_call(V8Context context) {
    TCallContext call;
    memset(&call, 0, sizeof call);
    call._isolate = fixture_isolate();
    call._context = context;
    call._on_error = caught_on_error;
    return call;
}

int eval_into(V8Context context, const char* source, V8Slot* slot) {
    TCallContext call = sync_call(context);
    int result = v8_eval_script(&call, u16("test.js"), u16(source), slot);
    v8_error_clear(call._error);
    return result;
}

const char* eval_string(V8Context context, const char* source) {
    char16_t* text = NULL;
    V8Slot slot = {V8_STRING, &text, 0, NULL};
    if (!eval_into(context, source, &slot) || !text) return "";
    const char* result = u8(text);
    v8_value_clear_ex(fixture_isolate(), context, &slot);
    return result;
}

long long eval_int(V8Context context, const char* source) {
    int64_t value = -1;
    V8Slot slot = {V8_INT64, &value, 0, NULL};
    eval_into(context, source, &slot);
    return value;
}

const char* temp_folder(const char* name) {
    const char* tmp = getenv("TMPDIR");
    char* path = keep(malloc(1024));
    snprintf(path, 1024, "%s/quorvane-jsbridge-%d-%s", tmp && *tmp ? tmp : "/tmp", (int)getpid(), name);
    char command[1200];
    snprintf(command, sizeof command, "rm -rf '%s'", path);
    if (system(command) != 0) fprintf(stderr, "cannot clear %s\n", path);
    mkdir(path, 0700);
    return path;
}

void write_file(const char* path, const char* text) {
    FILE* file = fopen(path, "w");
    if (!file) return;
    fputs(text, file);
    fclose(file);
}

const char* read_file(const char* path) {
    FILE* file = fopen(path, "r");
    if (!file) return NULL;
    char* text = keep(calloc(65536, 1));
    size_t n = fread(text, 1, 65535, file);
    text[n] = 0;
    fclose(file);
    return text;
}

int main(int argc, char** argv) {
    const char* group = argc > 1 ? argv[1] : NULL;
    int ran = 0;
    for (int i = 0; i < case_count; ++i) {
        if (group && strcmp(cases[i].group, group) != 0) continue;
        if (argc > 2 && strcmp(cases[i].name, argv[2]) != 0) continue;
        current_case = cases[i].name;
        const int before = harness_failures;
        caught_reset();
        cases[i].run();
        free_kept();
        printf("%s %s.%s\n", harness_failures == before ? "ok  " : "FAIL", cases[i].group, cases[i].name);
        ++ran;
    }
    if (ran == 0) {
        fprintf(stderr, "no cases in group %s\n", group ? group : "(all)");
        return 2;
    }
    if (isolate) {
        while (kept_box_count > 0) v8_class_template_free(kept_boxes[--kept_box_count]);
        v8_object_template_free(global_template);
        v8_isolate_leave(isolate);
        v8_isolate_free(isolate);
        v8_cleanup();
    }
    printf("%d failure(s)\n", harness_failures);
    return harness_failures == 0 ? 0 : 1;
}
