/* The inspector client: sessions, messages posted from another thread, the newest client, the wait
 * for the front end, the break functions and the farewell on free. The front end is this file's
 * recorder; protocol messages go in as the DevTools front end writes them. */
#include "jsbridge/tests/Harness.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_FRONT 512

/* What the front callback received, in order; the callback runs on the engine's thread, the
 * helper threads of the cases read it. */
static struct {
    pthread_mutex_t lock;
    int count;
    int session[MAX_FRONT];
    char* text[MAX_FRONT];
} front = {PTHREAD_MUTEX_INITIALIZER, 0, {0}, {0}};

static void front_reset(void) {
    pthread_mutex_lock(&front.lock);
    for (int i = 0; i < front.count; ++i)
        free(front.text[i]);
    front.count = 0;
    pthread_mutex_unlock(&front.lock);
}

static void front_callback(int32_t session_id, const char16_t* text, int32_t count, void* user_data) {
    (void)user_data;
    char* copy = malloc((size_t)count + 1);
    for (int32_t i = 0; i < count; ++i)
        copy[i] = text[i] < 0x80 ? (char)text[i] : '?';
    copy[count] = 0;
    pthread_mutex_lock(&front.lock);
    if (front.count < MAX_FRONT) {
        front.session[front.count] = session_id;
        front.text[front.count++] = copy;
    } else {
        free(copy);
    }
    pthread_mutex_unlock(&front.lock);
}

/* The index of the first message of the session (-1: any) that contains the text, or -1. */
static int front_find(int session, const char* part) {
    int found = -1;
    pthread_mutex_lock(&front.lock);
    for (int i = 0; i < front.count && found < 0; ++i)
        if ((session < 0 || front.session[i] == session) && strstr(front.text[i], part)) found = i;
    pthread_mutex_unlock(&front.lock);
    return found;
}

static int front_count(int session, const char* part, int empty_only) {
    int n = 0;
    pthread_mutex_lock(&front.lock);
    for (int i = 0; i < front.count; ++i) {
        if (front.session[i] != session) continue;
        if (empty_only ? front.text[i][0] == 0 : strstr(front.text[i], part) != NULL) ++n;
    }
    pthread_mutex_unlock(&front.lock);
    return n;
}

static void sleep_ms(int ms) {
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

/* Waits on a helper thread until the front end got the text (up to 10 s). */
static int front_wait(int session, const char* part) {
    for (int i = 0; i < 1000; ++i) {
        if (front_find(session, part) >= 0) return 1;
        sleep_ms(10);
    }
    return 0;
}

/* Pumps the context on the engine's thread until the front end got the text (up to 10 s). */
static int pump_until(V8Context context, int session, const char* part) {
    for (int i = 0; i < 1000; ++i) {
        if (front_find(session, part) >= 0) return 1;
        v8_process_messages(fixture_isolate(), context, 10);
        sleep_ms(10);
    }
    return 0;
}

static void pump_for(V8Context context, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        v8_process_messages(fixture_isolate(), context, 10);
        sleep_ms(10);
    }
}

/* Posts an ASCII text as UTF-16; safe on any thread. */
static void post(V8InspectorClient client, int session, const char* text) {
    size_t n = strlen(text);
    char16_t* wide = malloc((n + 1) * sizeof(char16_t));
    for (size_t i = 0; i <= n; ++i)
        wide[i] = (unsigned char)text[i];
    v8_debugger_on_front_message(client, session, wide, (int32_t)n);
    free(wide);
}

static V8InspectorClient new_client(V8Context context) {
    front_reset();
    return v8_debugger_new(fixture_isolate(), context, front_callback, NULL);
}

/* A session that answered a first command. */
static void connect_session(V8Context context, V8InspectorClient client, int session) {
    v8_debugger_session_new(client, session);
    post(client, session, "{\"id\":1,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"40+2\"}}");
    CHECK(pump_until(context, session, "\"id\":1,"));
}

/* Session 1 with the debugger enabled. */
static void connect_debugger(V8Context context, V8InspectorClient client) {
    connect_session(context, client, 1);
    post(client, 1, "{\"id\":2,\"method\":\"Debugger.enable\"}");
    CHECK(pump_until(context, 1, "\"id\":2,"));
}

TEST_CASE(debugger, connect_followed_by_a_space_is_a_protocol_message) {
    V8Context context = fixture_context();
    V8InspectorClient client = new_client(context);
    connect_session(context, client, 1);
    CHECK(front_find(1, "42") >= 0);
    /* To session 1 it is text the engine cannot parse, and it answers so. */
    post(client, 1, "#Debugger.connect ");
    CHECK(pump_until(context, 1, "error"));
    /* To an id without a session it is dropped: no session 7 comes of it. */
    post(client, 7, "#Debugger.connect ");
    post(client, 7, "{\"id\":5,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"1\"}}");
    pump_for(context, 200);
    CHECK_INT(front_count(7, "", 0), 0);
    v8_debugger_free(fixture_isolate(), context, client);
    fixture_free_context(context);
}

typedef struct TPoster {
    V8InspectorClient client;
    int delay_ms;
} TPoster;

static void* post_two(void* data) {
    TPoster* poster = data;
    sleep_ms(poster->delay_ms);
    post(poster->client, 1,
         "{\"id\":11,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"'first'\"}}");
    post(poster->client, 1,
         "{\"id\":12,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"'second'\"}}");
    return NULL;
}

TEST_CASE(debugger, messages_from_another_thread_keep_their_order) {
    V8Context context = fixture_context();
    V8InspectorClient client = new_client(context);
    connect_session(context, client, 1);
    /* Posted while a script runs: the interrupt dispatches them inside the script, the tasks find
     * the queue empty afterwards. */
    TPoster poster = {client, 100};
    pthread_t thread;
    pthread_create(&thread, NULL, post_two, &poster);
    CHECK_INT(eval_int(context, "const t = Date.now(); while (Date.now() - t < 600) {} 1"), 1);
    pthread_join(thread, NULL);
    CHECK(pump_until(context, 1, "\"id\":12,"));
    pump_for(context, 100);
    const int first = front_find(1, "\"id\":11,");
    const int second = front_find(1, "\"id\":12,");
    CHECK(first >= 0);
    CHECK(first < second);
    CHECK_INT(front_count(1, "\"id\":11,", 0), 1);
    CHECK_INT(front_count(1, "\"id\":12,", 0), 1);
    /* Posted while the engine is idle: the pump's task dispatches them. */
    front_reset();
    poster.delay_ms = 0;
    pthread_create(&thread, NULL, post_two, &poster);
    pthread_join(thread, NULL);
    CHECK(pump_until(context, 1, "\"id\":12,"));
    CHECK(front_find(1, "\"id\":11,") < front_find(1, "\"id\":12,"));
    v8_debugger_free(fixture_isolate(), context, client);
    fixture_free_context(context);
}

TEST_CASE(debugger, only_the_newest_client_dispatches) {
    V8Context older_context = fixture_context();
    V8Context newer_context = fixture_context();
    V8InspectorClient older = new_client(older_context);
    V8InspectorClient newer = v8_debugger_new(fixture_isolate(), newer_context, front_callback, NULL);
    v8_debugger_session_new(older, 1);
    post(older, 1, "{\"id\":1,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"1\"}}");
    v8_debugger_session_new(newer, 2);
    post(newer, 2, "{\"id\":1,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"2\"}}");
    CHECK(pump_until(newer_context, 2, "\"id\":1,"));
    pump_for(older_context, 200);
    CHECK_INT(front_count(1, "", 0), 0);
    v8_debugger_free(fixture_isolate(), newer_context, newer);
    /* Once freed, the newer one no longer outranks it, but the older one stays unanswered: the
     * counter moved on past both. */
    post(older, 1, "{\"id\":2,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"1\"}}");
    pump_for(older_context, 200);
    CHECK_INT(front_count(1, "", 0), 0);
    v8_debugger_free(fixture_isolate(), older_context, older);
    fixture_free_context(newer_context);
    fixture_free_context(older_context);
}

static void* front_end_that_lets_run(void* data) {
    V8InspectorClient client = data;
    v8_debugger_session_new(client, 1);
    post(client, 1, "{\"id\":1,\"method\":\"Debugger.enable\"}");
    post(client, 1, "{\"id\":2,\"method\":\"Runtime.runIfWaitingForDebugger\"}");
    if (front_wait(1, "\"Debugger.paused\"")) post(client, 1, "{\"id\":3,\"method\":\"Debugger.resume\"}");
    return NULL;
}

TEST_CASE(debugger, the_wait_ends_with_run_if_waiting_and_breaks_on_start) {
    V8Context context = fixture_context();
    V8InspectorClient client = new_client(context);
    pthread_t thread;
    pthread_create(&thread, NULL, front_end_that_lets_run, client);
    CHECK_INT(v8_debugger_wait_for_debugger_client(client, 1), 1);
    CHECK(front_find(1, "\"Debugger.paused\"") < 0);
    /* The command that ended the wait reached its session too. */
    CHECK(front_find(1, "\"id\":2,") >= 0);
    CHECK_INT(eval_int(context, "6 * 7"), 42);
    pthread_join(thread, NULL);
    const int paused = front_find(1, "\"Debugger.paused\"");
    CHECK(paused >= 0);
    CHECK(front_find(1, "Break on start") == paused);
    CHECK(front_find(1, "\"id\":3,") > paused);
    v8_debugger_free(fixture_isolate(), context, client);
    fixture_free_context(context);
}

static void* cancel_later(void* data) {
    sleep_ms(150);
    CHECK_INT(v8_debugger_wait_for_debugger_client(data, 0), 1);
    return NULL;
}

TEST_CASE(debugger, a_cancelled_wait_returns_0_without_a_break) {
    V8Context context = fixture_context();
    V8InspectorClient client = new_client(context);
    connect_debugger(context, client);
    pthread_t thread;
    pthread_create(&thread, NULL, cancel_later, client);
    CHECK_INT(v8_debugger_wait_for_debugger_client(client, 1), 0);
    pthread_join(thread, NULL);
    /* Nothing was scheduled: the next script runs through. */
    CHECK_INT(eval_int(context, "6 * 7"), 42);
    CHECK(front_find(1, "\"Debugger.paused\"") < 0);
    v8_debugger_free(fixture_isolate(), context, client);
    fixture_free_context(context);
}

static void* resume_when_paused(void* data) {
    if (front_wait(1, "\"Debugger.paused\"")) post(data, 1, "{\"id\":9,\"method\":\"Debugger.resume\"}");
    return NULL;
}

TEST_CASE(debugger, debug_break_pauses_only_with_a_session) {
    V8Context context = fixture_context();
    /* Without a client, and with a client but no session, the script goes on at once. */
    CHECK_INT(eval_int(context, "debugBreak(); DebugBreak(); 5"), 5);
    V8InspectorClient client = new_client(context);
    CHECK_INT(eval_int(context, "debugBreak(); 6"), 6);
    connect_debugger(context, client);
    pthread_t thread;
    pthread_create(&thread, NULL, resume_when_paused, client);
    CHECK_INT(eval_int(context, "debugBreak(); 7"), 7);
    pthread_join(thread, NULL);
    CHECK(front_find(1, "\"id\":9,") > front_find(1, "\"Debugger.paused\""));
    v8_debugger_free(fixture_isolate(), context, client);
    fixture_free_context(context);
}

TEST_CASE(debugger, a_command_that_pauses_at_once_can_be_resumed) {
    V8Context context = fixture_context();
    V8InspectorClient client = new_client(context);
    connect_debugger(context, client);
    /* The evaluation pauses inside its own dispatch; the resume arrives behind it. */
    pthread_t thread;
    pthread_create(&thread, NULL, resume_when_paused, client);
    post(client, 1,
         "{\"id\":20,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"debugger; 'done'\"}}");
    CHECK(pump_until(context, 1, "\"id\":20,"));
    pthread_join(thread, NULL);
    CHECK(front_find(1, "\"id\":9,") >= 0);
    CHECK(front_find(1, "done") > front_find(1, "\"Debugger.paused\""));
    v8_debugger_free(fixture_isolate(), context, client);
    fixture_free_context(context);
}

TEST_CASE(debugger, free_says_goodbye_only_while_connected) {
    V8Context context = fixture_context();
    V8InspectorClient client = new_client(context);
    connect_session(context, client, 1);
    connect_session(context, client, 2);
    v8_debugger_free(fixture_isolate(), context, client);
    CHECK_INT(front_count(1, NULL, 1), 1);
    CHECK_INT(front_count(2, NULL, 1), 1);

    client = new_client(context);
    connect_session(context, client, 3);
    v8_debugger_session_free(client, 3);
    pump_for(context, 100);
    v8_debugger_free(fixture_isolate(), context, client);
    CHECK_INT(front_count(3, NULL, 1), 0);
    fixture_free_context(context);
}
