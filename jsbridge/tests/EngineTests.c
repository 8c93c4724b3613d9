/* Layouts, start-up, the engine options, the file-system restriction and contexts. */
#include "jsbridge/tests/Harness.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The packed records, field by field. */
_Static_assert(sizeof(Tv8Platform) == 78, "Tv8Platform");
/* With no padding allowed, the 4-byte _argc at 16 puts the pointer _argv at 20, where natural
   alignment would move it to 24. _version begins at 28 and runs to the end, so it has 78 - 28 = 50
   bytes. */
_Static_assert(offsetof(Tv8Platform, _free) == 8 && offsetof(Tv8Platform, _argc) == 16 &&
                   offsetof(Tv8Platform, _argv) == 20 && offsetof(Tv8Platform, _version) == 28,
               "Tv8Platform fields");
/* The single byte of _async at 16 pushes each pointer after it to an odd offset: 17, 25, 33 and
   41. The last one ends at 49, the size of the record. */
_Static_assert(sizeof(TCallContext) == 49, "TCallContext");
_Static_assert(offsetof(TCallContext, _context) == 8 && offsetof(TCallContext, _async) == 16 &&
                   offsetof(TCallContext, _on_success) == 17 && offsetof(TCallContext, _on_error) == 25 &&
                   offsetof(TCallContext, _call_data) == 33 && offsetof(TCallContext, _error) == 41,
               "TCallContext fields");
/* The two one-byte flags at 48 and 49 leave _action_handler at 50. A field added or widened before
   it shifts all later offsets and stops the build here. */
_Static_assert(sizeof(ErrorData) == 74, "ErrorData");
_Static_assert(offsetof(ErrorData, _error) == 4 && offsetof(ErrorData, _source_url) == 12 &&
                   offsetof(ErrorData, _source_line) == 20 && offsetof(ErrorData, _line) == 28 &&
                   offsetof(ErrorData, _column) == 32 && offsetof(ErrorData, _call_stack) == 36 &&
                   offsetof(ErrorData, _call_stack_size) == 44 && offsetof(ErrorData, _handled) == 48 &&
                   offsetof(ErrorData, _own_data) == 49 && offsetof(ErrorData, _action_handler) == 50,
               "ErrorData fields");
_Static_assert(sizeof(Tv8StackFrameInfo) == 36, "Tv8StackFrameInfo");
_Static_assert(offsetof(Tv8StackFrameInfo, _line) == 4 && offsetof(Tv8StackFrameInfo, _column) == 8 &&
                   offsetof(Tv8StackFrameInfo, _source_line) == 12 && offsetof(Tv8StackFrameInfo, _source_url) == 20 &&
                   offsetof(Tv8StackFrameInfo, _source) == 28,
               "Tv8StackFrameInfo fields");
/* The pointer _v8VPtr sits at 4 and ends at 12, directly before _v8VSize, so code that takes the
   address of such a field must allow for misaligned access. */
_Static_assert(sizeof(V8Slot) == 24, "V8Slot");
_Static_assert(offsetof(V8Slot, _v8VPtr) == 4 && offsetof(V8Slot, _v8VSize) == 12 && offsetof(V8Slot, _v8Data) == 16,
               "V8Slot fields");
/* Only some offsets are pinned. The gaps, such as the one between _template at 8 and _base at 24,
   are held just by the offsets around them and by the total of 128. */
_Static_assert(sizeof(TClassTemplateClassData) == 128, "TClassTemplateClassData");
_Static_assert(offsetof(TClassTemplateClassData, _template) == 8 && offsetof(TClassTemplateClassData, _base) == 24 &&
                   offsetof(TClassTemplateClassData, _id) == 36 && offsetof(TClassTemplateClassData, _name) == 40 &&
                   offsetof(TClassTemplateClassData, _new) == 48 && offsetof(TClassTemplateClassData, _free) == 56 &&
                   offsetof(TClassTemplateClassData, _flags) == 64 && offsetof(TClassTemplateClassData, _data) == 76 &&
                   offsetof(TClassTemplateClassData, _new_args_count) == 84,
               "TClassTemplateClassData fields");
_Static_assert(sizeof(TClassTemplateFunctionData) == 88 && offsetof(TClassTemplateFunctionData, _func) == 16 &&
                   offsetof(TClassTemplateFunctionData, _data) == 24 && offsetof(TClassTemplateFunctionData, _args_count) == 44,
               "TClassTemplateFunctionData");
_Static_assert(sizeof(TClassTemplatePropertyData) == 52 && offsetof(TClassTemplatePropertyData, _get) == 16 &&
                   offsetof(TClassTemplatePropertyData, _set) == 24 && offsetof(TClassTemplatePropertyData, _data) == 44,
               "TClassTemplatePropertyData");
/* Same size and same _data offset as the property record above, but offset 24 holds _enum here and
   _set there, so the two can't stand in for each other. */
_Static_assert(sizeof(TClassTemplateNamedPropertyData) == 52 && offsetof(TClassTemplateNamedPropertyData, _enum) == 24 &&
                   offsetof(TClassTemplateNamedPropertyData, _data) == 44,
               "TClassTemplateNamedPropertyData");
/* Eight bytes longer than the two records before it, which moves _data from 44 to 52. */
_Static_assert(sizeof(TClassTemplateIndexedPropertyData) == 60 &&
                   offsetof(TClassTemplateIndexedPropertyData, _length) == 32 &&
                   offsetof(TClassTemplateIndexedPropertyData, _data) == 52,
               "TClassTemplateIndexedPropertyData");

/* The assertions above already stop a build with wrong sizes; this repeats two of them at run
   time, 74 + 49 = 123, so that the layout also shows up as a case in the run. */
TEST_CASE(layout, records_are_packed) { CHECK_INT(sizeof(ErrorData) + sizeof(TCallContext), 74 + 49); }

/* The engine options of a parameter list, one row per case. */
typedef struct TOptionsRow {
    const char* name;
    int argc;
    /* Holds at most eight arguments; argc says how many are real, and the rest are NULL from the
       initializer. */
    const char* argv[8];
    /* Counts the lines of options, including the leading name that isn't a switch. BASE has six,
       so a row without extra options expects 6 + 1 = 7. */
    int count;
    /* The expected text, each option ended by a newline, in the exact order the engine gets them. */
    const char* options;
} TOptionsRow;

/* A plain string literal, so that each row can append its own options by literal concatenation. */
#define BASE "Quorvane\n--title=Quorvane\n--expose-gc\n--expose-internals\n--experimental-vm-modules\n" \
             "--disable-warning=ExperimentalWarning\n"

static const TOptionsRow option_rows[] = {
    {"no switch", 2, {"-user", "admin"}, 7, BASE "--no-node-snapshot\n"},
    {"read switch in capitals", 2, {"-ALLOW-FS-READ", "/Data/Read"}, 9,
     BASE "--permission\n--allow-fs-read=/Data/Read\n--no-node-snapshot\n"},
    {"longer read switch", 2, {"-allow-fs-readX", "/r"}, 9, BASE "--permission\n--allow-fs-read=/r\n--no-node-snapshot\n"},
    {"one read, two write folders", 7, {"-allow-fs-write", "/w1", "-x", "-allow-fs-read", "/r", "-allow-fs-write", "/w2"},
     11, BASE "--permission\n--allow-fs-read=/r\n--allow-fs-write=/w1\n--allow-fs-write=/w2\n--no-node-snapshot\n"},
    {"heap bound, passed as it stands", 3, {"--max-old-space-size=64", "-max-old-space-size", "128"}, 8,
     BASE "--max-old-space-size=64\n--no-node-snapshot\n"},
    {"folder patterns", 4, {"-allow-fs-read", "/r/*", "-allow-fs-write", "/w/*"}, 10,
     BASE "--permission\n--allow-fs-read=/r/\n--allow-fs-write=/w/\n--no-node-snapshot\n"},
};

TEST_CASE(startup, engine_options) {
    for (size_t i = 0; i < sizeof option_rows / sizeof option_rows[0]; ++i) {
        const TOptionsRow* row = &option_rows[i];
        char buffer[1024];
        const int count = v8_test_engine_options(row->argc, (char**)row->argv, buffer, sizeof buffer);
        if (count != row->count || strcmp(buffer, row->options) != 0) {
            fprintf(stderr, "row \"%s\": %d options\n%s", row->name, count, buffer);
            /* A negated string literal is always 0, so this check fails each time it is reached
               and carries its text as the message. The line printed before it tells which row
               differed. */
            CHECK(!"option row differs");
        }
        /* The seven options of a plain start must not contain --permission. The heap row has eight
           without it and passes through the first half. */
        CHECK(strstr(buffer, "--permission") == NULL || row->count > 7);
    }
}

TEST_CASE(startup, second_init_leaves_record) {
    fixture_isolate();
    Tv8Platform platform;
    /* The fill pattern makes a write to any byte of the record visible in the comparison below.
       _argc and _argv are set before the copy is taken, so they count as unchanged. */
    memset(&platform, 0x5A, sizeof platform);
    platform._argc = 0;
    platform._argv = NULL;
    Tv8Platform before = platform;
    /* The engine already runs through fixture_isolate, and a repeated init still reports success. */
    CHECK_INT(v8_init(&platform), 1);
    CHECK(memcmp(&before, &platform, sizeof platform) == 0);
}

TEST_CASE(startup, version_is_cut_at_fifty_bytes) {
    /* Fifty bytes for the field plus one guard byte, which must still be 'x' after the copy. */
    char field[51];
    memset(field, 'x', sizeof field);
    v8_test_copy_version("123456789012345678901234567890123456789012345678901234567890", field);
    /* Compared with memcmp because a version that fills all fifty bytes leaves no room for a
       terminator. */
    CHECK(memcmp(field, "12345678901234567890123456789012345678901234567890", 50) == 0);
    CHECK_INT(field[50], 'x');
    v8_test_copy_version("10.2", field);
    CHECK_STR(field, "10.2");
    /* The long version left the digit '0' in this byte, so a zero here shows that a short version
       clears the field up to its last byte instead of stopping at its own terminator. */
    CHECK_INT(field[49], 0);
}

TEST_CASE(startup, isolates_and_counts) {
    v8_isolate_free(NULL);
    V8Isolate isolate = fixture_isolate();
    CHECK_INT(v8_object_count(NULL, NULL), 0);
    /* Adjusting by 0 reads the current total. The test compares against this base since earlier
       cases may have left an amount, and the -4096 below restores it. */
    const long long base = v8_isolate_adjust_amount_of_external_allocated_memory(isolate, 0);
    CHECK_INT(v8_isolate_adjust_amount_of_external_allocated_memory(isolate, 4096), base + 4096);
    CHECK_INT(v8_isolate_adjust_amount_of_external_allocated_memory(isolate, -4096), base);
    V8Isolate second = v8_isolate_new();
    CHECK(second != NULL && second != isolate);
    v8_isolate_free(second);
}

/* Runs body in a child process of its own; its exit status is the child's failure count. */
static void forked(void (*body)(void)) {
    /* Output still buffered at the fork would be copied into the child and printed twice. */
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        body();
        fflush(stdout);
        fflush(stderr);
        /* _exit skips the exit handlers and stdio flushing inherited from the parent, hence the
           explicit flushes before it. The status is only 0 or 1, whatever the number of failures. */
        _exit(harness_failures == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    /* A child killed by a signal fails as well: WEXITSTATUS means something only after a normal
       exit, so WIFEXITED is tested first. */
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

/* Cleanup is final for the process: the first start gives 1, the one after v8_cleanup gives 0. Run
   in the parent, it would take the engine away from the other cases, so it needs a child. */
static void start_after_cleanup(void) {
    CHECK_INT(fixture_start(0, NULL), 1);
    v8_cleanup();
    CHECK_INT(fixture_start(0, NULL), 0);
}

TEST_CASE(forked, no_start_after_cleanup) { forked(start_after_cleanup); }

/* The switch is the last argument, so no folder follows it and the start must report 0. */
static void switch_without_folder(void) { CHECK_INT(fixture_start(1, (char*[]){"-allow-fs-read"}), 0); }

TEST_CASE(forked, switch_without_folder_does_not_start) { forked(switch_without_folder); }

/* The parent fills these before the fork, and the child reads them from its own copy of the
   memory, since the body run by forked takes no arguments. */
static const char* read_folder;
static const char* write_folders[2];
static const char* outside;
/* The second write folder given as a pattern of everything below it. */
static char write_pattern[1100];

static void restricted_engine(void) {
    /* Three pairs of switch and folder, which mix capitals, the exact spelling, a longer spelling
       and a pattern, so the forms from the option rows are tried against real files. */
    char* argv[] = {"-ALLOW-FS-READ", (char*)read_folder, "-allow-fs-write", (char*)write_folders[0],
                    "-allow-fs-writeX", write_pattern};
    CHECK_INT(fixture_start(6, argv), 1);
    V8Context context = fixture_context();
    char script[4096];
    snprintf(script, sizeof script,
             "import('node:fs').then((fs) => {\n"
             "  const attempt = (f) => { try { f(); return 'ok'; } catch (e) { return e.code; } };\n"
             "  return [attempt(() => fs.readFileSync('%s/in.txt', 'utf8')),\n"
             "          attempt(() => fs.readFileSync('%s/secret.txt', 'utf8')),\n"
             "          attempt(() => fs.writeFileSync('%s/a.txt', 'a')),\n"
             "          attempt(() => fs.writeFileSync('%s/b.txt', 'b')),\n"
             "          attempt(() => fs.writeFileSync('%s/c.txt', 'c')),\n"
             "          attempt(() => fs.writeFileSync('%s/c.txt', 'c'))].join(' ');\n"
             "})",
             read_folder, outside, write_folders[0], write_folders[1], outside, read_folder);
    /* One word per attempt, in order: reading in the read folder works, reading outside is
       refused, both write folders accept a file, and writing is refused outside and in the read
       folder, because a read grant doesn't include writing. */
    CHECK_STR(eval_string(context, script), "ok EACCES ok ok EACCES EACCES");
    fixture_free_context(context);
}

TEST_CASE(forked, file_access_is_restricted_to_the_named_folders) {
    read_folder = temp_folder("read");
    write_folders[0] = temp_folder("write1");
    write_folders[1] = temp_folder("write2");
    outside = temp_folder("outside");
    snprintf(write_pattern, sizeof write_pattern, "%s/*", write_folders[1]);
    char path[1100];
    snprintf(path, sizeof path, "%s/in.txt", read_folder);
    write_file(path, "in");
    snprintf(path, sizeof path, "%s/secret.txt", outside);
    /* The file has to exist, so that the failed read comes from the restriction and not from a
       missing file. */
    write_file(path, "secret");
    forked(restricted_engine);
    snprintf(path, sizeof path, "%s/c.txt", outside);
    /* Looks at the disk from the unrestricted parent, so the refused write is confirmed without
       relying on the error code the script saw. */
    CHECK(access(path, F_OK) != 0);
}

/* Contexts. */
TEST_CASE(contexts, debug_break_without_inspector_continues) {
    V8Context context = fixture_context();
    CHECK_INT(eval_int(context, "debugBreak(); DebugBreak(); 7"), 7);
    fixture_free_context(context);
}

TEST_CASE(contexts, exit_listeners_run_once_on_free) {
    const char* folder = temp_folder("exit");
    V8Context context = fixture_context();
    char script[2048];
    snprintf(script, sizeof script,
             "import('node:fs').then((fs) => {\n"
             "  process.on('beforeExit', () => fs.appendFileSync('%s/log', 'b'));\n"
             "  process.on('exit', () => fs.appendFileSync('%s/log', 'x'));\n"
             "  return 1; })",
             folder, folder);
    /* The import is asynchronous; getting 1 back means its callback has run and both listeners are
       registered before the context is freed. */
    CHECK_INT(eval_int(context, script), 1);
    fixture_free_context(context);
    char path[1100];
    snprintf(path, sizeof path, "%s/log", folder);
    /* The listeners append, so a second run would show as extra letters. "bx" proves one call
       each, with beforeExit ahead of exit. */
    CHECK_STR(read_file(path), "bx");
    /* The isolate goes on with new contexts after one was stopped. */
    V8Context next = fixture_context();
    CHECK_INT(eval_int(next, "6 * 7"), 42);
    fixture_free_context(next);
}

TEST_CASE(contexts, contexts_of_one_number_are_independent) {
    V8Context first = fixture_context();
    V8Context second = fixture_context();
    CHECK_INT(eval_int(first, "globalThis.shared = 5; shared"), 5);
    if (caught.count) fprintf(stderr, "error: %s at %s:%d\n", caught.error, caught.source_url, caught.line);
    /* typeof gives "undefined" for an unknown name, where reading shared directly would throw. */
    CHECK_STR(eval_string(second, "typeof shared"), "undefined");
    CHECK_INT(eval_int(second, "globalThis.shared = 9; shared"), 9);
    CHECK_INT(eval_int(first, "shared"), 5);
    fixture_free_context(second);
    /* Asked again after the other context is gone: freeing one must not touch the globals of the
       other, which still holds 5 and not 9. */
    CHECK_INT(eval_int(first, "shared"), 5);
    fixture_free_context(first);
}
