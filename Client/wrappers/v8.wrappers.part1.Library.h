// Native libraries for scripts: `Library` loads a shared library, `getMethod` gives a script
// function that converts its arguments to the declared native types, calls the export through
// libffi and converts the result back. Every calling-convention text calls the platform's one
// convention. Main thread only; the library list is touched only there.
#pragma once

#include "Client/wrappers/v8.wrappers.classes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct _ffi_type;

class TLibraryJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TLibraryJS)
public:
    // Loads the library: a relative path (longer than one character, not rooted) is taken from the
    // running script's folder; the path as given, then with ".so", then "lib" + its name + ".so".
    TLibraryJS(Tv8Context* context, const QString& libpath);
    ~TLibraryJS() override;

    // Frees the module; a second call does nothing.
    void Unload();
    // Unloads every library alive; a failure of one does not stop the others.
    static void UnloadAll();
    bool IsLoaded() const { return _lib != nullptr; }
    // The export's address; nil when the library lacks it (or is unloaded).
    void* Symbol(const QString& name) const;

    void* _lib = nullptr;
};

class TLibraryMethodJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TLibraryMethodJS)
public:
    // The value-kind code of the Variant type codes (low 12 bits), 0x2000 an array, 0x4000 a value by
    // reference; TypeInfo is libffi's description of the native type (none for "void").
    struct TTypeInfo {
        _ffi_type* TypeInfo = nullptr;
        uint16_t VarType = 0;
        static TTypeInfo Create(_ffi_type* ATypeInfo, uint16_t AVarType) {
            return TTypeInfo{ATypeInfo, AVarType};
        }
        bool IsArray() const { return (VarType & 0x2000) != 0; }
        bool IsByRef() const { return (VarType & 0x4000) != 0; }
        uint16_t Base() const { return VarType & 0x0FFF; }
    };

    TLibraryMethodJS(TLibraryJS* ALib, void* AMethod, const QString& ACallConv, const TTypeInfo& AResultType,
                     std::vector<TTypeInfo> AArgsTypes);

    // The type of a type text: "const " and " const" removed, then the names compared ignoring
    // case. Raises "Not supported Library.getMethod() argument type <text>" for any other text.
    static TTypeInfo get_type(const QString& AText);

    TRef<TLibraryJS> _lib;
    void* _method = nullptr;
    QString _call_conv;
    TTypeInfo _result_type;
    std::vector<TTypeInfo> _args_types;
};

struct TLibraryJSHelper {
    // The script function calling the export, or undefined when the library has none of that name.
    static TVariant _get_method(Tv8Context* context, TLibraryJS* lib, const QString& name,
                                const QString& call_conv, const QString& result_type,
                                const QStringList& args_types);
};

struct TLibraryMethodJSHelper {
    // One script argument converted against its declared kind; arrays hold their elements.
    struct TParam {
        TVariant Value;
        QList<TParam> Array;
    };
    [[noreturn]] static TLibraryMethodJS* _new();
    static TVariant _call(Tv8Context* context, TLibraryMethodJS* method, const QList<TVariant>& args);
};
