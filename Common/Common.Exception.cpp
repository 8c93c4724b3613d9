// The error classes of the system and the text form in which an error's details travel and are
// raised again as the same class.
#include "Common/Common.Exception.h"

#include "Common/Common.Parameters.h"
#include "Common/Common.Utils.h"

#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>

#include <array>
#include <mutex>
#include <vector>

namespace {

constexpr std::array<const char16_t*, 4> SeverityNames = {u"esInfo", u"esWarning", u"esError", u"esCritical"};

// Any address inside this module: it tells the dynamic linker which file the code came from.
const char ModuleAnchor = 0;

// The full file name of the program or library whose code holds the address.
QString ModuleFileName(const void* AAddress) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(AAddress, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) && map && map->l_name &&
        *map->l_name) {
        const QFileInfo file(QString::fromLocal8Bit(map->l_name));
        const QString canonical = file.canonicalFilePath();
        return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
    }
    // The program itself has an empty name in the linker's list.
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

// The foundation's own file: every program and module shares it, so it names nobody.
const QString& ThisModuleFileName() {
    static const QString name = ModuleFileName(&ModuleAnchor);
    return name;
}

// The module whose code created the error: the caller of the error's constructor, which is the
// program or the loaded library that raises it (the error classes' constructors are inline, so
// they are that module's code too); an error that the foundation raises itself names the program.
QString RaisingModule(const void* ACaller) {
    const QString module = ModuleFileName(ACaller);
    return module == ThisModuleFileName() ? QFile::symLinkTarget(QStringLiteral("/proc/self/exe")) : module;
}

struct TRegisteredError {
    QString ClassName;
    EBaseError::TRaiseFromData Raise;
};

struct TErrorRegistry {
    std::mutex Lock;
    std::vector<TRegisteredError> Classes;
};

TErrorRegistry& Registry() {
    static TErrorRegistry registry{
        {},
        {
            {QString::fromLatin1(EBaseError::StaticClassName),
             [](const TDataLines& d) { throw EBaseError(d); }},
            {QString::fromLatin1(EClientError::StaticClassName),
             [](const TDataLines& d) { throw EClientError(d); }},
            {QString::fromLatin1(EServerError::StaticClassName),
             [](const TDataLines& d) { throw EServerError(d); }},
        },
    };
    return registry;
}

EBaseError::TRaiseFromData FindRegistered(const QString& className) {
    TErrorRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    for (const TRegisteredError& entry : registry.Classes)
        if (entry.ClassName.compare(className, Qt::CaseInsensitive) == 0) return entry.Raise;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TDataLines

QString TDataLines::Text() const {
    qsizetype size = 0;
    for (const QString& line : fLines)
        size += line.size() + fLineBreak.size();
    QString result;
    result.reserve(size);
    for (const QString& line : fLines) {
        result += line;
        result += fLineBreak;
    }
    return result;
}

void TDataLines::SetText(QStringView text) {
    fLines.clear();
    if (fLineBreak.isEmpty()) {
        if (!text.isEmpty()) fLines.append(text.toString());
        return;
    }
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(fLineBreak, start);
        if (end < 0) {
            fLines.append(text.mid(start).toString());
            return;
        }
        fLines.append(text.mid(start, end - start).toString());
        start = end + fLineBreak.size();
    }
}

int32_t TDataLines::IndexOfName(QStringView name) const {
    for (qsizetype i = 0; i < fLines.size(); ++i) {
        const QStringView line(fLines[i]);
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) return int32_t(i);
    }
    return -1;
}

QString TDataLines::ValueFromIndex(int32_t index) const {
    if (index < 0 || index >= Count()) return QString();
    const QString& line = fLines[index];
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

QString TDataLines::Values(QStringView name) const {
    return ValueFromIndex(IndexOfName(name));
}

// ---------------------------------------------------------------------------------------------
// Severity names

QString ErrorSeverityName(TErrorSeverity value) {
    if (value < esInfo || value > esCritical) return QString();
    return QString::fromUtf16(SeverityNames[size_t(value)]);
}

TErrorSeverity ErrorSeverityFromName(QStringView name) {
    for (size_t i = 0; i < SeverityNames.size(); ++i)
        if (name.compare(QStringView(SeverityNames[i]), Qt::CaseInsensitive) == 0) return TErrorSeverity(i);
    return TErrorSeverity(-1);
}

// ---------------------------------------------------------------------------------------------
// EBaseError

// Lines without a "Description" line are no error data of ours: their whole text becomes the
// message, so that what the sender said is not lost behind an empty one.
EBaseError::EBaseError(const TDataLines& data)
    : Exception(data.IndexOfName(u"Description") >= 0 ? data.Values(u"Description") : data.Text()),
      fData(TDataLines(QString::fromUtf16(SErrorDataLineBreak))) {
    for (const QString& line : data.Lines())
        fData->Add(line);
}

EBaseError::EBaseError(const QString& AClass, const QString& AMethod, int32_t AErrorCode,
                       TErrorSeverity ASeverity, const QString& ADescription)
    : Exception(ADescription), fData(TDataLines(QString::fromUtf16(SErrorDataLineBreak))),
      fOwnsClassLine(true) {
    fData->Add(QStringLiteral("ExceptionClass=") + QLatin1StringView(StaticClassName));
    fData->Add(QStringLiteral("Module=") + RaisingModule(__builtin_return_address(0)));
    fData->Add(QStringLiteral("Class=") + AClass);
    fData->Add(QStringLiteral("Method=") + AMethod);
    fData->Add(QStringLiteral("ErrorCode=") + QString::number(AErrorCode));
    fData->Add(QStringLiteral("Severity=") + ErrorSeverityName(ASeverity));
    fData->Add(QStringLiteral("Description=") + ADescription);
}

void EBaseError::NameDataClass(const char* className) {
    if (!fOwnsClassLine || !fData || fData->Count() == 0) return;
    TDataLines lines(fData->LineBreak());
    lines.Add(QStringLiteral("ExceptionClass=") + QLatin1StringView(className));
    for (int32_t i = 1; i < fData->Count(); ++i)
        lines.Add((*fData)[i]);
    fData = std::move(lines);
}

QString EBaseError::DataText() const {
    return fData ? fData->Text() : QString();
}

QString EBaseError::LineValue(int32_t index) const {
    return fData ? fData->ValueFromIndex(index) : QString();
}

void EBaseError::RegisterException(const char* className, TRaiseFromData raise) {
    TErrorRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    registry.Classes.push_back({QString::fromLatin1(className), raise});
}

void EBaseError::RaiseException(const TDataLines& errorData) {
    const QString className = errorData.Values(u"ExceptionClass");
    if (!className.isEmpty())
        if (TRaiseFromData raise = FindRegistered(className)) raise(errorData);
    throw Exception(errorData.Text());
}

void EBaseError::RaiseException(const QString& errorData) {
    TDataLines lines(QString::fromUtf16(SErrorDataLineBreak));
    lines.SetText(errorData);
    lines.SetLineBreak(QStringLiteral("\r\n"));
    RaiseException(lines);
}

// ---------------------------------------------------------------------------------------------
// The error path of a request

QString RequestErrorText(const std::exception& error) {
    if (const auto* e = dynamic_cast<const Exception*>(&error)) return e->Message();
    return QString::fromUtf8(error.what());
}

void SetRequestError(TParameters& results, const std::exception& error) {
    results.Add(QStringLiteral("success"), TVariant(false));
    results.Add(QStringLiteral("error"), TVariant(RequestErrorText(error)));
}

static bool IsRightRefusal(const QString& text) {
    // The server's right checks answer in these two forms alone; the wire carries the text only.
    static const QRegularExpression forms(
        QStringLiteral("^(You do not have '[^\\r\\n]*' right granted on |Right '[^\\r\\n]*' is not defined for )"));
    return forms.match(text).hasMatch();
}

void CheckRequestResults(TParameters& results) {
    if (V2Bool(results.Value(QStringLiteral("success"), TVariant(true)), true)) return;
    const QString error = V2Str(results.Value(QStringLiteral("error")));
    if (IsRightRefusal(error)) throw EAccessDenied(error);
    EBaseError::RaiseException(error);
}
