// Native libraries for scripts.
#include "Client/wrappers/v8.wrappers.part1.Library.h"

#include "Client/v8/v8.Members.h"

#include "Common/Common.Environment.h"
#include "Common/Common.ProcessFence.h"
#include "Common/Common.Utils.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <ffi.h>

#include <dlfcn.h>

#include <cstring>

namespace {

// Every library object alive, in creation order.
QList<TLibraryJS*>& Libraries() {
    // The list is built at the first call. A library enters it once its constructor has loaded a
    // module and leaves it in its destructor; Unload by itself keeps the object listed.
    static QList<TLibraryJS*> list;
    return list;
}

const QString SArgsMismatch =
    QStringLiteral("Library.getMethod(, ...args) and returned LibraryMethod.call(...args) 'args' parameters "
                   "are miss-matched.");
const QString SArrayMismatch =
    QStringLiteral("Library.getMethod(, ...args) and returned LibraryMethod.call(...args) "
                   "'args' contains array parameters that are miss-matched.");

// Both flags sit above the low 12 bits, so code & 0x0FFF gives the base kind back. For "int*[]"
// the code is 0x0003 | 0x2000 | 0x4000 = 0x6003, and its base is 0x0003 again.
constexpr uint16_t kArray = 0x2000;
constexpr uint16_t kByRef = 0x4000;
// Text pointers: 8-bit (UTF-8 here), untyped, UTF-16 and, for "wchar_t", UTF-32.
constexpr uint16_t kAnsiText = 0x0100;
// Bases from kAnsiText (0x0100) up are passed as pointers, and the number kinds lie below it.
// ArgumentType, ValueFromParam and ResultValue rely on that order when they test base >=
// kAnsiText, so a new number code must stay under 0x0100.
constexpr uint16_t kPointer = 0x0101;
constexpr uint16_t kUtf16Text = 0x0102;
constexpr uint16_t kUtf32Text = 0x0103;

// One row of the number table: the type text, its base code without flags and libffi's type for
// the plain value. TypeNames derives the array and pointer forms from it.
struct TTypeName {
    const char* Name;
    uint16_t Code;
    ffi_type* Type;
};

// The accepted type texts (lower case) and their codes; "long" is 64-bit, "long double" the
// platform's own, "wchar_t" UTF-32 and the other wide names UTF-16.
const QHash<QString, TLibraryMethodJS::TTypeInfo>& TypeNames() {
    // Filled once by the lambda at the first lookup. Keys must be lower case, because get_type
    // lowers its text before searching.
    static const QHash<QString, TLibraryMethodJS::TTypeInfo> names = [] {
        QHash<QString, TLibraryMethodJS::TTypeInfo> table;
        // Names may share a code: "double" and "long double" are both 0x0005, and only the ffi
        // type tells WriteScalar and ResultValue which of the two widths to use.
        const TTypeName numbers[] = {
            {"bool", 0x000B, &ffi_type_uint8},
            {"signed char", 0x0010, &ffi_type_sint8},
            {"unsigned char", 0x0011, &ffi_type_uint8},
            {"short", 0x0002, &ffi_type_sint16},
            {"unsigned short", 0x0012, &ffi_type_uint16},
            {"int", 0x0003, &ffi_type_sint32},
            {"unsigned int", 0x0013, &ffi_type_uint32},
            {"int64", 0x0014, &ffi_type_sint64},
            {"unsigned int64", 0x0015, &ffi_type_uint64},
            {"long", 0x0014, &ffi_type_sint64},
            {"unsigned long", 0x0015, &ffi_type_uint64},
            {"float", 0x0004, &ffi_type_float},
            {"double", 0x0005, &ffi_type_double},
            {"long double", 0x0005, &ffi_type_longdouble},
            {"char", 0x0011, &ffi_type_uint8},
        };
        // A number gets up to four entries. For "short" they are "short" 0x0002, "short[]" 0x2002,
        // "short*" 0x4002 and "short*[]" 0x6002.
        const struct {
            const char* Suffix;
            uint16_t Flags;
        } forms[] = {{"", 0}, {"[]", kArray}, {"*", kByRef}, {"*[]", kArray | kByRef}};
        for (const TTypeName& n : numbers)
            for (const auto& form : forms) {
                const QString name = QLatin1String(n.Name) + QLatin1String(form.Suffix);
                // "char*" is a text, not a character by reference.
                if (QLatin1String(n.Name) == QLatin1String("char") && (form.Flags & kByRef)) continue;
                // The ffi type stored here stays that of the plain value even in the array and
                // pointer forms, since ValueFromParam needs its size to pack elements.
                // ArgumentType puts the pointer type in its place for the call.
                table.insert(name,
                             TLibraryMethodJS::TTypeInfo::Create(n.Type, uint16_t(n.Code | form.Flags)));
            }
        // The text kinds carry no kByRef: the base alone already means a pointer, and the flag
        // would make ResultValue return an address instead of the text.
        table.insert(QStringLiteral("char*"),
                     TLibraryMethodJS::TTypeInfo::Create(&ffi_type_pointer, kAnsiText));
        table.insert(QStringLiteral("char*[]"),
                     TLibraryMethodJS::TTypeInfo::Create(&ffi_type_pointer, kAnsiText | kArray));
        // Unit is the code of a single character, which travels as a number of that width; Text is
        // the code of the pointer form, which takes a whole text.
        const struct {
            const char* Name;
            uint16_t Unit;
            uint16_t Text;
            ffi_type* Type;
        } wide[] = {{"wchar", 0x0012, kUtf16Text, &ffi_type_uint16},
                    {"char16", 0x0012, kUtf16Text, &ffi_type_uint16},
                    {"char16_t", 0x0012, kUtf16Text, &ffi_type_uint16},
                    {"wchar_t", 0x0013, kUtf32Text, &ffi_type_uint32}};
        for (const auto& w : wide) {
            const QString name = QLatin1String(w.Name);
            table.insert(name, TLibraryMethodJS::TTypeInfo::Create(w.Type, w.Unit));
            table.insert(name + QStringLiteral("[]"),
                         TLibraryMethodJS::TTypeInfo::Create(w.Type, w.Unit | kArray));
            table.insert(name + QStringLiteral("*"),
                         TLibraryMethodJS::TTypeInfo::Create(&ffi_type_pointer, w.Text));
            table.insert(name + QStringLiteral("*[]"),
                         TLibraryMethodJS::TTypeInfo::Create(&ffi_type_pointer, w.Text | kArray));
        }
        // "void" has no ffi type. For a result, _call puts ffi_type_void in its place and
        // ResultValue returns no value.
        table.insert(QStringLiteral("void"), TLibraryMethodJS::TTypeInfo::Create(nullptr, 0));
        table.insert(QStringLiteral("void*"),
                     TLibraryMethodJS::TTypeInfo::Create(&ffi_type_pointer, kPointer));
        table.insert(QStringLiteral("void*[]"),
                     TLibraryMethodJS::TTypeInfo::Create(&ffi_type_pointer, kPointer | kArray));
        // Here kByRef adds a level: the callee gets the address of a pointer, which ValueFromParam
        // builds in a single entry of Elements.
        table.insert(QStringLiteral("void**"),
                     TLibraryMethodJS::TTypeInfo::Create(&ffi_type_pointer, kPointer | kByRef));
        table.insert(QStringLiteral("void**[]"),
                     TLibraryMethodJS::TTypeInfo::Create(&ffi_type_pointer, kPointer | kByRef | kArray));
        return table;
    }();
    return names;
}

// A text is relative when it is longer than one character and not rooted.
bool IsRelativeLibraryPath(const QString& path) {
    return path.length() > 1 && !path.startsWith(u'/');
}

// ---------------------------------------------------------------------------------------------
// Arguments

using TParam = TLibraryMethodJSHelper::TParam;

// What counts as no value: it ends as a null pointer for texts and untyped pointers and as zero
// for numbers, because TNative starts out zeroed.
bool IsNullOrEmpty(const TVariant& v) {
    return v.IsNull() || v.IsEmpty();
}

// The kind a value is converted to before it is stored: the UTF-32 text travels as a UTF-16 one.
TVarType StoredKind(uint16_t base) {
    return base == kUtf32Text ? varUString : TVarType(base);
}

// First of two passes over an argument: it checks the shape and converts to the declared kind,
// still as script values. ValueFromParam then builds the native form from the result.
void CheckArgType(TParam& param, const TVariant& value, uint16_t code) {
    param = TParam{};
    const bool declaredArray = (code & kArray) != 0;
    // The mismatch is refused both ways: a single value where an array is declared, and an array
    // where a single value is declared.
    if (declaredArray != value.IsArray()) throw Tv8Exception(3, SArrayMismatch);
    if (declaredArray) {
        // Elements are checked without either flag, so "int*[]" (0x6003) checks each one as
        // 0x0003. With kArray gone, an array inside the array is refused by the test above.
        const uint16_t element = code & ~(kArray | kByRef);
        // The bounds are the array's own and both inclusive, so the low one need not be 0. The
        // items land in param.Array counted from 0.
        for (int32_t i = value.ArrayLowBound(); i <= value.ArrayHighBound(); ++i) {
            TParam item;
            CheckArgType(item, value.GetElement(i), element);
            param.Array.append(std::move(item));
        }
        return;
    }
    const uint16_t base = code & 0x0FFF;
    // Three cases keep the value as it is: the kind already fits, an untyped pointer, whose target
    // WritePointerTarget shapes by the value's own kind, and no value, which must stay
    // recognisable to become null or zero.
    if ((value.VType() & varTypeMask) == StoredKind(base) || base == kPointer || IsNullOrEmpty(value)) {
        param.Value = value;
        return;
    }
    param.Value = value.AsType(StoredKind(base));
}

// The native form of one argument: avalue points at Address(); what it refers to lives here.
struct TNative {
    // Room for the widest number, a long double, at its alignment. The zeros are what the callee
    // sees when a number has no value.
    alignas(16) unsigned char Scalar[16] = {};
    // May point into this object's own Scalar, Bytes, Text, Wide or Elements. Once it is set the
    // object must stay where it is, as a moved Scalar would leave the pointer behind.
    void* Pointer = nullptr;
    // Holds either the UTF-8 form of a text or the packed elements of an array.
    QByteArray Bytes;
    QString Text;
    std::vector<char32_t> Wide;
    // The items of an array, or the single target of a pointer to a pointer. Packed pointers in
    // Bytes refer into these items, so they have to live as long as Bytes.
    std::vector<TNative> Elements;
    bool IsPointer = false;
    // libffi wants the address of each argument's value. For a pointer argument that is the
    // address of the Pointer field, not the address it holds.
    void* Address() { return IsPointer ? static_cast<void*>(&Pointer) : static_cast<void*>(Scalar); }
};

// Copies the value to the start of Scalar. A type wider than the storage fails to compile instead
// of overrunning it.
template <class N> void Put(TNative& native, N value) {
    static_assert(sizeof(N) <= sizeof native.Scalar);
    std::memcpy(native.Scalar, &value, sizeof value);
}

void WriteScalar(TNative& native, const TVariant& v, uint16_t base, ffi_type* type) {
    // Scalar is left zeroed, so a missing number reaches the callee as 0.
    if (IsNullOrEmpty(v)) return;
    switch (base) {
    case 0x000B:
        return Put<uint8_t>(native, v.AsBoolean() ? 1 : 0);
    case 0x0010:
        return Put<int8_t>(native, int8_t(v.AsInteger()));
    case 0x0011:
        return Put<uint8_t>(native, uint8_t(v.AsInteger()));
    case 0x0002:
        return Put<int16_t>(native, int16_t(v.AsInteger()));
    case 0x0012:
        return Put<uint16_t>(native, uint16_t(v.AsInteger()));
    case 0x0003:
        return Put<int32_t>(native, v.AsInteger());
    case 0x0013:
        // Read through 64 bits because the upper half of the unsigned range does not fit a signed
        // 32-bit integer: 4000000000 is above 2147483647.
        return Put<uint32_t>(native, uint32_t(v.AsInt64()));
    case 0x0014:
        return Put<int64_t>(native, v.AsInt64());
    case 0x0015:
        return Put<uint64_t>(native, v.AsUInt64());
    case 0x0004:
        return Put<float>(native, float(v.AsDouble()));
    case 0x0005:
        // Both floating widths share this code, and libffi reads as many bytes as the type says,
        // so a long double has to be written as one.
        if (type == &ffi_type_longdouble)
            return Put<long double>(native, static_cast<long double>(v.AsDouble()));
        return Put<double>(native, v.AsDouble());
    default:
        return;
    }
}

// An untyped pointer: the characters of a text, nil for no value, else the value's own bytes.
void WritePointerTarget(TNative& native, const TVariant& v) {
    native.IsPointer = true;
    if (IsNullOrEmpty(v)) return;
    const TVarType kind = v.VType() & varTypeMask;
    if (VarTypeIsStr(kind)) {
        // The text is copied into the native so that its characters outlive the variant's
        // temporary string. QString keeps a terminating zero after them.
        native.Text = v.AsString();
        native.Pointer = reinterpret_cast<char16_t*>(native.Text.data());
        return;
    }
    // The callee sees as many bytes as the value's own kind has: one for a boolean, four for a
    // single, eight for a double or a 64-bit integer. Other kinds go as a 32-bit integer.
    switch (kind) {
    case varBoolean:
        Put<uint8_t>(native, v.AsBoolean() ? 1 : 0);
        break;
    case varSingle:
        Put<float>(native, float(v.AsDouble()));
        break;
    case varDouble:
        Put<double>(native, v.AsDouble());
        break;
    case varInt64:
        Put<int64_t>(native, v.AsInt64());
        break;
    case varUInt64:
        Put<uint64_t>(native, v.AsUInt64());
        break;
    default:
        Put<int32_t>(native, v.AsInteger());
        break;
    }
    native.Pointer = native.Scalar;
}

// Second pass: builds the native form and recurses for array elements. IsPointer is set at the
// start, and only a plain number, which falls through to the last line, clears it again.
void ValueFromParam(TNative& native, const TParam& param, uint16_t code, ffi_type* type) {
    const uint16_t base = code & 0x0FFF;
    native.IsPointer = true;
    if (code & kArray) {
        const uint16_t element = code & ~kArray;
        // Decides whether the packed block holds addresses or the values themselves. For [1, 2,
        // 3], "int[]" packs 3 * 4 = 12 bytes of numbers, while "int*[]" packs three addresses, 24
        // bytes on a 64-bit platform.
        const bool pointers = (element & kByRef) || base >= kAnsiText;
        const size_t size = pointers ? sizeof(void*) : (type ? type->size : 0);
        // Sized once before the loop: the items' pointers may refer to their own Scalar, and
        // growing the vector later would move them.
        native.Elements.resize(size_t(param.Array.size()));
        native.Bytes.resize(qsizetype(size) * qsizetype(native.Elements.size()));
        for (size_t i = 0; i < native.Elements.size(); ++i) {
            TNative& item = native.Elements[i];
            ValueFromParam(item, param.Array[qsizetype(i)], element, type);
            std::memcpy(native.Bytes.data() + i * size,
                        pointers ? static_cast<void*>(&item.Pointer) : item.Scalar, size);
        }
        // An empty array is passed as a null pointer, not as the address of an empty block.
        native.Pointer = native.Bytes.isEmpty() ? nullptr : native.Bytes.data();
        return;
    }
    if (base == kPointer) {
        if (!(code & kByRef)) return WritePointerTarget(native, param.Value);
        // A pointer to the pointer: the target's storage is the one element.
        native.Elements.resize(1);
        WritePointerTarget(native.Elements[0], param.Value);
        // The callee receives the address of this inner pointer and can follow it twice to reach
        // the value.
        native.Pointer = &native.Elements[0].Pointer;
        return;
    }
    if (base == kAnsiText) {
        if (IsNullOrEmpty(param.Value)) return;
        // The UTF-8 bytes are kept in the native because the pointer refers to them during the
        // call; QByteArray ends them with a zero.
        native.Bytes = param.Value.AsString().toUtf8();
        native.Pointer = native.Bytes.data();
        return;
    }
    if (base == kUtf16Text) {
        if (IsNullOrEmpty(param.Value)) return;
        native.Text = param.Value.AsString();
        native.Pointer = reinterpret_cast<char16_t*>(native.Text.data());
        return;
    }
    if (base == kUtf32Text) {
        if (IsNullOrEmpty(param.Value)) return;
        // One unit per code point: "a" followed by a character outside the 16-bit range is three
        // UTF-16 units but two here. The list has no terminator, hence the zero appended below.
        const QList<uint> units = param.Value.AsString().toUcs4();
        native.Wide.assign(units.begin(), units.end());
        native.Wide.push_back(0);
        native.Pointer = native.Wide.data();
        return;
    }
    WriteScalar(native, param.Value, base, type);
    if (code & kByRef) {
        // By reference the callee gets the address of Scalar, so the number stays in this object
        // and only its address is passed.
        native.Pointer = native.Scalar;
        return;
    }
    native.IsPointer = false;
}

// The type libffi is told for the call. "int[]" keeps a 32-bit TypeInfo for packing, yet it is
// announced as a pointer here.
ffi_type* ArgumentType(const TLibraryMethodJS::TTypeInfo& type) {
    if (type.IsArray() || type.IsByRef() || type.Base() >= kAnsiText) return &ffi_type_pointer;
    return type.TypeInfo;
}

// Turns the raw result buffer into a script value: nothing for "void", then the pointer kinds,
// then numbers by their base code.
TVariant ResultValue(const TLibraryMethodJS::TTypeInfo& type, const unsigned char* buffer) {
    if (!type.TypeInfo) return TVariant();
    auto read = [buffer]<class N>(N) {
        N value;
        std::memcpy(&value, buffer, sizeof value);
        return value;
    };
    void* pointer = nullptr;
    if (type.IsArray() || type.IsByRef() || type.Base() >= kAnsiText) {
        // Texts are copied out of the native memory, and a null pointer gives no value. Results
        // declared as an array or by reference come back as the bare address in a 64-bit number,
        // so "char*[]" yields an address and not a list of texts.
        pointer = read(static_cast<void*>(nullptr));
        switch (type.IsArray() || type.IsByRef() ? kPointer : type.Base()) {
        case kAnsiText:
            return pointer ? TVariant(QString::fromUtf8(static_cast<const char*>(pointer))) : TVariant();
        case kUtf16Text:
            return pointer ? TVariant(QString::fromUtf16(static_cast<const char16_t*>(pointer))) : TVariant();
        case kUtf32Text:
            return pointer ? TVariant(QString::fromUcs4(static_cast<const char32_t*>(pointer))) : TVariant();
        default:
            return TVariant(int64_t(reinterpret_cast<intptr_t>(pointer)));
        }
    }
    // Integral results narrower than a register come back widened to one.
    const auto wide = read(ffi_sarg{});
    const auto uwide = read(ffi_arg{});
    switch (type.Base()) {
    case 0x000B:
        // Only the low byte belongs to a bool result; the bits above it are masked off, so 0x0100
        // reads as false.
        return TVariant((uwide & 0xFF) != 0);
    case 0x0010:
        // The cast back to the declared width sets the sign: a low byte of 0xFF gives -1 here and
        // 255 for the unsigned kind below.
        return TVariant(int32_t(int8_t(wide)));
    case 0x0011:
        return TVariant(int32_t(uint8_t(uwide)));
    case 0x0002:
        return TVariant(int32_t(int16_t(wide)));
    case 0x0012:
        return TVariant(int32_t(uint16_t(uwide)));
    case 0x0003:
        return TVariant(int32_t(wide));
    case 0x0013:
        return TVariant(uint32_t(uwide));
    case 0x0014:
        return TVariant(read(int64_t{}));
    case 0x0015:
        return TVariant(read(uint64_t{}));
    case 0x0004:
        return TVariant(double(read(float{})));
    case 0x0005:
        if (type.TypeInfo == &ffi_type_longdouble) return TVariant(double(read(static_cast<long double>(0))));
        return TVariant(read(double{}));
    default:
        return TVariant();
    }
}

// An app that the server runs may call only what an administrator installed: the libraries
// below the program's "libraries" folder, links resolved first. Empty when the path leads
// anywhere else.
QString InstalledLibrary(const QString& APath) {
    // canonicalFilePath resolves links and is empty for a path that does not exist, so without a
    // "libraries" folder no library is found.
    const QString root = QFileInfo(Environment().fAppDir + QStringLiteral("libraries")).canonicalFilePath();
    const QFileInfo info(APath);
    const QString target = info.canonicalFilePath();
    // The slash after the root keeps a sibling such as "libraries2" from matching. The resolved
    // target is returned, so dlopen opens the very path that was compared.
    if (root.isEmpty() || target.isEmpty() || !info.isAbsolute() || !target.startsWith(root + u'/'))
        return {};
    return QFileInfo(target).isFile() ? target : QString();
}

// Every convention text, the empty and unknown ones included, calls the platform's convention.
ffi_abi _GetCallingConvention(const QString&) {
    return FFI_DEFAULT_ABI;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TLibraryJS::TLibraryJS(Tv8Context* context, const QString& libpath) {
    _js_context = context;
    const QString path =
        IsRelativeLibraryPath(libpath) ? Wrappers::ScriptRelativePath(context, libpath) : libpath;
    const QFileInfo info(path);
    // For "libs/foo" the tries are "libs/foo", "libs/foo.so" and "libs/libfoo.so" in the script's
    // folder. The first that loads wins.
    const QString probes[] = {path, path + QStringLiteral(".so"),
                              TPathHelper::SmartCombine(info.path(), QStringLiteral("lib") + info.fileName() +
                                                                         QStringLiteral(".so"))};
    const bool fenced = IsFencedProcess();
    for (const QString& probe : probes) {
        const QString installed = fenced ? InstalledLibrary(probe) : probe;
        if (installed.isEmpty()) continue;
        // RTLD_NOW makes unresolved symbols fail here, where the next probe can follow, and not in
        // the middle of a later call. RTLD_LOCAL keeps the library's symbols from serving
        // libraries loaded after it.
        _lib = dlopen(QFile::encodeName(installed).constData(), RTLD_NOW | RTLD_LOCAL);
        if (_lib) break;
    }
    if (!_lib && fenced)
        throw Exception(Format(QStringLiteral("Native library %s is not allowed in server apps"), libpath));
    if (!_lib)
        throw Exception(Format(QStringLiteral("Library %s.dll or %s.x64.dll) does not exists!"), path, path));
    // Reached only with a loaded module: a constructor that throws leaves no entry behind, and its
    // destructor would not run to remove one.
    Libraries().append(this);
}

TLibraryJS::~TLibraryJS() {
    Libraries().removeOne(this);
    Unload();
}

// The handle is cleared as it is handed to dlclose, so IsLoaded turns false and _call refuses the
// methods that still refer to this library.
void TLibraryJS::Unload() {
    if (!_lib) return;
    dlclose(std::exchange(_lib, nullptr));
}

// The objects stay alive and listed; only their modules are released, and Symbol finds nothing in
// them afterwards.
void TLibraryJS::UnloadAll() {
    for (TLibraryJS* lib : Libraries()) {
        try {
            lib->Unload();
        } catch (...) { // NOLINT(bugprone-empty-catch): one library's failure must not keep the others loaded
        }
    }
}

void* TLibraryJS::Symbol(const QString& name) const {
    return _lib ? dlsym(_lib, name.toUtf8().constData()) : nullptr;
}

// The counted reference to the library keeps its destructor from closing the module while a method
// exists. An explicit Unload still can, which is why _call checks IsLoaded.
TLibraryMethodJS::TLibraryMethodJS(TLibraryJS* ALib, void* AMethod, const QString& ACallConv,
                                   const TTypeInfo& AResultType, std::vector<TTypeInfo> AArgsTypes)
    : _lib(ALib), _method(AMethod), _call_conv(ACallConv), _result_type(AResultType),
      _args_types(std::move(AArgsTypes)) {}

// "const char*" and "char const*" both become "char*". The removal runs before the lowering and
// minds the case, so "INT" is accepted but "Const int" is not; a stray space, as in "char *", is
// refused too.
TLibraryMethodJS::TTypeInfo TLibraryMethodJS::get_type(const QString& AText) {
    QString text = AText;
    text.remove(QStringLiteral("const "));
    text.remove(QStringLiteral(" const"));
    const auto found = TypeNames().constFind(text.toLower());
    if (found == TypeNames().constEnd())
        throw EAssertionFailed(QStringLiteral("Not supported Library.getMethod() argument type ") + AText);
    return found.value();
}

TVariant TLibraryJSHelper::_get_method(Tv8Context* context, TLibraryJS* lib, const QString& name,
                                       const QString& call_conv, const QString& result_type,
                                       const QStringList& args_types) {
    // The export is looked up before the type texts are read, so a missing name gives undefined
    // even when a type text would have been refused.
    void* method = lib->Symbol(name);
    if (!method) return TVariant();
    std::vector<TLibraryMethodJS::TTypeInfo> args;
    args.reserve(size_t(args_types.size()));
    for (const QString& text : args_types)
        args.push_back(TLibraryMethodJS::get_type(text));
    const TLibraryMethodJS::TTypeInfo result = TLibraryMethodJS::get_type(result_type);
    const TRef<TLibraryMethodJS> made(new TLibraryMethodJS(lib, method, call_conv, result, std::move(args)));
    made->_js_context = context;
    // The factory wraps the method object in an arrow function, so the script gets something it
    // can call directly. The closure refers to the object, and each call goes through __call to
    // _call.
    const TRef<Tv8Function> factory = context->Eval<TRef<Tv8Function>>(
        QStringLiteral("Library.getMethod"),
        QStringLiteral("( method )=> ( (...args) => method.__call(...args) )"));
    return factory->CallAsFunction<TVariant>(nullptr, {}, {}, made.get());
}

TLibraryMethodJS* TLibraryMethodJSHelper::_new() {
    throw Tv8Exception(
        3, QStringLiteral(
               "Cannot create LibraryFunction on its own. Use Library.getFuntion(\"name\") instead."));
}

// Runs in fixed steps: check the count and the library, convert the arguments, build their native
// forms, prepare the call, make it and read the result.
TVariant TLibraryMethodJSHelper::_call(Tv8Context*, TLibraryMethodJS* method, const QList<TVariant>& args) {
    if (args.size() != qsizetype(method->_args_types.size())) throw Tv8Exception(3, SArgsMismatch);
    // An unloaded library's code is gone: the call is refused rather than jumping into it.
    if (!method->_lib || !method->_lib->IsLoaded())
        throw Tv8Exception(
            3, QStringLiteral("LibraryMethod.call(...args) cannot be called: its library is unloaded."));
    const size_t count = method->_args_types.size();
    // Every argument is converted before any native form is built, so a mismatch in the last one
    // raises with nothing called.
    std::vector<TParam> params(count);
    for (size_t i = 0; i < count; ++i)
        CheckArgType(params[i], args[qsizetype(i)], method->_args_types[i].VarType);
    // Sized up front and never grown: values holds addresses inside natives, and natives hold
    // pointers into themselves.
    std::vector<TNative> natives(count);
    std::vector<ffi_type*> types(count);
    std::vector<void*> values(count);
    for (size_t i = 0; i < count; ++i) {
        const auto& type = method->_args_types[i];
        ValueFromParam(natives[i], params[i], type.VarType, type.TypeInfo);
        types[i] = ArgumentType(type);
        values[i] = natives[i].Address();
    }
    // "void" has no TypeInfo, so it gets libffi's own void type here instead of a null pointer.
    ffi_type* resultType =
        method->_result_type.TypeInfo ? ArgumentType(method->_result_type) : &ffi_type_void;
    ffi_cif cif;
    if (ffi_prep_cif(&cif, _GetCallingConvention(method->_call_conv), unsigned(count), resultType,
                     types.empty() ? nullptr : types.data()) != FFI_OK)
        throw Exception(QStringLiteral("LibraryMethod.call(...args): the native call cannot be prepared."));
    // libffi widens small integers to a full register, so the buffer must be larger than the
    // declared type may suggest. The alignment suits a long double.
    alignas(16) unsigned char result[32] = {};
    // The pointers passed refer to natives, which ends with this method, so they hold only for the
    // duration of the call.
    ffi_call(&cif, FFI_FN(method->_method), result, values.empty() ? nullptr : values.data());
    // Read while natives is still alive: a function that returns one of its text arguments points
    // into that storage, and the text is copied here.
    return ResultValue(method->_result_type, result);
}
