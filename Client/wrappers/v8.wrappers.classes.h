// What the script wrappers share: the session a static callback works with, and the refusal of a
// wrong call.
#pragma once

#include "Client/v8/v8.Async.h"

#include <functional>
#include <memory>

class TSession;

namespace Wrappers {

// The session of the calling context: the top of its session stack, which is the program's
// logged-in session unless a script session context has pushed another. Raises when the context
// has no client session.
TSession& ContextSession(Tv8Context* context);

// Refuses a wrong call; the script receives an Error carrying the text, which names the call and
// its correct use.
[[noreturn]] void Refuse(const QString& text);

} // namespace Wrappers

// ----- paths given by scripts (native libraries, files) -----
namespace Wrappers {

// The path combined with the folder of the script module that is running in the context; raises
// "Cannot evaluate the relative path at this location!" (with the hint to import.meta.dirname)
// when no script file is running.
QString ScriptRelativePath(Tv8Context* context, const QString& path);

// The bytes on their way to a script, made on any thread: ScriptBytes hands their own memory to a
// Uint8Array without a copy (a shared array is copied once, so that script writes reach no one else).
TVariant BytesVariant(QByteArray bytes);

// The bytes a script hands a member that takes bytes, as the Variant array holding them: a typed
// array of integers, an ArrayBuffer or a DataView as the array it arrived as (shared, not copied);
// a plain Variant array of integers from 0 to 255 converted in one pass into one new byte array (a
// member's argument read as Tv8BytesArg brings a plain script array's bytes read so). Unassigned
// for anything else (a text, a host object, an array of floats). A plain array's element that is no
// such integer raises, naming the function and the element's index, before anything is written.
TVariant ScriptBytesArgument(const TVariant& value, const QString& function);
// The bytes of such an array, read in place: valid while the array lives.
QByteArray BytesView(const TVariant& array);
// The value of an argument read as bytes where it is bytes (a plain array's as their byte array);
// raises in the name of function, as ScriptBytesArgument does, when an element of it was no byte.
TVariant ArgumentValue(const Tv8BytesArg& argument, const QString& function);

// A promise of the work's result for members that must prepare their arguments on the main thread
// (script paths, options objects, document files). pooled: the work runs on Qt's pool and the
// promise is settled on the main thread; otherwise it runs at once and settles at once.
TVariant AsyncPromise(Tv8Context* context, std::function<TVariant()> work, bool pooled = true);

} // namespace Wrappers

// ----- asynchronous work of one host object, in call order (files, ZIP archives) -----
namespace Wrappers {

// Runs the jobs posted to it one after another on Qt's pool, in the order they were posted, never
// two at once. Any thread may post; a job left when the queue ends still runs.
class TSerialWork {
public:
    TSerialWork();
    void Post(std::function<void()> job);

private:
    struct TState;
    std::shared_ptr<TState> fState;
};

// The bytes of BytesVariant (once) and host byte arrays as the script's Uint8Array (a view over
// the buffer the engine takes over or makes, also when empty); any other value as it is. Main thread.
TVariant ScriptBytes(Tv8Context* context, const TVariant& value);

// A promise of the work's result, the work run through the object's queue; the promise is settled
// on the main thread, which also drops the last reference to keep (the object the work acts on).
TVariant AsyncPromise(Tv8Context* context, std::function<TVariant()> work, TSerialWork& serial,
                      TRef<Tv8Object> keep);

} // namespace Wrappers
