// The run-time library layer that the rest of the system is written against: the root object,
// the plain error and the library's standard errors, counted interface references, day-number
// date-times and the formatter of "%s"/"%d" texts.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <type_traits>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Root object

// The root of every class that takes part in reflection. Published properties are declared with
// Q_PROPERTY on Q_GADGET classes; every such class also adds QV_OBJECT(ClassName) so that the
// dynamic type's meta-object is reachable from a base pointer. The reflected chain must be the
// first base of a class (the property accessors assume the object starts at the gadget).
class TObject {
    Q_GADGET
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    virtual const QMetaObject* GetMetaObject() const { return &staticMetaObject; }
    // The class name as the reflected type knows it.
    QString ClassName() const { return QString::fromLatin1(GetMetaObject()->className()); }
    QByteArray ClassNameA() const { return QByteArray(GetMetaObject()->className()); }
    bool InheritsFrom(const QMetaObject* mo) const { return GetMetaObject()->inherits(mo); }

    // Runs before the object is destroyed by Free; may refuse by raising.
    virtual void BeforeDestruction() {}
    // Frees the object after BeforeDestruction agreed. Null-safe through FreeAndNil.
    void Free();
};

template <class T> inline void FreeAndNil(T*& obj) {
    T* o = obj;
    obj = nullptr;
    if (o) o->Free();
}

#define QV_OBJECT(T)                                                                                         \
public:                                                                                                      \
    const QMetaObject* GetMetaObject() const override { return &T::staticMetaObject; }                      \
                                                                                                             \
private:

// ---------------------------------------------------------------------------------------------
// Errors

// The plain error of the run-time library ("Exception"): a message and nothing else.
class Exception : public std::exception {
public:
    Exception() = default;
    explicit Exception(QString message) : fMessage(std::move(message)) {}
    ~Exception() override = default;

    const QString& Message() const { return fMessage; }
    void SetMessage(const QString& value) {
        fMessage = value;
        fWhat.clear();
    }
    // Class name of the error as it travels and as handlers test it.
    virtual const char* ClassName() const { return "Exception"; }
    const char* what() const noexcept override;

protected:
    QString fMessage;

private:
    mutable QByteArray fWhat;
};

#define QV_EXCEPTION(Name, Base)                                                                             \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        const char* ClassName() const override { return #Name; }                                            \
    };

QV_EXCEPTION(EConvertError, Exception)
QV_EXCEPTION(EVariantError, Exception)
QV_EXCEPTION(EVariantTypeCastError, EVariantError)
QV_EXCEPTION(EVariantOverflowError, EVariantError)
QV_EXCEPTION(EVariantBadIndexError, EVariantError)
QV_EXCEPTION(EInvalidPointer, Exception)
QV_EXCEPTION(EAbstractError, Exception)
QV_EXCEPTION(EAssertionFailed, Exception)
QV_EXCEPTION(EArgumentException, Exception)
QV_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
QV_EXCEPTION(EListError, Exception)
QV_EXCEPTION(EInOutError, Exception)
QV_EXCEPTION(EStreamError, Exception)
QV_EXCEPTION(EFileStreamError, EStreamError)
QV_EXCEPTION(EFOpenError, EFileStreamError)
QV_EXCEPTION(EFCreateError, EFileStreamError)
QV_EXCEPTION(EReadError, EStreamError)
QV_EXCEPTION(EWriteError, EStreamError)
QV_EXCEPTION(EOSError, Exception)
// The silent abort: it unwinds like any error, and no handler shows it.
QV_EXCEPTION(EAbort, Exception)

// The standard texts of the library's own errors.
inline constexpr const char* SInvalidPointer = "Invalid pointer operation";
inline constexpr const char* SAbstractError = "Abstract Error";
inline constexpr const char* SAssertionFailed = "Assertion failed";

// Raises EAssertionFailed when the condition is false.
inline void Assert(bool condition, const char* message = SAssertionFailed) {
    if (!condition) throw EAssertionFailed(QString::fromUtf8(message));
}

// ---------------------------------------------------------------------------------------------
// Counted interfaces

// The base of every reference-counted interface. Interfaces derive from it virtually, so an object
// that implements several interfaces keeps one count; querying an interface is a dynamic_cast.
class IUnknown {
public:
    virtual int32_t _AddRef() noexcept = 0;
    virtual int32_t _Release() noexcept = 0;

protected:
    virtual ~IUnknown() = default;
};

// A counted reference to an interface or to a TInterfacedObject descendant.
template <class T> class TRef {
public:
    TRef() noexcept = default;
    TRef(std::nullptr_t) noexcept {}
    TRef(T* p) noexcept : fPtr(p) {
        if (fPtr) fPtr->_AddRef();
    }
    TRef(const TRef& other) noexcept : TRef(other.fPtr) {}
    TRef(TRef&& other) noexcept : fPtr(std::exchange(other.fPtr, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TRef(const TRef<U>& other) noexcept : TRef(static_cast<T*>(other.get())) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TRef(TRef<U>&& other) noexcept : fPtr(other.Detach()) {}
    ~TRef() {
        if (fPtr) fPtr->_Release();
    }

    // Copy and swap: assigning a reference to itself leaves it as it was.
    TRef& operator=(const TRef& other) noexcept { // NOLINT(bugprone-unhandled-self-assignment)
        TRef(other).Swap(*this);
        return *this;
    }
    TRef& operator=(TRef&& other) noexcept {
        TRef(std::move(other)).Swap(*this);
        return *this;
    }
    TRef& operator=(T* p) noexcept {
        TRef(p).Swap(*this);
        return *this;
    }
    TRef& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }

    // Takes over a reference that the caller already holds (no _AddRef).
    static TRef Adopt(T* p) noexcept {
        TRef r;
        r.fPtr = p;
        return r;
    }
    // Gives up the reference without releasing it.
    T* Detach() noexcept { return std::exchange(fPtr, nullptr); }
    void Reset() noexcept {
        if (T* p = std::exchange(fPtr, nullptr)) p->_Release();
    }
    void Swap(TRef& other) noexcept { std::swap(fPtr, other.fPtr); }

    T* get() const noexcept { return fPtr; }
    T* operator->() const noexcept { return fPtr; }
    T& operator*() const noexcept { return *fPtr; }
    explicit operator bool() const noexcept { return fPtr != nullptr; }
    template <class U> bool operator==(const TRef<U>& other) const noexcept { return fPtr == other.get(); }
    bool operator==(const T* p) const noexcept { return fPtr == p; }
    bool operator==(std::nullptr_t) const noexcept { return fPtr == nullptr; }

private:
    T* fPtr = nullptr;
};

// Queries an interface (or class) of an object: a counted reference, empty when unsupported.
template <class I, class U> TRef<I> Supports(U* p) noexcept {
    if (!p) return {};
    return TRef<I>(dynamic_cast<I*>(p));
}
template <class I, class U> TRef<I> Supports(const TRef<U>& p) noexcept { return Supports<I>(p.get()); }

// ---------------------------------------------------------------------------------------------
// Scope guards

// Runs a call when the scope ends, however it ends, unless dismissed: the way paired state (a lock,
// a loading flag, an update count, a time-out set for one read) is put back, and work undone when
// a step fails (a rollback, a file removed), instead of a catch that undoes and rethrows. A call
// that fails while an error already leaves the scope is dropped, so the caller hears the first
// error; on a normal exit its failure goes on.
template <class F> class [[nodiscard]] TScopeGuard {
public:
    explicit TScopeGuard(F onExit) : fOnExit(std::move(onExit)) {}
    TScopeGuard(const TScopeGuard&) = delete;
    TScopeGuard& operator=(const TScopeGuard&) = delete;
    ~TScopeGuard() noexcept(false) {
        if (!fActive) return;
        if (std::uncaught_exceptions() <= fUncaught) {
            fOnExit();
            return;
        }
        // The error already leaving the scope is the one that counts.
        try {
            fOnExit();
        } catch (...) { // NOLINT(bugprone-empty-catch)
        }
    }
    void Dismiss() noexcept { fActive = false; }

private:
    F fOnExit;
    int fUncaught = std::uncaught_exceptions();
    bool fActive = true;
};

// Raises a counter for the scope: a depth of loading, saving or locking that nested scopes share,
// lowered on exit however the scope ends.
template <class T> class [[nodiscard]] TCounterScope {
public:
    explicit TCounterScope(T& counter) noexcept : fCounter(counter) { ++fCounter; }
    TCounterScope(const TCounterScope&) = delete;
    TCounterScope& operator=(const TCounterScope&) = delete;
    ~TCounterScope() { --fCounter; }

private:
    T& fCounter;
};

// Gives a variable a value for the scope (a flag raised while a step runs, a state held) and puts
// the former value back on exit however the scope ends, so nested scopes restore in turn.
template <class T> class [[nodiscard]] TValueScope {
public:
    TValueScope(T& variable, T value)
        : fVariable(variable), fFormer(std::exchange(variable, std::move(value))) {}
    TValueScope(const TValueScope&) = delete;
    TValueScope& operator=(const TValueScope&) = delete;
    ~TValueScope() { fVariable = std::move(fFormer); }

private:
    T& fVariable;
    T fFormer;
};

// ---------------------------------------------------------------------------------------------
// Date-times as day numbers

// Days since 30 December 1899, the time of day as the fraction (for negative values the fraction
// still counts forward from midnight). This is the form dates take in variants, records and on the
// wire; QDateTime is used where a calendar is needed.
using TDateTime = double;
using TDate = double;
using TTime = double;

// The value that stands for "no date" throughout the system.
inline constexpr TDateTime NoDate = -700000.0;
inline constexpr int64_t MSecsPerDay = 86400000;

// True when the date holds no value: the no-date value or 0.0.
inline bool IsNoDate(TDateTime value) { return value == NoDate || value == 0.0; }

// Day numbers and calendar date-times. The QDateTime is taken in its own time spec and the result
// is its clock reading in that spec; DateTimeToQDateTime builds one in `spec`.
TDateTime QDateTimeToDateTime(const QDateTime& value);
QDateTime DateTimeToQDateTime(TDateTime value, Qt::TimeSpec spec = Qt::UTC);
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int msec = 0);
TDateTime NowUTC();
// The one conversion between date-times (UTC) and file times: milliseconds since 1970-01-01 UTC,
// truncated (a value is first rounded to the microsecond, so that a double's last bit does not
// cost a millisecond). Both setting a file's time and comparing with it go through here.
int64_t DateTimeToUnixMilliseconds(TDateTime value);
TDateTime UnixMillisecondsToDateTime(int64_t value);
// The file's last-write time in those milliseconds; false when the file does not exist.
bool FileLastWriteTime(const QString& path, int64_t& milliseconds);
// Sets the file's last-write time to the date-time (UTC); raises EInOutError when it cannot.
void SetFileLastWriteTime(const QString& path, TDateTime value);
// Milliseconds of the monotonic clock: for intervals, never for dates.
uint64_t MonotonicMilliseconds();

// A write to a socket or pipe whose reader has gone must fail with EPIPE, not end the process:
// sendfile() and plain writes have no flag that keeps the signal away. Every program calls it
// before it writes to a peer; calling it again does no harm.
void IgnoreBrokenPipeSignal() noexcept;

// "yyyy-mm-ddThh:nn:ss.zzzZ" of a value taken as UTC (no conversion).
QString DateToISO8601(TDateTime value);
// The same text into out (at least ISO8601MaxChars bytes); returns its length.
inline constexpr size_t ISO8601MaxChars = 48;
size_t DateToISO8601Chars(TDateTime value, char* out);
// Parses ISO 8601 (date, optional time with fraction, optional "Z" or offset; an offset is converted
// to UTC). False when the text does not parse; `value` is then left unchanged.
bool TryISO8601ToDate(const QString& text, TDateTime& value);

// ---------------------------------------------------------------------------------------------
// Formatting

// One argument of Format: an integer, a float, a text or a pointer.
class TFormatArg {
public:
    enum class Kind : uint8_t { Int, UInt, Float, Text, Pointer };
    TFormatArg(int v) : fKind(Kind::Int), fInt(v) {}
    TFormatArg(long v) : fKind(Kind::Int), fInt(v) {}
    TFormatArg(long long v) : fKind(Kind::Int), fInt(v) {}
    TFormatArg(unsigned v) : fKind(Kind::UInt), fUInt(v) {}
    TFormatArg(unsigned long v) : fKind(Kind::UInt), fUInt(v) {}
    TFormatArg(unsigned long long v) : fKind(Kind::UInt), fUInt(v) {}
    TFormatArg(double v) : fKind(Kind::Float), fFloat(v) {}
    TFormatArg(const QString& v) : fKind(Kind::Text), fText(&v) {}
    TFormatArg(const char* v) : fKind(Kind::Text), fOwned(QString::fromUtf8(v)), fText(&fOwned) {}
    TFormatArg(const QByteArray& v) : fKind(Kind::Text), fOwned(QString::fromUtf8(v)), fText(&fOwned) {}
    TFormatArg(const void* v) : fKind(Kind::Pointer), fUInt(reinterpret_cast<uintptr_t>(v)) {}
    TFormatArg(const TFormatArg&) = delete;

    Kind fKind;
    union {
        int64_t fInt;
        uint64_t fUInt;
        double fFloat;
    };
    QString fOwned;
    const QString* fText = nullptr;
};

// The run-time library's Format: "%s", "%d", "%u", "%x", "%f", "%g", "%e", "%n", "%m", "%p" with the
// optional index ("%0:s"), "-" flag, width and precision ("%.4d", "%8.2f", "*" taken from the
// arguments) and "%%". A directive that does not fit its argument, or a missing argument, raises
// EConvertError with the text "Format '<format>' invalid or incompatible with argument".
QString FormatArgs(const QString& format, std::initializer_list<const TFormatArg*> args);

template <class... A> QString Format(const QString& format, const A&... args) {
    return FormatArgs(format, {&static_cast<const TFormatArg&>(TFormatArg(args))...});
}
