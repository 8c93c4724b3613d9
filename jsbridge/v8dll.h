/* The script engine bridge's C interface: the packed records and the exported functions of
 * quorvane.jsbridge.so. Plain C (C11 and C++), so that the hosts and the C test harness share one
 * declaration. Texts are UTF-16 (char16_t), zero-terminated unless a length is passed. */
#ifndef QUORVANE_V8DLL_H
#define QUORVANE_V8DLL_H

#include <stddef.h>
#include <stdint.h>
#include <uchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QUORVANE_JSBRIDGE_BUILD)
#define V8_BRIDGE_EXPORT __attribute__((visibility("default")))
#else
#define V8_BRIDGE_EXPORT
#endif

/* Handles. An isolate is the engine's isolate itself; every other handle is a box: a heap cell of
 * one pointer holding one persistent engine handle. */
typedef void* V8Isolate;
typedef void* V8Context;
typedef void* V8Box;
typedef void* V8Shape;
/* A value reference handed to a host callback: the address of an engine value handle. */
typedef const void* V8Value;
typedef const void* V8FunctionCallbackInfo;
typedef const void* V8PropertyCallbackInfo;
typedef void* V8Persistent;
typedef void* ExternalObject;

typedef void* (*V8Alloc)(int32_t size);
typedef void (*V8Free)(void* memory);

#pragma pack(push, 1)

typedef struct Tv8Platform {
    V8Alloc _alloc;
    V8Free _free;
    int32_t _argc;
    char** _argv;
    char _version[50];
} Tv8Platform;

typedef struct Tv8StackFrameInfo {
    int32_t _frame;
    int32_t _line;
    int32_t _column;
    char16_t* _source_line;
    char16_t* _source_url;
    char16_t* _source;
} Tv8StackFrameInfo;

typedef struct ErrorData {
    int32_t _kind;
    char16_t* _error;
    char16_t* _source_url;
    char16_t* _source_line;
    int32_t _line;
    int32_t _column;
    Tv8StackFrameInfo* _call_stack;
    int32_t _call_stack_size;
    uint8_t _handled;
    uint8_t _own_data;
    uint8_t _action_handler[24];
} ErrorData;

typedef void (*SuccessCallback)(V8Value value, void* call_data);
typedef void (*ErrorCallback)(ErrorData* error, void* call_data);
typedef void (*ContextErrorCallback)(ErrorData* error, void* user_data);

typedef struct TCallContext {
    V8Isolate _isolate;
    V8Context _context;
    uint8_t _async;
    SuccessCallback _on_success;
    ErrorCallback _on_error;
    void* _call_data;
    char16_t* _error;
} TCallContext;

/* The value slot (the hosts' TArg). */
typedef struct V8Slot {
    int32_t _v8VType;
    void* _v8VPtr;
    int32_t _v8VSize;
    void* _v8Data;
} V8Slot;

#pragma pack(pop)

/* Host callbacks of class and function templates. context_data is the user data of the context
 * the call runs in; data the record's _data. */
typedef ExternalObject (*ObjectNewCallback)(V8Persistent wrapper, V8FunctionCallbackInfo info,
                                            const char16_t* class_name, void* context_data, void* data);
typedef void (*ObjectFreeCallback)(ExternalObject object);
typedef void (*ObjectFunctionCallback)(ExternalObject object, V8FunctionCallbackInfo info, void* context_data,
                                       void* data);
typedef void (*ObjectStaticFunctionCallback)(V8FunctionCallbackInfo info, void* context_data, void* data);
typedef ObjectStaticFunctionCallback FunctionCallback;
typedef void (*ObjectPropertyGetCallback)(ExternalObject object, V8PropertyCallbackInfo info, void* context_data,
                                          void* data);
typedef void (*ObjectPropertySetCallback)(ExternalObject object, V8PropertyCallbackInfo info, V8Value value,
                                          void* context_data, void* data);
typedef void (*ObjectStaticPropertyGetCallback)(V8PropertyCallbackInfo info, void* context_data, void* data);
typedef void (*ObjectStaticPropertySetCallback)(V8PropertyCallbackInfo info, V8Value value, void* context_data,
                                                void* data);
typedef void (*ObjectNamedPropertyGetCallback)(ExternalObject object, const char16_t* name,
                                               V8PropertyCallbackInfo info, void* context_data, void* data);
typedef void (*ObjectNamedPropertySetCallback)(ExternalObject object, const char16_t* name,
                                               V8PropertyCallbackInfo info, V8Value value, void* context_data,
                                               void* data);
typedef void (*ObjectNamedPropertyEnumCallback)(ExternalObject object, V8PropertyCallbackInfo info,
                                                void* context_data, void* data);
typedef void (*ObjectIndexedPropertyGetCallback)(ExternalObject object, int32_t index, V8PropertyCallbackInfo info,
                                                 void* context_data, void* data);
typedef void (*ObjectIndexedPropertySetCallback)(ExternalObject object, int32_t index, V8PropertyCallbackInfo info,
                                                 V8Value value, void* context_data, void* data);
typedef void (*ObjectIndexedPropertyDeleteCallback)(ExternalObject object, int32_t index,
                                                    V8PropertyCallbackInfo info, void* context_data, void* data);
typedef int32_t (*ObjectIndexedPropertyLengthCallback)(ExternalObject object, V8PropertyCallbackInfo info,
                                                       void* context_data, void* data);

#pragma pack(push, 1)

typedef struct TClassTemplateClassData {
    void* _reserved;
    V8Box _template;
    V8Box _constructor;
    struct TClassTemplateClassData* _base;
    int32_t _context_id;
    int32_t _id;
    const char16_t* _name;
    ObjectNewCallback _new;
    ObjectFreeCallback _free;
    int32_t _flags;
    void* _isolate;
    void* _data;
    int32_t _new_args_count;
    uint8_t _new_args_types[40];
} TClassTemplateClassData;

typedef struct TClassTemplateFunctionData {
    void* _reserved;
    const char16_t* _name;
    void* _func; /* ObjectFunctionCallback, ObjectStaticFunctionCallback or FunctionCallback */
    void* _data;
    int32_t _result_type;
    void* _result_type_template;
    int32_t _args_count;
    uint8_t _args_types[40];
} TClassTemplateFunctionData;
typedef TClassTemplateFunctionData TClassTemplateStaticFunctionData;
typedef TClassTemplateFunctionData TFunctionData;

typedef struct TClassTemplatePropertyData {
    void* _reserved;
    const char16_t* _name;
    void* _get; /* ObjectPropertyGetCallback or ObjectStaticPropertyGetCallback */
    void* _set; /* ObjectPropertySetCallback or ObjectStaticPropertySetCallback */
    int32_t _type;
    void* _type_template;
    void* _data;
} TClassTemplatePropertyData;
typedef TClassTemplatePropertyData TClassTemplateStaticPropertyData;

typedef struct TClassTemplateNamedPropertyData {
    void* _reserved;
    ObjectNamedPropertyGetCallback _get;
    ObjectNamedPropertySetCallback _set;
    ObjectNamedPropertyEnumCallback _enum;
    int32_t _type;
    void* _type_template;
    void* _data;
} TClassTemplateNamedPropertyData;

typedef struct TClassTemplateIndexedPropertyData {
    void* _reserved;
    ObjectIndexedPropertyGetCallback _get;
    ObjectIndexedPropertySetCallback _set;
    ObjectIndexedPropertyDeleteCallback _delete;
    ObjectIndexedPropertyLengthCallback _length;
    int32_t _type;
    void* _type_template;
    void* _data;
} TClassTemplateIndexedPropertyData;

#pragma pack(pop)

/* Wrapper flags. */
enum { V8_WRAPPER_CREATING = 2, V8_WRAPPER_NO_FREE = 4, V8_WRAPPER_STRONG = 8 };

/* Value type codes. */
enum {
    V8_UNDEFINED = 0,
    V8_BOOLEAN = 1,
    V8_INT8 = 2,
    V8_UINT8 = 3,
    V8_INT16 = 4,
    V8_UINT16 = 5,
    V8_INT32 = 6,
    V8_UINT32 = 7,
    V8_INT64 = 8,
    V8_UINT64 = 9,
    V8_FLOAT = 10,
    V8_DOUBLE = 11,
    V8_DATE = 12,
    V8_STRING = 101,
    V8_UTF8_STRING = 102,
    V8_STRING2 = 201,
    V8_UTF8_STRING2 = 202,
    V8_OBJECT = 301,
    V8_OBJECT_BOX = 302,
    V8_CLASS_CONSTRUCTOR = 303,
    V8_INTERFACE = 304,
    V8_PROMISE = 305,
    V8_PROMISE_RESOLVER = 306,
    V8_FUNCTION = 307,
    V8_MODULE_NAMESPACE = 308,
    V8_VARIANT = 501,
    V8_ARRAY = 600,
    V8_ARRAY_BUFFER = 601,
    V8_ARRAY_BUFFER_VIEW = 602,
    V8_TYPED_ARRAY = 0x100000
};

/* Start-up, shut-down, isolates, counts. */
V8_BRIDGE_EXPORT int32_t v8_init(Tv8Platform* platform);
V8_BRIDGE_EXPORT void v8_cleanup(void);
V8_BRIDGE_EXPORT V8Isolate v8_isolate_new(void);
V8_BRIDGE_EXPORT void v8_isolate_free(V8Isolate isolate);
V8_BRIDGE_EXPORT void v8_isolate_enter(V8Isolate isolate);
V8_BRIDGE_EXPORT void v8_isolate_leave(V8Isolate isolate);
V8_BRIDGE_EXPORT int64_t v8_isolate_adjust_amount_of_external_allocated_memory(V8Isolate isolate, int64_t change);
V8_BRIDGE_EXPORT int32_t v8_object_count(V8Isolate isolate, V8Context context);
/* What an isolate made after this call does when the engine runs out of memory (is_heap: its
 * JavaScript heap is exhausted) in place of the engine's report and abort; the handler must not
 * return (if it does, the engine reports and aborts as before). NULL keeps the engine's own. */
typedef void (*V8OutOfMemoryHandler)(int32_t is_heap);
V8_BRIDGE_EXPORT void v8_set_out_of_memory_handler(V8OutOfMemoryHandler handler);

/* Stopping a script that does not return. v8_isolate_request_interrupt may be called from any
 * thread without the isolate's lock: the callback then runs once on the isolate's thread while a
 * script runs there (at its next check, inside the running code), with the isolate and data; it
 * must not run scripts of the isolate itself. v8_isolate_terminate, from any thread as well, ends
 * the script running on the isolate's thread with an uncatchable termination that unwinds every
 * script frame (finally blocks too); an export that ran the script reports "Script execution was
 * terminated" to the call and the context. The termination ends by itself once no script frame is
 * left; v8_isolate_cancel_terminate (on the isolate's thread) drops one asked for while no script
 * ran, and v8_isolate_is_terminating says whether one is asked for or under way. */
typedef void (*V8InterruptCallback)(V8Isolate isolate, void* data);
V8_BRIDGE_EXPORT void v8_isolate_request_interrupt(V8Isolate isolate, V8InterruptCallback callback, void* data);
V8_BRIDGE_EXPORT void v8_isolate_terminate(V8Isolate isolate);
V8_BRIDGE_EXPORT void v8_isolate_cancel_terminate(V8Isolate isolate);
V8_BRIDGE_EXPORT uint8_t v8_isolate_is_terminating(V8Isolate isolate);

/* Contexts. */
V8_BRIDGE_EXPORT V8Context v8_context_new(V8Isolate isolate, int32_t number, V8Box global_template,
                                          ContextErrorCallback on_error, void* user_data);
V8_BRIDGE_EXPORT void v8_context_free(V8Isolate isolate, V8Context context);
V8_BRIDGE_EXPORT void v8_context_enter(V8Isolate isolate, V8Context context);
V8_BRIDGE_EXPORT void v8_context_leave(V8Isolate isolate, V8Context context);

/* Evaluation, errors, stack information. */
V8_BRIDGE_EXPORT int32_t v8_compile(TCallContext* call, const char16_t* name, const char16_t* source);
V8_BRIDGE_EXPORT int32_t v8_eval_script(TCallContext* call, const char16_t* name, const char16_t* source,
                                        V8Slot* result);
V8_BRIDGE_EXPORT int32_t v8_eval_module(TCallContext* call, const char16_t* name, const char16_t* source,
                                        V8Slot* result);
/* As v8_eval_script, for a script that runs at every start: its compiled code is kept in the code
 * cache (when there is one) and taken from there at the next start. Every module the engine loads
 * from a host-supplied text is kept there too. */
V8_BRIDGE_EXPORT int32_t v8_eval_script_cached(TCallContext* call, const char16_t* name, const char16_t* source,
                                               V8Slot* result);
/* The folder of the code cache, set before the first context; NULL or empty: no cache. A file there
 * that is damaged, cut short or made by another engine is compiled past and written anew. */
V8_BRIDGE_EXPORT void v8_code_cache_folder(const char16_t* folder);
V8_BRIDGE_EXPORT void v8_error_clear(char16_t* text);
V8_BRIDGE_EXPORT void v8_error_data_clear(ErrorData* error);
V8_BRIDGE_EXPORT int32_t v8_stack_info_get(V8Isolate isolate, int32_t max_frames, Tv8StackFrameInfo* frames);
V8_BRIDGE_EXPORT void v8_stack_info_clear(int32_t count, Tv8StackFrameInfo* frames);
/* The name of the function a frame runs in, for a frame the bridge filled: one of an error record
 * while the record is delivered, or one that v8_stack_info_get filled until v8_stack_info_clear.
 * Null for any other frame and for code outside a named function (a module's or script's top
 * level, an anonymous function). The text belongs to the bridge. */
V8_BRIDGE_EXPORT const char16_t* v8_stack_info_function_name(const Tv8StackFrameInfo* frame);
V8_BRIDGE_EXPORT void v8_throw_exception(V8Isolate isolate, int32_t kind, const char16_t* text);
V8_BRIDGE_EXPORT void v8_function_script_name_or_source_url(V8Isolate isolate, V8Context context, char16_t* buffer);
V8_BRIDGE_EXPORT void v8_function_script_name_or_source_path(V8Isolate isolate, V8Context context, char16_t* buffer);

/* Message pump. */
V8_BRIDGE_EXPORT void v8_process_messages(V8Isolate isolate, V8Context context, int32_t cycles);

/* Values. */
V8_BRIDGE_EXPORT char16_t* v8_value_get(V8Isolate isolate, V8Context context, void* reserved, V8Value value,
                                        V8Slot* slot);
V8_BRIDGE_EXPORT int32_t v8_value_get_type(V8Isolate isolate, V8Context context, void* reserved, V8Value value);
V8_BRIDGE_EXPORT void v8_value_clear(V8Slot* slot);
V8_BRIDGE_EXPORT void v8_value_clear_ex(V8Isolate isolate, V8Context context, V8Slot* slot);

/* Object templates (the global object template of a context). */
V8_BRIDGE_EXPORT V8Box v8_object_template_new(V8Isolate isolate, int32_t internal_fields);
V8_BRIDGE_EXPORT void v8_object_template_free(V8Box box);
V8_BRIDGE_EXPORT void v8_class_template_free(V8Box box);

/* Class, object and function templates; the global object. */
V8_BRIDGE_EXPORT V8Box v8_class_template_new(V8Isolate isolate, TClassTemplateClassData* data);
V8_BRIDGE_EXPORT void v8_class_template_inherit(V8Isolate isolate, V8Box templ, V8Box parent);
V8_BRIDGE_EXPORT void v8_class_template_method(V8Isolate isolate, V8Box templ, TClassTemplateFunctionData* data,
                                               uint8_t hidden);
V8_BRIDGE_EXPORT void v8_class_template_static_method(V8Isolate isolate, V8Box templ,
                                                      TClassTemplateStaticFunctionData* data, uint8_t hidden);
/* An instance accessor; flags of V8_PROPERTY_*. One on the prototype is made once for the class
 * instead of on every instance; the prototype's toJSON then writes the class's enumerable
 * accessors (its bases' first, in the order they were added) and the object's own enumerable
 * properties, as JSON.stringify wrote them when they were the instance's own. A prototype accessor
 * flagged V8_PROPERTY_NO_JSON stays enumerable and is left out of toJSON (a relation that leads on
 * to further host objects, made anew at each step). */
enum { V8_PROPERTY_HIDDEN = 1, V8_PROPERTY_PROTOTYPE = 2, V8_PROPERTY_NO_JSON = 4 };
V8_BRIDGE_EXPORT void v8_class_template_property(V8Isolate isolate, V8Box templ,
                                                 TClassTemplatePropertyData* data, uint8_t flags);
V8_BRIDGE_EXPORT void v8_class_template_static_property(V8Isolate isolate, V8Box templ,
                                                        TClassTemplateStaticPropertyData* data);
V8_BRIDGE_EXPORT void v8_class_template_named_property(V8Isolate isolate, V8Box templ,
                                                       TClassTemplateNamedPropertyData* data);
V8_BRIDGE_EXPORT void v8_class_template_indexed_property(V8Isolate isolate, V8Box templ,
                                                         TClassTemplateIndexedPropertyData* data);
V8_BRIDGE_EXPORT void v8_class_template_const(V8Isolate isolate, V8Box templ, const char16_t* name, V8Slot* value);
/* Instances iterate as arrays do: Symbol.iterator on the prototype walks indices 0 to length - 1,
   reading length at every step (for a class with an indexed property handler). */
V8_BRIDGE_EXPORT void v8_class_template_iterable(V8Isolate isolate, V8Box templ);
V8_BRIDGE_EXPORT V8Box v8_class_template_get(V8Isolate isolate, V8Context context, const char16_t* name);
V8_BRIDGE_EXPORT V8Box v8_function_template_new(V8Isolate isolate, TFunctionData* data);
V8_BRIDGE_EXPORT void v8_global_add_class(V8Isolate isolate, V8Box global_template, const char16_t* name, V8Box templ);
V8_BRIDGE_EXPORT void v8_global_add_function(V8Isolate isolate, V8Box global_template, const char16_t* name,
                                             V8Box templ);
V8_BRIDGE_EXPORT void v8_global_add_constant(V8Isolate isolate, V8Box global_template, const char16_t* name,
                                             V8Slot* value);
V8_BRIDGE_EXPORT V8Box v8_global_object(V8Isolate isolate, V8Context context);

/* The guard of a class's instances against names they lack: an assignment to a text-named property
 * that neither the instance nor its prototype chain has calls the record's callback with the
 * instance's host object, the name and the record's data, before anything is added. The callback
 * answers nonzero when it refuses the assignment (having thrown with v8_throw_exception), zero to
 * let the property be added as before. The engine asks it for Object.defineProperty of a data
 * property too, but not for a class field's definition; symbols and private names, reads and
 * deletions pass untouched, as do objects without a host object.
 * Only the class's own instances are guarded: a class that inherits it is not. The record is the
 * host's and outlives the template. */
typedef int32_t (*ObjectAddPropertyCallback)(ExternalObject object, const char16_t* name, void* context_data,
                                             void* data);
typedef struct TClassTemplateAddGuardData {
    ObjectAddPropertyCallback _callback;
    void* _data;
} TClassTemplateAddGuardData;
V8_BRIDGE_EXPORT void v8_class_template_add_guard(V8Isolate isolate, V8Box templ,
                                                  const TClassTemplateAddGuardData* record);

/* Inside a host callback. */
V8_BRIDGE_EXPORT int32_t v8_function_argument_count(V8FunctionCallbackInfo info);
V8_BRIDGE_EXPORT char16_t* v8_function_argument_get(V8Isolate isolate, V8Context context, V8FunctionCallbackInfo info,
                                                    int32_t index, V8Slot* slot);
V8_BRIDGE_EXPORT int32_t v8_function_argument_get_type(V8Isolate isolate, V8Context context,
                                                       V8FunctionCallbackInfo info, int32_t index);
V8_BRIDGE_EXPORT char16_t* v8_function_this_get(V8Isolate isolate, V8Context context, V8FunctionCallbackInfo info,
                                                V8Slot* slot);
V8_BRIDGE_EXPORT void v8_function_result_set(V8Isolate isolate, V8Context context, const void* info, V8Slot* slot);
V8_BRIDGE_EXPORT V8Box v8_function_result_promise_resolver(V8FunctionCallbackInfo info);
V8_BRIDGE_EXPORT char16_t* v8_property_this_get(V8Isolate isolate, V8Context context, V8PropertyCallbackInfo info,
                                                V8Slot* slot);
V8_BRIDGE_EXPORT char16_t* v8_property_value_get(V8Isolate isolate, V8Context context, V8PropertyCallbackInfo info,
                                                 V8Value value, V8Slot* slot);
V8_BRIDGE_EXPORT int32_t v8_property_value_get_type(V8Isolate isolate, V8Context context,
                                                    V8PropertyCallbackInfo info, V8Value value);
V8_BRIDGE_EXPORT void v8_property_value_set(V8Isolate isolate, V8Context context, const void* info, V8Slot* slot);
V8_BRIDGE_EXPORT void v8_property_enums_set(V8Isolate isolate, V8Context context, V8PropertyCallbackInfo info,
                                            const char16_t** names, int32_t count);

/* Objects, arrays, calls and promises. */
V8_BRIDGE_EXPORT V8Box v8_object_new(V8Isolate isolate, V8Context context, V8Box class_template, V8Box constructor,
                                     ExternalObject host, TClassTemplateClassData* data, int32_t flags);
V8_BRIDGE_EXPORT char16_t* v8_object_get(TCallContext* call, V8Box object, const char16_t* name, V8Slot* slot);
V8_BRIDGE_EXPORT void v8_object_set(TCallContext* call, V8Box object, const char16_t* name, V8Slot* slot);
/* A new plain object with count properties, names[i] holding values[i], made in one call; a
   conversion failure is the call's error and ends the filling. */
V8_BRIDGE_EXPORT V8Box v8_object_new_with_properties(TCallContext* call, int32_t count, const char16_t* const* names,
                                                     V8Slot* values);
/* The shape of plain objects with count own properties of these names, in this order, each
   writable, enumerable and configurable: made once and kept until v8_object_shape_free, which
   comes before the isolate goes. */
V8_BRIDGE_EXPORT V8Shape v8_object_shape_new(V8Isolate isolate, int32_t count, const char16_t* const* names);
V8_BRIDGE_EXPORT void v8_object_shape_free(V8Shape shape);
/* A new plain object of the shape, made in one call, its properties holding values[i] in the
   shape's order; a conversion failure is the call's error, and the box is empty. */
V8_BRIDGE_EXPORT V8Box v8_object_new_of_shape(TCallContext* call, V8Shape shape, V8Slot* values);
/* The values assigned to an object's properties of the shape's names, in order (a setter runs);
   the first failure is the call's error and ends the filling. */
V8_BRIDGE_EXPORT void v8_object_fill_shape(TCallContext* call, V8Shape shape, V8Box object, V8Slot* values);
/* One firing of a host event into a script handler, in one call (one lock). The event object is a
   new plain object of the shape holding values[i] in its order, as v8_object_new_of_shape makes it,
   or the object of the box event refilled with them as v8_object_fill_shape fills it. The handler's
   own "call" member then runs as handler.call(receiver, event), asynchronously as v8_function_call
   runs with call->_async set. Once the handler has ended (at once, or when the promise it returned
   settles), the shape's third name ("handled") is read from the object, the first two names whose
   bits are set in clear (bit 0, bit 1) are assigned undefined in that order, and the call's
   on_success gets the value read; a throw or rejection assigns them before it goes to on_error. A read or
   assignment that fails goes to the context's error callback alone (the read gives undefined).
   Returns 1 once the handler was called; *now then holds the flag read again as the call returns
   when on_success has not run yet and the call holds no error text. Returns 0 when nothing was
   called: the object could not be made or refilled, or "call" is no function; the call's error text
   says why and no callback runs. */
V8_BRIDGE_EXPORT int32_t v8_event_fire(TCallContext* call, V8Shape shape, V8Box event, V8Slot* values,
                                       V8Box handler, V8Slot* receiver, uint32_t clear, V8Slot* now);
V8_BRIDGE_EXPORT int32_t v8_object_get_type(V8Isolate isolate, V8Context context, V8Box object, const char16_t* name);
V8_BRIDGE_EXPORT void v8_object_make_weak(V8Isolate isolate, V8Context context, V8Box object, uint8_t weak);
V8_BRIDGE_EXPORT void v8_object_seal(V8Isolate isolate, V8Context context, V8Box object);
V8_BRIDGE_EXPORT ExternalObject v8_object_unwrap(V8Isolate isolate, V8Box object);
V8_BRIDGE_EXPORT V8Box v8_array_new(V8Isolate isolate, V8Context context, int32_t length);
V8_BRIDGE_EXPORT uint32_t v8_array_length(V8Isolate isolate, V8Context context, V8Box array);
V8_BRIDGE_EXPORT char16_t* v8_array_get(V8Isolate isolate, V8Context context, V8Box array, uint32_t index,
                                        V8Slot* slot);
V8_BRIDGE_EXPORT void v8_array_set(V8Isolate isolate, V8Context context, V8Box array, uint32_t index, V8Slot* slot);
V8_BRIDGE_EXPORT uint8_t v8_function_call(TCallContext* call, V8Box receiver, V8Box function, V8Slot* result,
                                          int32_t argc, V8Slot** argv);
V8_BRIDGE_EXPORT uint8_t v8_object_function_call(TCallContext* call, V8Box object, const char16_t* name,
                                                 V8Slot* result, int32_t argc, V8Slot** argv);
V8_BRIDGE_EXPORT uint8_t v8_constructor_call(TCallContext* call, V8Box constructor, V8Slot* result, int32_t argc,
                                             V8Slot** argv);
V8_BRIDGE_EXPORT V8Box v8_promise_resolver_new(V8Isolate isolate, V8Context context);
V8_BRIDGE_EXPORT V8Box v8_promise_resolver_get(V8Isolate isolate, V8Context context, V8Box resolver);
V8_BRIDGE_EXPORT void v8_promise_resolve(V8Isolate isolate, V8Context context, V8Box resolver, V8Slot* value,
                                         uint8_t release);
V8_BRIDGE_EXPORT void v8_promise_reject(V8Isolate isolate, V8Context context, V8Box resolver, const char16_t* text,
                                        uint8_t release);
/* A Uint8Array over size bytes of host memory that the engine takes over without a copy:
 * free_memory(data, size, free_data) runs when its buffer goes. The memory is the engine's from the
 * call on, also when the array cannot be made (an empty box then). */
typedef void (*V8FreeMemory)(void* data, size_t size, void* free_data);
V8_BRIDGE_EXPORT V8Box v8_uint8array_adopt(V8Isolate isolate, V8Context context, void* data, size_t size,
                                           V8FreeMemory free_memory, void* free_data);

/* Array elements in bulk: items[i] stands for index first + i, prepared as for v8_array_get and
 * v8_array_set, so that one call (one lock, one handle scope) serves many elements. A read stops
 * at the first element that does not fit its slot and returns the mismatch text; an element whose
 * read throws is left undefined. v8_value_clear_range releases what reads left in the items, as
 * v8_value_clear_ex does for one, and clears their owner fields. */
V8_BRIDGE_EXPORT char16_t* v8_array_get_range(V8Isolate isolate, V8Context context, V8Box array, uint32_t first,
                                              int32_t count, V8Slot** items);
V8_BRIDGE_EXPORT void v8_array_set_range(V8Isolate isolate, V8Context context, V8Box array, uint32_t first,
                                         int32_t count, V8Slot** items);
V8_BRIDGE_EXPORT void v8_value_clear_range(V8Isolate isolate, V8Context context, int32_t count, V8Slot** items);

/* Test hooks: the engine options that v8_init would build for a parameter list, written as
 * lines into buffer (returns the entry count); the version copy into a 50-byte field; and the
 * pump's trace ('C' microtask checkpoint, 'D' platform drain, 'P' loop pass) since the last read,
 * recorded while enabled. */
V8_BRIDGE_EXPORT int32_t v8_test_engine_options(int32_t argc, char** argv, char* buffer, int32_t size);
V8_BRIDGE_EXPORT void v8_test_copy_version(const char* version, char* field);
V8_BRIDGE_EXPORT int32_t v8_test_pump_trace(int32_t enable, char* buffer, int32_t size);

/* The inspector client of a context (a v8_debugger::InspectorClient). Sessions and front-end
 * messages may be posted from any thread; the front callback receives the engine's replies and
 * notifications on the isolate's thread: the session id, the text's UTF-16 characters and their
 * count. The client is freed before its context. */
typedef void* V8InspectorClient;
typedef void (*V8DebuggerFrontCallback)(int32_t session_id, const char16_t* text, int32_t count, void* user_data);
V8_BRIDGE_EXPORT V8InspectorClient v8_debugger_new(V8Isolate isolate, V8Context context,
                                                   V8DebuggerFrontCallback callback, void* user_data);
V8_BRIDGE_EXPORT void v8_debugger_free(V8Isolate isolate, V8Context context, V8InspectorClient client);
V8_BRIDGE_EXPORT void v8_debugger_session_new(V8InspectorClient client, int32_t session_id);
V8_BRIDGE_EXPORT void v8_debugger_session_free(V8InspectorClient client, int32_t session_id);
V8_BRIDGE_EXPORT void v8_debugger_on_front_message(V8InspectorClient client, int32_t session_id,
                                                   const char16_t* text, int32_t count);
/* With wait set: on the isolate's thread, blocks until the front end lets the script run (1) or
 * the wait is cancelled (0). With wait clear: cancels a wait, from any thread. */
V8_BRIDGE_EXPORT uint8_t v8_debugger_wait_for_debugger_client(V8InspectorClient client, uint8_t wait);

/* The record behind the call or access information (V8FunctionCallbackInfo, V8PropertyCallbackInfo)
 * that every handler of a template hands its host callback; valid while the callback runs. The
 * exports above take its address as before. It also carries what a host would otherwise fetch
 * with an export call per value (_kind and _info are the bridge's own):
 * - _argc: the call's argument count (v8_function_argument_count; 0 for a property access);
 * - _ready, _args: the method and function handlers read argument i (i < V8_CALL_ARGS) whose
 *   type code in the record's _args_types is 1 to 11 (the codes and _args_count the record held
 *   when its method or function was installed) into _args[i], in the host form of that code
 *   from the entry's first byte, exactly as v8_function_argument_get would, and set bit i of
 *   _ready; a missing or undefined argument reads as zero. An argument that would give a mismatch
 *   text is left to the export (its bit stays clear);
 * - _result_type, _result: a host that leaves a code 1 to 11 in _result_type and the value in
 *   _result (host form, from the first byte) gets what v8_function_result_set or
 *   v8_property_value_set would give, set when its callback returns, in place of any result it
 *   set through them; 0 leaves the result alone. */
enum { V8_CALL_ARGS = 4 };

#pragma pack(push, 1)

typedef struct V8CallRecord {
    int32_t _kind;
    int32_t _argc;
    const void* _info;
    uint32_t _ready;
    int32_t _result_type;
    uint64_t _args[V8_CALL_ARGS];
    uint64_t _result;
} V8CallRecord;

#pragma pack(pop)

#ifdef __cplusplus
}
#endif

#endif
