// The script classes `__file` (io.file) and `Zip`: the members of the file and archive services of
// v8.wrappers.part1.File and .Zip.
#include "Client/script/Script.Files.h"

#include "Client/v8/v8.Members.h"
#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part1.File.h"
#include "Client/wrappers/v8.wrappers.part1.Zip.h"

#include "Common/Common.MainThread.h"
#include "Common/Common.Utils.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

// ----- asynchronous members whose callback makes the promise -----
// Registered with the async flag, their callback runs on the script thread: it takes what only
// that thread may read (the calling script's folder, options objects, document files), hands the
// work on and answers the promise it made.

template <class T, class... A> class TPreparedFunction : public TClassFunctionTemplate {
public:
    using TCallback = std::function<TVariant(Tv8Context*, T*, const A&...)>;

    // Registers the member with the engine while it is being built, handing over the address of
    // Call and `this` as its data. The object must therefore stay at its address for as long as
    // scripts can call it, which is why AsyncFunction creates it on the heap and gives it to the
    // class.
    TPreparedFunction(TClassTemplateT<T>* AClass, const QString& AName, TCallback ACallback, const QString& ADesc)
        : TClassFunctionTemplate(AName, ADesc), fCallback(std::move(ACallback)) {
        _async = true;
        // The result type is TVariant whatever the promise will deliver, because the callback
        // returns the promise itself. The type of the later value appears only in the declaration
        // text. The cast to void* hides the signature of Call from the compiler, so a change to
        // its parameters gets no error here.
        v8_members::FillFunctionData<TVariant, A...>(_func_data, _name, reinterpret_cast<void*>(&Call), this,
                                                     AClass->_engine);
        v8_class_template_method(AClass->_isolate, AClass->_class_data._template, &_func_data,
                                 v8_members::Hidden(_name));
    }

    // Static because the engine is given a plain function pointer; the member comes back through
    // AData, where the constructor put it.
    static void Call(ExternalObject AObject, V8FunctionCallbackInfo AInfo, void* AContextData, void* AData) {
        auto* context = static_cast<Tv8Context*>(AContextData);
        auto* self = static_cast<TPreparedFunction*>(AData);
        // Finding the receiver, reading the arguments, running the callback and answering all take
        // place inside Guard, so an error in any of them is raised within it.
        v8_members::Guard(context, [&] {
            T* receiver = v8_members::Receiver<T>(context, AObject);
            // The callback receives references into args, which ends with this call, while the
            // queued work may still be waiting. Work must therefore capture copies of the values,
            // not references.
            v8_members::TArgs<A...> args;
            args.Read(context, AInfo, true);
            const TVariant promise =
                args.Apply([&](const auto&... values) { return self->fCallback(context, receiver, values...); });
            v8_members::Answer(&v8_function_result_set, context, AInfo, self->_func_data, promise);
        });
    }

private:
    // Used again for each script call, so a call must not move anything out of it.
    TCallback fCallback;
};

template <class... A> class TPreparedStaticFunction : public TClassStaticFunctionTemplate {
public:
    using TCallback = std::function<TVariant(Tv8Context*, const A&...)>;

    // Only the constructor depends on T, because a static member needs the class for registration
    // and has no receiver later. The class template itself is shared by host types with the same
    // argument list.
    template <class T>
    TPreparedStaticFunction(TClassTemplateT<T>* AClass, const QString& AName, TCallback ACallback,
                            const QString& ADesc)
        : TClassStaticFunctionTemplate(AName, ADesc), fCallback(std::move(ACallback)) {
        _async = true;
        v8_members::FillFunctionData<TVariant, A...>(_func_data, _name, reinterpret_cast<void*>(&Call), this,
                                                     AClass->_engine);
        v8_class_template_static_method(AClass->_isolate, AClass->_class_data._template, &_func_data,
                                        v8_members::Hidden(_name));
    }

    // Differs from the instance version in having no object to resolve: the callback gets the
    // context and the arguments only.
    static void Call(V8FunctionCallbackInfo AInfo, void* AContextData, void* AData) {
        auto* context = static_cast<Tv8Context*>(AContextData);
        auto* self = static_cast<TPreparedStaticFunction*>(AData);
        v8_members::Guard(context, [&] {
            v8_members::TArgs<A...> args;
            args.Read(context, AInfo, true);
            const TVariant promise =
                args.Apply([&](const auto&... values) { return self->fCallback(context, values...); });
            v8_members::Answer(&v8_function_result_set, context, AInfo, self->_func_data, promise);
        });
    }

private:
    TCallback fCallback;
};

// The argument types come first so that a caller writes just those, as in AsyncFunction<QString,
// TVariant>(zip, ...), while T and F are deduced from the arguments.
template <class... A, class T, class F>
TClassTemplateT<T>* AsyncFunction(TClassTemplateT<T>* AClass, const QString& AName, F ACallback, const QString& ADesc) {
    using Member = TPreparedFunction<T, A...>;
    // The class takes ownership through the unique_ptr. When the vector grows, only the pointers
    // move, so the address given to the engine stays valid.
    AClass->_functions.push_back(
        std::make_unique<Member>(AClass, AName, typename Member::TCallback(std::move(ACallback)), ADesc));
    return AClass;
}

// The static counterpart keeps its members in a list of their own, _static_functions.
template <class... A, class T, class F>
TClassTemplateT<T>* AsyncStaticFunction(TClassTemplateT<T>* AClass, const QString& AName, F ACallback,
                                        const QString& ADesc) {
    using Member = TPreparedStaticFunction<A...>;
    AClass->_static_functions.push_back(
        std::make_unique<Member>(AClass, AName, typename Member::TCallback(std::move(ACallback)), ADesc));
    return AClass;
}

using TWork = std::function<TVariant()>;

// Turns work without a result into a TWork whose result is an empty TVariant, so writing and
// reading can go through the same promise functions.
TWork Done(std::function<void()> AWork) {
    return [work = std::move(AWork)] {
        work();
        return TVariant();
    };
}

// Work on an object: through its queue, on the main thread when a document file takes part (the
// record model is the main thread's), the queue's thread waiting meanwhile.
TVariant OnObject(Tv8Context* AContext, Tv8Object* AObject, Wrappers::TSerialWork& ASerial, TWork AWork,
                  bool AOnMainThread) {
    // The main-thread wrapper is put around the work before it is queued, so such work still takes
    // its turn in the object's queue. For example, an addAsync with a document file keeps its
    // place behind an addAsync with a path that was called earlier on the same Zip.
    if (AOnMainThread) {
        // The lambda is mutable because it gives up inner when it runs, so it can be run only
        // once.
        AWork = [inner = std::move(AWork)]() mutable {
            TVariant result;
            // Capturing result by reference works because Synchronize holds this thread until the
            // main thread is done.
            TMainThread::Synchronize([&] {
                // What the work holds (document files among it) ends on the main thread.
                TWork work = std::move(inner);
                result = work();
            });
            return result;
        };
    }
    // The TRef passed along keeps a counted reference to the object, in addition to the one the
    // work itself may hold.
    return Wrappers::AsyncPromise(AContext, std::move(AWork), ASerial, TRef<Tv8Object>(AObject));
}

// ----- __file -----

// The whole-file reads: the path is made script-relative and the options read on the script thread.
TWork ReadAllWork(Tv8Context* AContext, const QString& APath, const TVariant& AOptions, bool AText) {
    // The path and the options are settled now, while AContext belongs to the running call. The
    // returned work captures only the finished values, so it can run later or on another thread.
    const QString path = TFileJS::ResolvePath(AContext, APath);
    const TFileJS::TOptions options = TFileJS::TOptions::From(AOptions);
    return [path, options, AText]() -> TVariant {
        // Bytes leave as a host value here; making a script value of them needs the context, so
        // the synchronous caller does that with ScriptBytes.
        if (!AText) return Wrappers::BytesVariant(TFileJS::ReadAllBytes(path, options));
        const QByteArray bytes = TFileJS::ReadAll(path, options);
        // ConvertInitialBom keeps a byte-order mark that is still at the start of the bytes as the
        // character U+FEFF instead of skipping it. The decoder uses the encoding from the options.
        QStringDecoder decoder(TFileJS::GetEncoding(options.encoding), QStringConverter::Flag::ConvertInitialBom);
        return TVariant(QString(decoder.decode(bytes)));
    };
}

TWork WriteAllWork(Tv8Context* AContext, const QString& APath, const Tv8BytesArg& AData,
                   const TVariant& AOptions, const QString& AFunction) {
    // Everything up to the return runs during the script's call, also for writeAsync, where this
    // function is evaluated before AsyncPromise. Data that is refused therefore raises its error
    // before any promise exists.
    const QString path = TFileJS::ResolvePath(AContext, APath);
    const TFileJS::TOptions options = TFileJS::WriteOptions(AOptions);
    // Only texts and byte arrays travel on; anything else is refused here.
    const TVariant data = TFileJS::PrepareData(Wrappers::ArgumentValue(AData, AFunction), AFunction);
    // The data is captured by copy after its preparation, so the work does not go back to the
    // script's argument.
    return Done([path, data, options] { TFileJS::WriteAll(path, data, options); });
}

void ExportFile(TScriptExport& AExport) {
    using T = TFileJS;
    auto* file = AExport.Class<TFileJS>(QStringLiteral("__file"));
    // The text "new File( bytes, name, options )" goes to ArgumentValue to name the call in script
    // terms.
    file->New<Tv8BytesArg, QString, TVariant>(
            [](Tv8Context* context, const QString&, V8Persistent, const Tv8BytesArg& bytes,
               const QString& name, const TVariant& options) {
                return new TFileJS(
                    context,
                    Wrappers::ArgumentValue(bytes, QStringLiteral("new File( bytes, name, options )")), name,
                    options);
            },
            QStringLiteral("constructor( bytes: any, name: string, options?: FileOptions )"))
        ->StaticFunction<void, QString, QString>(
            QStringLiteral("rename"), [](Tv8Context*, const QString& from, const QString& to) { T::rename(from, to); },
            QStringLiteral("static rename( from: string, to: string ): void"));
    // Pairs each script name with its host function; the loops below make four members of the two
    // rows: move, moveAsync, copy and copyAsync.
    const struct {
        const char* Name;
        void (*Move)(const QString&, const QString&);
    } moves[] = {{"move", &T::move}, {"copy", &T::copy}};
    // Both forms share one callback and differ in the async flag, the name and the declared
    // result. The ordinary registration is enough, since two strings need no preparation on the
    // script thread. The function pointer is captured by value because the table ends with this
    // function.
    for (const auto& move : moves)
        for (const bool async : {false, true})
            file->StaticFunction<void, QString, QString>(
                QLatin1String(move.Name) + (async ? QStringLiteral("Async") : QString()),
                [f = move.Move](Tv8Context*, const QString& from, const QString& to) { f(from, to); },
                QStringLiteral("static %1%2( from: string, to: string ): %3")
                    .arg(QLatin1String(move.Name), async ? QStringLiteral("Async") : QString(),
                         async ? QStringLiteral("Promise<void>") : QStringLiteral("void")),
                async);
    // The synchronous and the asynchronous delete again run the same code. The size is converted
    // to double, the number type of JavaScript, which holds whole numbers exactly up to 2^53.
    file->StaticFunction<void, QString>(
            QStringLiteral("delete"), [](Tv8Context*, const QString& p) { T::remove(p); },
            QStringLiteral("static delete( path: string ): void"))
        ->StaticFunction<void, QString>(
            QStringLiteral("deleteAsync"), [](Tv8Context*, const QString& p) { T::remove(p); },
            QStringLiteral("static deleteAsync( path: string ): Promise<void>"), true)
        ->StaticFunction<bool, QString>(
            QStringLiteral("exists"), [](Tv8Context*, const QString& p) { return T::exists(p); },
            QStringLiteral("static exists( path: string ): boolean"))
        ->StaticFunction<double, QString>(
            QStringLiteral("size"), [](Tv8Context*, const QString& p) { return double(GetFileSize(p)); },
            QStringLiteral("static size( path: string ): number"));
    // Two rounds register read and readAsync, then readText and readTextAsync. The flag text is
    // captured by value, because the callbacks run long after the loop variable is gone.
    for (const bool text : {false, true}) {
        const char* name = text ? "readText" : "read";
        const char* result = text ? "string" : "Uint8Array";
        file->StaticFunction<TVariant, QString, TVariant>(
            QLatin1String(name),
            [text](Tv8Context* context, const QString& path, const TVariant& options) {
                // The second pair of parentheses runs the work at once, in the script's call. The
                // asynchronous form hands the same work to AsyncPromise, so both read in the same
                // way.
                return Wrappers::ScriptBytes(context, ReadAllWork(context, path, options, text)());
            },
            QStringLiteral("static %1( path: string, options?: FileOptions ): %2")
                .arg(QLatin1String(name), QLatin1String(result)));
        AsyncStaticFunction<QString, TVariant>(
            file, QLatin1String(name) + QStringLiteral("Async"),
            [text](Tv8Context* context, const QString& path, const TVariant& options) {
                // No queue is passed, unlike the members of a file object, so nothing here orders
                // one static read after another. A script that needs an order has to await the
                // first promise.
                return Wrappers::AsyncPromise(context, ReadAllWork(context, path, options, text));
            },
            QStringLiteral("static %1Async( path: string, options?: FileOptions ): Promise<%2>")
                .arg(QLatin1String(name), QLatin1String(result)));
    }
    file->StaticFunction<void, QString, Tv8BytesArg, TVariant>(
        QStringLiteral("write"),
        [](Tv8Context* context, const QString& path, const Tv8BytesArg& data, const TVariant& options) {
            // WriteAllWork prepares the data and the trailing call carries out the write
            // immediately; the function text differs from that of writeAsync, so an error can name
            // the form that was called.
            WriteAllWork(context, path, data, options, QStringLiteral("File.write( path, data, options )"))();
        },
        QStringLiteral("static write( path: string, data: any, options?: FileOptions ): void"));
    AsyncStaticFunction<QString, Tv8BytesArg, TVariant>(
        file, QStringLiteral("writeAsync"),
        [](Tv8Context* context, const QString& path, const Tv8BytesArg& data, const TVariant& options) {
            return Wrappers::AsyncPromise(
                context, WriteAllWork(context, path, data, options,
                                      QStringLiteral("File.writeAsync( path, data, options )")));
        },
        QStringLiteral("static writeAsync( path: string, data: any, options?: FileOptions ): Promise<void>"));

    // Shared by the four ranged read declarations; each adds its own name in front and its result
    // type behind. It also tells script authors that a length of 0 means everything.
    const QString range = QStringLiteral("( position?: number | 0, length?: number | 0 /*all*/ ): ");
    file->Function<TVariant, int64_t, int64_t>(
        QStringLiteral("read"),
        [](Tv8Context* context, T* f, const int64_t& p, const int64_t& n) {
            return Wrappers::ScriptBytes(context, Wrappers::BytesVariant(f->read(p, n)));
        },
        QStringLiteral("read") + range + QStringLiteral("Uint8Array"));
    AsyncFunction<int64_t, int64_t>(
        file, QStringLiteral("readAsync"),
        [](Tv8Context* context, T* f, const int64_t& p, const int64_t& n) {
            // The raw pointer f is good for the duration of this call. The counted reference is
            // captured by the work, so the file object stays alive until the work is over, even if
            // the script has dropped it.
            const TRef<T> self(f);
            // The queue belongs to the file object, so readAsync(0, 4) and readAsync(4, 4) on one
            // file go into the same queue, while another file has its own. The final false says
            // that no document file takes part, so the main thread isn't needed.
            return OnObject(context, f, f->_serial, [self, p, n] { return Wrappers::BytesVariant(self->read(p, n)); },
                            false);
        },
        QStringLiteral("readAsync") + range + QStringLiteral("Promise<Uint8Array>"));
    file->Function<QString, int64_t, int64_t>(
        QStringLiteral("readText"), [](Tv8Context*, T* f, const int64_t& p, const int64_t& n) { return f->readText(p, n); },
        QStringLiteral("readText") + range + QStringLiteral("string "));
    AsyncFunction<int64_t, int64_t>(
        file, QStringLiteral("readTextAsync"),
        [](Tv8Context* context, T* f, const int64_t& p, const int64_t& n) {
            const TRef<T> self(f);
            // The text is wrapped in a TVariant explicitly, because TWork has that result type.
            return OnObject(context, f, f->_serial, [self, p, n] { return TVariant(self->readText(p, n)); }, false);
        },
        QStringLiteral("readTextAsync") + range + QStringLiteral("Promise<string> "));
    // The synchronous write passes the argument's value straight on, since it is used before the
    // call returns; the asynchronous one below has to prepare it first.
    file->Function<QString, int64_t>(
            QStringLiteral("readLine"), [](Tv8Context*, T* f, const int64_t& p) { return f->readLine(p); },
            QStringLiteral("readLine( position?: number | 0 ): string"))
        ->Function<void, Tv8BytesArg, int64_t, int64_t>(
            QStringLiteral("write"),
            [](Tv8Context*, T* f, const Tv8BytesArg& data, const int64_t& p, const int64_t& n) {
                f->write(
                    Wrappers::ArgumentValue(data, QStringLiteral("File.write( data, position, length )")), p,
                    n);
            },
            QStringLiteral("write( data: any, position?: number | 0, length?: number | 0 /*all*/  ): void "));
    AsyncFunction<Tv8BytesArg, int64_t, int64_t>(
        file, QStringLiteral("writeAsync"),
        [](Tv8Context* context, T* f, const Tv8BytesArg& data, const int64_t& p, const int64_t& n) {
            const QString called = QStringLiteral("File.writeAsync( data, position, length )");
            // PrepareData runs before the work is queued, so what is captured has already been
            // accepted and no longer depends on the script thread. The same text names the call in
            // both steps.
            const TVariant prepared = T::PrepareData(Wrappers::ArgumentValue(data, called), called);
            const TRef<T> self(f);
            // Writes go into the same queue as the reads of this object, so a readAsync called
            // after a writeAsync is queued behind it.
            return OnObject(context, f, f->_serial,
                            Done([self, prepared, p, n] { self->write(prepared, p, n); }), false);
        },
        QStringLiteral(
            "writeAsync( data: any, position?: number | 0, length?: number | 0 /*all*/  ): Promise<void> "));
    // writeLine is offered only in the synchronous form. The three properties pass nullptr for the
    // setter, which matches their readonly declarations.
    file->Function<void, TVariant, int64_t>(
            QStringLiteral("writeLine"),
            [](Tv8Context*, T* f, const TVariant& data, const int64_t& p) { f->writeLine(data, p); },
            QStringLiteral("writeLine( data: any, position?: number | 0 /*all*/  ) "))
        ->Property<QString>(
            QStringLiteral("name"), [](Tv8Context*, T* f) { return f->name(); }, nullptr,
            QStringLiteral("readonly name: string"))
        ->Property<QString>(
            QStringLiteral("path"), [](Tv8Context*, T* f) { return f->path(); }, nullptr,
            QStringLiteral("readonly path: string"))
        ->Property<double>(
            QStringLiteral("size"), [](Tv8Context*, T* f) { return double(f->size()); }, nullptr,
            QStringLiteral("readonly size: number"))
        ->Function<void>(QStringLiteral("close"), [](Tv8Context*, T* f) { f->close(); }, QStringLiteral("close(): void"));
}

// ----- Zip -----

bool AnyDocumentFile(std::initializer_list<const TVariant*> AValues) {
    // A single document file among the values is enough. The list holds pointers to the caller's
    // variants, so it may be used only while the caller's call is running and must not be kept in
    // queued work.
    return std::any_of(AValues.begin(), AValues.end(), [](const TVariant* v) { return ZipDocumentFile(*v) != nullptr; });
}

// A static member's work: on the pool, or at once when a document file takes part.
TVariant Static(Tv8Context* AContext, bool AAsync, std::initializer_list<const TVariant*> AValues, std::function<void()> AWork) {
    // The synchronous form does the work and returns an empty value, which is why extractAll and
    // zipDir are registered with a TVariant result although their declarations say void.
    if (!AAsync) {
        AWork();
        return TVariant();
    }
    // The last argument is true when the work may go to the pool. For extractAllAsync("a.zip",
    // "out") no value is a document file, so it is true; with a DocumentFile as either argument it
    // becomes false.
    return Wrappers::AsyncPromise(AContext, Done(std::move(AWork)), !AnyDocumentFile(AValues));
}

void ExportZip(TScriptExport& AExport) {
    using Z = TZipJS;
    auto* zip = AExport.Class<TZipJS>(QStringLiteral("Zip"));
    zip->New<TVariant, QString>(
           [](Tv8Context* context, const QString&, V8Persistent, const TVariant& pathOrFile, const QString& password) {
               return new TZipJS(context, pathOrFile, password);
           },
           QStringLiteral("constructor( zipPathOrFile: string | DocumentFile, password?: string | '' )"))
        ->Function<void, bool>(
            QStringLiteral("open"), [](Tv8Context*, Z* z, const bool& write) { z->open(write); },
            QStringLiteral("open( write?: boolean | false ): void"))
        ->Function<void>(QStringLiteral("close"), [](Tv8Context*, Z* z) { z->close(); }, QStringLiteral("close(): void"))
        ->Function<void, QString, Tv8BytesArg>(
            QStringLiteral("add"),
            [](Tv8Context*, Z* z, const QString& name, const Tv8BytesArg& source) {
                // ArgumentValue turns the script's argument into the value that add takes, and the
                // text names the call.
                z->add(name, Wrappers::ArgumentValue(source,
                                                     QStringLiteral("Zip.add( fileName, pathDataOrFile )")));
            },
            QStringLiteral("add( fileName: string, pathDataOrFile: string | DocumentFile ): void"));
    AsyncFunction<QString, Tv8BytesArg>(
        zip, QStringLiteral("addAsync"),
        [](Tv8Context* context, Z* z, const QString& name, const Tv8BytesArg& source) {
            // Has to come first, because the resulting value is needed twice: as the data for the
            // work and for the test that decides on which thread the work runs.
            const TVariant given =
                Wrappers::ArgumentValue(source, QStringLiteral("Zip.addAsync( fileName, pathDataOrFile )"));
            const TRef<Z> self(z);
            // The work copies given instead of moving it. The two arguments may be evaluated in
            // either order, so a move could leave AnyDocumentFile with an empty value and send the
            // work to the wrong thread.
            return OnObject(context, z, z->_serial, Done([self, name, given] { self->add(name, given); }),
                            AnyDocumentFile({&given}));
        },
        QStringLiteral("addAsync( fileName: string, pathDataOrFile: string | DocumentFile ): Promise<void>"));
    zip->Function<void, QString, TVariant>(
        QStringLiteral("extract"),
        [](Tv8Context*, Z* z, const QString& name, const TVariant& target) { z->extract(name, target); },
        QStringLiteral("extract( fileName: string, targetPathOrFile?: string | DocumentFile | unassigned ): void"));
    AsyncFunction<QString, TVariant>(
        zip, QStringLiteral("extractAsync"),
        [](Tv8Context* context, Z* z, const QString& name, const TVariant& target) {
            const TRef<Z> self(z);
            // Here the target decides: extracting to a path stays on the queue's thread,
            // extracting into a document file goes to the main thread.
            return OnObject(context, z, z->_serial, Done([self, name, target] { self->extract(name, target); }),
                            AnyDocumentFile({&target}));
        },
        QStringLiteral("extractAsync( fileName: string, targetPathOrFile?: string | DocumentFile | unassigned ): Promise<void>"));
    for (const bool async : {false, true}) {
        const QString suffix = async ? QStringLiteral("Async") : QString();
        const QString result = async ? QStringLiteral("Promise<void>") : QStringLiteral("void");
        // One callback fits both registrations, because Static returns a TVariant either way: an
        // empty one or the promise. The inner lambda copies both values, as it may run after this
        // call has returned.
        const auto extractAll = [async](Tv8Context* context, const TVariant& archive, const TVariant& target) {
            return Static(context, async, {&archive, &target}, [archive, target] { Z::_extract_all(archive, target); });
        };
        // The first round gives "static extractAll( ... ): void", the second "static
        // extractAllAsync( ... ): Promise<void>".
        const QString declaration = QStringLiteral(
            "static extractAll%1( zipPathOrFile: string | DocumentFile, targetPathOrFile: string | DocumentFile ): %2");
        // The asynchronous form uses the prepared registration so that Static can look for
        // document files on the script thread before the work is handed on.
        if (async)
            AsyncStaticFunction<TVariant, TVariant>(zip, QStringLiteral("extractAllAsync"), extractAll,
                                                    declaration.arg(suffix, result));
        else
            zip->StaticFunction<TVariant, TVariant, TVariant>(QStringLiteral("extractAll"), extractAll,
                                                              declaration.arg(suffix, result));
    }
    for (const bool async : {false, true}) {
        const QString suffix = async ? QStringLiteral("Async") : QString();
        const QString result = async ? QStringLiteral("Promise<void>") : QStringLiteral("void");
        // The order of the arguments is the reverse of extractAll: the source comes first and the
        // archive second.
        const auto zipDir = [async](Tv8Context* context, const TVariant& source, const TVariant& archive) {
            return Static(context, async, {&source, &archive}, [source, archive] { Z::_zip_dir(source, archive); });
        };
        const QString declaration = QStringLiteral(
            "static zipDir%1( sourcePathOrFileOrDir: string | DocumentFile, zipPathOrFile: string | DocumentFile ): %2");
        if (async)
            AsyncStaticFunction<TVariant, TVariant>(zip, QStringLiteral("zipDirAsync"), zipDir,
                                                    declaration.arg(suffix, result));
        else
            zip->StaticFunction<TVariant, TVariant, TVariant>(QStringLiteral("zipDir"), zipDir,
                                                              declaration.arg(suffix, result));
    }
    // Both conversions share one signature, so each row yields a synchronous and an asynchronous
    // member.
    const struct {
        const char* Name;
        QByteArray (*Convert)(const TVariant&, const QString&);
    } buffers[] = {{"deflate", &Z::deflate}, {"inflate", &Z::inflate}};
    for (const auto& buffer : buffers) {
        const QString called = QStringLiteral("Zip.%1( buffer )").arg(QLatin1String(buffer.Name));
        // Registered on the instance, though the conversion doesn't touch the archive: the Z*
        // parameter has no name and only the bytes are used.
        zip->Function<TVariant, Tv8BytesArg>(
            QLatin1String(buffer.Name),
            [f = buffer.Convert, called](Tv8Context* context, Z*, const Tv8BytesArg& bytes) {
                return Wrappers::ScriptBytes(
                    context, Wrappers::BytesVariant(f(Wrappers::ArgumentValue(bytes, called), called)));
            },
            QStringLiteral("%1( buffer: Uint8Array ): Uint8Array").arg(QLatin1String(buffer.Name)));
        AsyncFunction<Tv8BytesArg>(
            zip, QLatin1String(buffer.Name) + QStringLiteral("Async"),
            [f = buffer.Convert,
             called = QStringLiteral("Zip.%1Async( buffer )").arg(QLatin1String(buffer.Name))](
                Tv8Context* context, Z* z, const Tv8BytesArg& value) {
                // The value is taken from the script's argument during the call; the work then
                // needs only the function pointer, the text and this copy.
                const TVariant given = Wrappers::ArgumentValue(value, called);
                // The object is needed here just for its queue, so a deflateAsync takes its turn
                // behind an addAsync called earlier on the same Zip. The conversion involves no
                // document file, hence the false.
                return OnObject(
                    context, z, z->_serial,
                    [f, called, given] { return Wrappers::BytesVariant(f(given, called)); }, false);
            },
            QStringLiteral("%1Async( buffer: Uint8Array ): Promise<Uint8Array>")
                .arg(QLatin1String(buffer.Name)));
    }
    // Without a setter the list can only be read; files are added through add or addAsync.
    zip->Property<QStringList>(
        QStringLiteral("fileNames"), [](Tv8Context*, Z* z) { return z->fileNames(); }, nullptr,
        QStringLiteral("readonly fileNames: string[]"));
}

} // namespace

// Fills two classes that don't depend on each other's registration; the order follows the line for
// this function in SChains.
void ExportFileClasses(TScriptExport& AExport) {
    ExportFile(AExport);
    ExportZip(AExport);
}
