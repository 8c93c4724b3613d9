// The error classes of the system and the text form in which an error's details travel and are
// raised again as the same class.
//
// An EBaseError carries, beside its message, seven data lines: "ExceptionClass=", "Module=",
// "Class=", "Method=", "ErrorCode=", "Severity=" and "Description=", in that order, each followed
// by "###\r\n" in the data text. RaiseException turns such a text back into an error of the class it
// names when that class is registered, and into a plain Exception otherwise.
//
// Error classes of this family are declared with QV_BASE_ERROR, which gives each class its static
// name (for the registry) and writes that name into the "ExceptionClass=" line of the errors it
// creates. A class joins the registry with EBaseError::RegisterException<E>() when its unit starts.
#pragma once

#include "Common/Common.SysUtils.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

class TParameters;

// ---------------------------------------------------------------------------------------------
// Lines of name=value pairs

// An ordered list of text lines whose whole text is the lines each followed by the line separator;
// a line "name=value" is found by its name without regard to case.
class TDataLines {
public:
    explicit TDataLines(QString lineBreak = QStringLiteral("\r\n")) : fLineBreak(std::move(lineBreak)) {}

    const QString& LineBreak() const noexcept { return fLineBreak; }
    void SetLineBreak(QString value) { fLineBreak = std::move(value); }

    int32_t Count() const noexcept { return int32_t(fLines.size()); }
    const QString& operator[](int32_t index) const { return fLines[index]; }
    const QStringList& Lines() const noexcept { return fLines; }
    void Add(const QString& line) { fLines.append(line); }
    void Clear() { fLines.clear(); }

    // Every line followed by the separator.
    QString Text() const;
    // Splits at each occurrence of the separator; a separator at the very end starts no further
    // line, and an empty text gives no lines.
    void SetText(QStringView text);

    // The first line whose part before "=" is the name, -1 when there is none.
    int32_t IndexOfName(QStringView name) const;
    // The part after the first "=" of the line at the position; empty past the end.
    QString ValueFromIndex(int32_t index) const;
    // The value of the first line with that name; empty when there is none.
    QString Values(QStringView name) const;

private:
    QStringList fLines;
    QString fLineBreak;
};

// ---------------------------------------------------------------------------------------------
// Error classes

enum TErrorSeverity : int32_t { esInfo, esWarning, esError, esCritical };

// The member name as the "Severity=" line holds it ("esWarning"); empty for a value that is none.
QString ErrorSeverityName(TErrorSeverity value);
// The member that the name names; TErrorSeverity(-1) when it names none.
TErrorSeverity ErrorSeverityFromName(QStringView name);

// The separator of the data lines in an error's data text.
inline constexpr char16_t SErrorDataLineBreak[] = u"###\r\n";

class EBaseError : public Exception {
public:
    static constexpr const char* StaticClassName = "EBaseError";

    EBaseError() = default;
    // A plain message; no data lines.
    explicit EBaseError(const QString& message) : Exception(message) {}
    // From the data lines of another error: the message is the value of "Description" (the whole
    // text of the lines when they have no such line), and the lines are copied as they are (the
    // "ExceptionClass=" line included).
    explicit EBaseError(const TDataLines& data);
    // The seven data lines; the message is the description.
    EBaseError(const QString& AClass, const QString& AMethod, int32_t AErrorCode, TErrorSeverity ASeverity,
               const QString& ADescription);
    // The same with the description formatted with the arguments ("%s", "%d" ...).
    template <class A0, class... A>
    EBaseError(const QString& AClass, const QString& AMethod, int32_t AErrorCode, TErrorSeverity ASeverity,
               const QString& ADescription, const A0& arg0, const A&... args)
        : EBaseError(AClass, AMethod, AErrorCode, ASeverity, Format(ADescription, arg0, args...)) {}

    // A plain message formatted with the arguments; no data lines.
    template <class... A> static EBaseError CreateFmt(const QString& message, const A&... args) {
        return EBaseError(Format(message, args...));
    }

    const char* ClassName() const override { return StaticClassName; }

    // The data lines; nullptr for an error created from a plain message.
    const TDataLines* Data() const noexcept { return fData ? &*fData : nullptr; }
    // The whole data text (every line followed by "###\r\n"); empty without data lines.
    QString DataText() const;

    // The values of the data lines by their fixed positions; empty texts (and -1 for the severity)
    // for an error without data lines.
    QString Module() const { return LineValue(1); }
    QString Class_() const { return LineValue(2); }
    QString Method() const { return LineValue(3); }
    QString ErrorCode() const { return LineValue(4); }
    TErrorSeverity Severity() const { return ErrorSeverityFromName(LineValue(5)); }
    QString Description() const { return LineValue(6); }

    // Appends a class to the registry of classes that RaiseException creates again (a class
    // registered twice is found by its first entry).
    template <class E> static void RegisterException() {
        RegisterException(E::StaticClassName, [](const TDataLines& data) { throw E(data); });
    }
    using TRaiseFromData = void (*)(const TDataLines& data);
    static void RegisterException(const char* className, TRaiseFromData raise);

    // Raises the registered class that the "ExceptionClass" line names, created from the lines;
    // without such a class, a plain Exception whose message is the whole text of the lines.
    [[noreturn]] static void RaiseException(const TDataLines& errorData);
    // The same for a data text: the lines are split at "###\r\n", and a plain error's message then
    // has each line followed by "\r\n".
    [[noreturn]] static void RaiseException(const QString& errorData);

protected:
    // Writes the name of the class being created into the "ExceptionClass=" line of errors whose
    // lines this error made itself; each class of the family calls it once its base is built, so
    // the most derived class has the last word.
    void NameDataClass(const char* className);

private:
    QString LineValue(int32_t index) const;

    std::optional<TDataLines> fData;
    bool fOwnsClassLine = false;
};

// Declares an error class of the EBaseError family. The forwarding constructor takes every form of
// the base's constructors.
#define QV_BASE_ERROR(Name, Base)                                                                            \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        static constexpr const char* StaticClassName = #Name;                                                \
        Name() { this->NameDataClass(#Name); }                                                               \
        template <class... A> explicit Name(A&&... args) : Base(std::forward<A>(args)...) {                  \
            this->NameDataClass(#Name);                                                                      \
        }                                                                                                    \
        template <class... A> static Name CreateFmt(const QString& message, const A&... args) {              \
            return Name(Format(message, args...));                                                           \
        }                                                                                                    \
        const char* ClassName() const override { return #Name; }                                             \
    };

// Raised by client code.
QV_BASE_ERROR(EClientError, EBaseError)
// Raised by server code.
QV_BASE_ERROR(EServerError, EBaseError)
// Something the request names does not exist.
QV_BASE_ERROR(ENotFoundError, EServerError)
// A record held exclusively by another user. Not registered: its data text comes back as a plain
// error.
QV_BASE_ERROR(EExclusivelyLockError, EClientError)

// A right refused to the user; its message is the text the client sees. A plain error, not of the
// EBaseError family: the server's refusals reach the client as this class again (CheckRequestResults).
QV_EXCEPTION(EAccessDenied, Exception)

// A plain error with a numeric code; it has no data lines and is not registered.
class ExceptionWithCode : public Exception {
public:
    ExceptionWithCode(const QString& AMsg, int32_t ACode) : Exception(AMsg), Code(ACode) {}
    const char* ClassName() const override { return "ExceptionWithCode"; }

    int32_t Code;
};

// ---------------------------------------------------------------------------------------------
// The error path of a request

// The text that a failed request's response carries as "error": the error's message only (for an
// EBaseError its description), so its data lines stay where the error happened.
QString RequestErrorText(const std::exception& error);
// Marks the results of a failed request: "success" false and "error" the error's message.
void SetRequestError(TParameters& results, const std::exception& error);
// Raises the error that the results of a request report. Nothing happens when "success" is true or
// absent; a refused right (the server's texts "You do not have '<right>' right granted on ..." and
// "Right '<right>' is not defined for ...") comes back as EAccessDenied with the server's text;
// any other "error" text (mandatory) goes through RaiseException, so the server's message comes back
// as a plain error with "\r\n" at its end.
void CheckRequestResults(TParameters& results);
