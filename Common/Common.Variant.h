// The variant of the system: the COM type codes, currency, day-number dates, counted interface
// values and one-dimensional arrays with bounds. Conversions raise as the run-time library's do;
// the forgiving conversions with a fallback (V2Str, V2Int, ...) are in Common.Utils.
#pragma once

#include "Common/Common.SysUtils.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QSharedData>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

using TVarType = uint16_t;

// Type codes.
inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varUInt32 = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varObject = 0x0049;
inline constexpr TVarType varString = 0x0100;  // 8-bit string (UTF-8 bytes here)
inline constexpr TVarType varUString = 0x0102; // UTF-16 string
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

// Script values that the script binding stores in variants; each holds a counted interface.
inline constexpr TVarType varV8JsObject = 0x0200;
inline constexpr TVarType varV8ClassConstructor = 0x0201;
inline constexpr TVarType varV8Promise = 0x0202;
inline constexpr TVarType varV8PromiseResolver = 0x0203;
inline constexpr TVarType varV8Function = 0x0204;
inline constexpr TVarType varV8ModuleNamespace = 0x0205;
inline constexpr TVarType varV8Array = 0x0206;

inline constexpr bool VarTypeIsScript(TVarType t) {
    return t >= varV8JsObject && t <= varV8Array;
}

// The integer types, signed and unsigned, 8 to 64 bits (not the Boolean).
inline constexpr bool VarTypeIsInteger(TVarType t) {
    switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varUInt32:
    case varInt64:
    case varUInt64: return true;
    default: return false;
    }
}

// Fixed-point currency: the value times 10000.
struct TCurrency {
    int64_t Value = 0;
    // Rounds to four decimals, half to even; EVariantOverflowError outside the currency range.
    static TCurrency FromDouble(double v);
    double ToDouble() const { return double(Value) / 10000.0; }
    friend bool operator==(TCurrency a, TCurrency b) { return a.Value == b.Value; }
};

class TVariant;

// Shared storage of a variant array: copied on write.
struct TVarArrayData : QSharedData {
    TVarType ElementType = varVariant; // without the array flag
    int32_t LowBound = 0;
    int32_t Count = 0;
    QByteArray Raw;                   // element types of fixed size: Count * element size bytes
    QList<TVariant>* Items = nullptr; // variants, strings and interfaces: one variant per element
    TVarArrayData() = default;
    TVarArrayData(const TVarArrayData& other);
    ~TVarArrayData();
};

// The size in bytes of one element of the type, -1 for types without a fixed size.
int VarTypeElementSize(TVarType elementType);

class TVariant {
public:
    TVariant() noexcept : fUInt64(0) {}
    TVariant(const TVariant& other);
    TVariant(TVariant&& other) noexcept;
    ~TVariant() { Clear(); }
    TVariant& operator=(const TVariant& other);
    TVariant& operator=(TVariant&& other) noexcept;

    // Typed construction. Integers of up to 32 bits give varInteger (as the library does for int);
    // use the From* functions for the other integer codes.
    TVariant(bool v) noexcept : fType(varBoolean) { fBool = v; }
    TVariant(int32_t v) noexcept : fType(varInteger) { fInt32 = v; }
    TVariant(uint32_t v) noexcept : fType(varUInt32) { fUInt32 = v; }
    TVariant(int64_t v) noexcept : fType(varInt64) { fInt64 = v; }
    TVariant(long long v) noexcept : fType(varInt64) { fInt64 = v; }
    TVariant(uint64_t v) noexcept : fType(varUInt64) { fUInt64 = v; }
    TVariant(unsigned long long v) noexcept : fType(varUInt64) { fUInt64 = v; }
    TVariant(double v) noexcept : fType(varDouble) { fDouble = v; }
    TVariant(float v) noexcept : fType(varSingle) { fSingle = v; }
    TVariant(TCurrency v) noexcept : fType(varCurrency) { fInt64 = v.Value; }
    TVariant(const QString& v);
    TVariant(QString&& v) noexcept;
    TVariant(const char16_t* v) : TVariant(QString::fromUtf16(v)) {}
    TVariant(const char* v) : TVariant(QString::fromUtf8(v)) {}
    // A counted interface value (varUnknown); nil gives an interface variant holding nothing.
    TVariant(IUnknown* intf, TVarType type = varUnknown);
    template <class T> TVariant(const TRef<T>& intf) : TVariant(static_cast<IUnknown*>(intf.get())) {}

    static TVariant Null() noexcept;
    static TVariant FromDate(TDateTime v) noexcept;
    static TVariant FromSmallint(int16_t v) noexcept;
    static TVariant FromShortInt(int8_t v) noexcept;
    static TVariant FromByte(uint8_t v) noexcept;
    static TVariant FromWord(uint16_t v) noexcept;
    static TVariant FromError(int32_t code) noexcept;
    // An 8-bit string (the bytes as given, UTF-8 by convention).
    static TVariant FromAnsi(const QByteArray& v);
    // An OLE string (varOleStr) rather than a UTF-16 string.
    static TVariant FromOleStr(const QString& v);
    // A reference to an object that the variant does not own.
    static TVariant FromObject(TObject* obj) noexcept;

    // One-dimensional array with bounds low..high (high = low - 1 for an empty array).
    static TVariant CreateArray(TVarType elementType, int32_t low, int32_t high);

    TVarType VType() const noexcept { return fType; }
    TVarType BaseType() const noexcept { return fType & varTypeMask; }
    bool IsEmpty() const noexcept { return fType == varEmpty; }
    bool IsNull() const noexcept { return fType == varNull; }
    bool IsArray() const noexcept { return (fType & varArray) != 0; }
    bool IsString() const noexcept { return fType == varUString || fType == varOleStr || fType == varString; }
    // Interface-like: dispatch, unknown and the script value codes.
    bool IsInterface() const noexcept {
        return fType == varUnknown || fType == varDispatch || VarTypeIsScript(fType);
    }
    void Clear() noexcept {
        if (IsManagedType(fType))
            ClearManaged();
        else
            fType = varEmpty;
    }

    // Direct access without conversion; the caller has checked the type.
    bool RawBool() const noexcept { return fBool; }
    int16_t RawSmallint() const noexcept { return fInt16; }
    int32_t RawInt32() const noexcept { return fInt32; }
    uint32_t RawUInt32() const noexcept { return fUInt32; }
    int64_t RawInt64() const noexcept { return fInt64; }
    uint64_t RawUInt64() const noexcept { return fUInt64; }
    int8_t RawShortInt() const noexcept { return fInt8; }
    uint8_t RawByte() const noexcept { return fUInt8; }
    uint16_t RawWord() const noexcept { return fUInt16; }
    float RawSingle() const noexcept { return fSingle; }
    double RawDouble() const noexcept { return fDouble; } // also varDate
    TCurrency RawCurrency() const noexcept { return TCurrency{fInt64}; }
    const QString& RawString() const noexcept { return fStr; }   // varUString, varOleStr
    const QByteArray& RawAnsi() const noexcept { return fAnsi; } // varString
    IUnknown* RawInterface() const noexcept { return fIntf; }
    TObject* RawObject() const noexcept { return fObj; }

    // Conversions as the variant run-time does them: numbers, Booleans and dates between each other
    // and from and to text with the conversion locale; a value that does not convert raises
    // EVariantTypeCastError ("Could not convert variant of type (%s) into type (%s)") or, for text
    // that does not parse, EConvertError; out-of-range values raise EVariantOverflowError.
    // Empty converts to 0, false and the empty text; null converts to nothing but null and empty
    // (AsType), so every As* of null raises. Floats become integers rounded half to even, true is -1.
    QString AsString() const;
    QByteArray AsAnsiString() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    uint64_t AsUInt64() const;
    double AsDouble() const;
    TCurrency AsCurrency() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    // The variant converted to another type code (VarAsType).
    TVariant AsType(TVarType type) const;

    // Array access; the element index is in LowBound..HighBound.
    int32_t ArrayLowBound() const;
    int32_t ArrayHighBound() const;
    int32_t ArrayCount() const;
    TVarType ArrayElementType() const;
    TVariant GetElement(int32_t index) const;
    void PutElement(int32_t index, const TVariant& value);
    // The raw element data of an array of a fixed-size element type (nullptr otherwise).
    const void* ArrayData() const;
    void* ArrayDataForWrite();

    // The run-time library's equality of variants (the "=" operator): values of different types
    // are compared after conversion; raises when they cannot be compared.
    bool Equals(const TVariant& other) const;
    // The same-value test: false instead of raising.
    bool SameValue(const TVariant& other) const noexcept;
    // -1, 0, 1 ordering; raises when the values cannot be compared.
    int Compare(const TVariant& other) const;

    // The type name the run-time library shows in conversion errors ("Integer", "String", ...).
    static QString TypeName(TVarType type);

    // The locale of all conversions between variants and text. Starts as the system's locale.
    static const QLocale& ConversionLocale();
    static void SetConversionLocale(const QLocale& locale);

private:
    // Types whose value owns something: a text, an array or an interface reference. All others are
    // plain bytes in the union.
    static constexpr bool IsManagedType(TVarType t) noexcept {
        return t >= varString || t == varOleStr || t == varDispatch || t == varUnknown;
    }
    // Both expect this variant to be empty.
    void CopyFrom(const TVariant& other);
    void MoveFrom(TVariant& other) noexcept;
    void CopyManaged(const TVariant& other);
    void ClearManaged() noexcept;

    TVarType fType = varEmpty;
    union {
        bool fBool;
        int8_t fInt8;
        uint8_t fUInt8;
        int16_t fInt16;
        uint16_t fUInt16;
        int32_t fInt32;
        uint32_t fUInt32;
        int64_t fInt64;
        uint64_t fUInt64;
        float fSingle;
        double fDouble;
        IUnknown* fIntf;
        TObject* fObj;
        TVarArrayData* fArray; // counted through QSharedData::ref
        QString fStr;
        QByteArray fAnsi;
    };
};

bool operator==(const TVariant& a, const TVariant& b) = delete; // use Equals or SameValue

// Copies and moves stay out of line only for managed types; plain values are eight bytes.
inline void TVariant::CopyFrom(const TVariant& other) {
    if (IsManagedType(other.fType)) return CopyManaged(other);
    std::memcpy(static_cast<void*>(&fUInt64), &other.fUInt64, sizeof fUInt64);
    fType = other.fType;
}

inline void TVariant::MoveFrom(TVariant& other) noexcept {
    if (other.fType == varUString || other.fType == varOleStr) {
        new (&fStr) QString(std::move(other.fStr));
        other.fStr.~QString();
    } else if (other.fType == varString) {
        new (&fAnsi) QByteArray(std::move(other.fAnsi));
        other.fAnsi.~QByteArray();
    } else {
        // Arrays and interfaces hand their reference over with the pointer.
        std::memcpy(static_cast<void*>(&fUInt64), &other.fUInt64, sizeof fUInt64);
    }
    fType = other.fType;
    other.fType = varEmpty;
}

inline TVariant::TVariant(const TVariant& other) {
    CopyFrom(other);
}
inline TVariant::TVariant(TVariant&& other) noexcept {
    MoveFrom(other);
}

// Text read as the variant conversions read it: surrounding white space ignored, decimal digits
// only, and for floats the conversion locale's decimal separator with an optional exponent. False
// when the text does not parse or the value does not fit.
bool TryVarStrToFloat(QStringView text, double& value);
bool TryVarStrToInt64(QStringView text, int64_t& value);
// "True" or "False" in any case, or a number (zero is false).
bool TryVarStrToBool(QStringView text, bool& value);

using TVariantArray = QList<TVariant>;

// The 24-byte variant record that crosses library boundaries (the script bridge's error record).
// It holds only plain values: empty, null, the numeric types, date, Boolean (0 or -1 in 16 bits),
// and a counted interface pointer; strings cross as pointers to zero-terminated UTF-16 text owned by
// the sender. Like the text, the interface pointer is lent: the record holds no reference of its own,
// and the variant read back from it takes one.
#pragma pack(push, 1)
struct TVarData {
    uint16_t VType;
    uint16_t Reserved1;
    uint16_t Reserved2;
    uint16_t Reserved3;
    union {
        int64_t VInt64;
        double VDouble;
        void* VPointer;
        uint8_t VBytes[16];
    };
};
#pragma pack(pop)
static_assert(sizeof(TVarData) == 24, "the boundary variant record is 24 bytes");

// Converts to and from the boundary record. Strings become varOleStr pointers into `keep`, which
// must outlive the record; arrays and objects are not carried (varEmpty).
TVarData VariantToVarData(const TVariant& value, QString& keep);
TVariant VarDataToVariant(const TVarData& data);
