// What the IDE's debugger client keeps between a request and its answer.
#include "desktop/ui/ide/UI.js.ide.debugger.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <climits>

TWatchExpression::TWatchExpression(const QString& AExpression)
    : expression(AExpression), properties(new TWatchExpressions()) {}

// The child list belongs to this watch alone through a raw pointer; a copied watch would delete
// the same list twice, which is why copying is disabled.
TWatchExpression::~TWatchExpression() {
    delete properties;
}

QString TWatchExpression::DisplayText() const {
    // The empty value is tested before the type, so a string watch whose value is empty shows its
    // bare expression without quotes.
    if (value.isEmpty()) return expression;
    if (type.compare(QLatin1String("string"), Qt::CaseInsensitive) == 0)
        return expression + QStringLiteral(": \"") + value + QLatin1Char('"');
    return expression + QStringLiteral(": ") + value;
}

TWatchExpression* TWatchExpressions::FindByExpression(const QString& AExpression) const {
    return Find([&](TWatchExpression* AWatch) { return AWatch->expression == AExpression; });
}

// Clears the flag on this list's direct entries only, not on their children. Entries marked valid
// again before DeleteFixedInvalid runs survive it, as does every entry that is not fixed.
void TWatchExpressions::SetInvalid() {
    for (TWatchExpression* watch : *this)
        watch->valid = false;
}

void TWatchExpressions::DeleteFixed() {
    Delete([](TWatchExpression* AWatch) { return AWatch->fixed; });
}

void TWatchExpressions::DeleteFixedInvalid() {
    Delete([](TWatchExpression* AWatch) { return AWatch->fixed && !AWatch->valid; });
}

// The maps are emptied one after another, each under its own lock, so a request added meanwhile to
// a map already emptied stays pending.
void TDebuggerRequests::Clear() {
    _getScriptSource.Clear();
    _setBreakpoint.Clear();
    _evaluateOnCallFrame.Clear();
    _getProperty.Clear();
    _getProperties.Clear();
}

// Each count is taken under its own lock, so while other threads add or take requests the sum may
// match no single moment.
size_t TDebuggerRequests::PendingCount() {
    return _getScriptSource.Count() + _setBreakpoint.Count() + _evaluateOnCallFrame.Count() + _getProperty.Count() +
           _getProperties.Count();
}

namespace DebuggerMessages {

QString JsonEscape(const QString& AText) {
    QString result;
    result.reserve(AText.size());
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case '"': result += QLatin1String("\\\""); break;
        case '\\': result += QLatin1String("\\\\"); break;
        case '\b': result += QLatin1String("\\b"); break;
        case '\f': result += QLatin1String("\\f"); break;
        case '\n': result += QLatin1String("\\n"); break;
        case '\r': result += QLatin1String("\\r"); break;
        case '\t': result += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    return result;
}

QString Message(const char* ATemplate, int32_t AId, TPlaceholders AValues) {
    QString text = QString::fromUtf8(ATemplate);
    // One pass, so that a value holding a placeholder's name is never replaced again.
    QString result;
    result.reserve(text.size() + 64);
    int i = 0;
    while (i < text.size()) {
        if (text[i] == QLatin1Char('{')) {
            // JSON's own braces come through here too. For a template starting {"id":{id}, the
            // first brace pairs with the first closing one and yields the name "id":{id, which
            // matches nothing, so just that brace is copied; the scan later reaches {id} itself
            // and replaces it.
            const int end = text.indexOf(QLatin1Char('}'), i + 1);
            if (end > i) {
                const QStringView name = QStringView(text).mid(i + 1, end - i - 1);
                bool replaced = false;
                // The id is tested first, so an entry called id in AValues is never used.
                if (name == QLatin1String("id")) {
                    result += QString::number(AId);
                    replaced = true;
                } else {
                    for (const auto& [key, value] : AValues) {
                        if (name == QLatin1String(key)) {
                            result += value;
                            replaced = true;
                            break;
                        }
                    }
                }
                if (replaced) {
                    i = end + 1;
                    continue;
                }
            }
        }
        result += text[i];
        ++i;
    }
    return result;
}

} // namespace DebuggerMessages

namespace DebuggerJson {

// The bytes may go when this returns, because this form of rapidjson's Parse copies strings into
// the document. Valid JSON whose root is an array or a plain value is refused.
bool Parse(const QString& AText, TDocument& ADocument) {
    const QByteArray bytes = AText.toUtf8();
    ADocument.Parse(bytes.constData(), size_t(bytes.size()));
    return !ADocument.HasParseError() && ADocument.IsObject();
}

// The result points into the document and lasts only as long as that document is kept unchanged.
// The object test must come first, since FindMember may be called only on an object.
const TValue* Member(const TValue& AObject, const char* AName) {
    if (!AObject.IsObject()) return nullptr;
    const auto it = AObject.FindMember(AName);
    return it == AObject.MemberEnd() ? nullptr : &it->value;
}

const TValue* Object(const TValue& AObject, const char* AName) {
    const TValue* value = Member(AObject, AName);
    return value && value->IsObject() ? value : nullptr;
}

const TValue* Array(const TValue& AObject, const char* AName) {
    const TValue* value = Member(AObject, AName);
    return value && value->IsArray() ? value : nullptr;
}

bool HasText(const TValue& AObject, const char* AName) {
    const TValue* value = Member(AObject, AName);
    return value && value->IsString();
}

QString Text(const TValue& AObject, const char* AName, const QString& ADefault) {
    const TValue* value = Member(AObject, AName);
    if (!value || !value->IsString()) return ADefault;
    return QString::fromUtf8(value->GetString(), qsizetype(value->GetStringLength()));
}

namespace {

// AResult is written only on success. Text is accepted because the protocol sends script ids as
// strings: "42" gives 42, while "4.2" or an empty text fails.
bool IntOf(const TValue* AValue, int32_t& AResult) {
    if (!AValue) return false;
    if (AValue->IsInt()) {
        AResult = AValue->GetInt();
        return true;
    }
    if (AValue->IsNumber()) {
        const double number = AValue->GetDouble();
        // The range is checked before the cast, as converting a double that does not fit is
        // undefined. A fraction within range is cut toward zero, so 3.7 gives 3.
        if (number < INT32_MIN || number > INT32_MAX) return false;
        AResult = int32_t(number);
        return true;
    }
    if (AValue->IsString()) {
        bool ok = false;
        const int32_t number = QString::fromUtf8(AValue->GetString(), qsizetype(AValue->GetStringLength())).toInt(&ok);
        if (ok) AResult = number;
        return ok;
    }
    return false;
}

} // namespace

int32_t Int(const TValue& AObject, const char* AName, int32_t ADefault) {
    int32_t result = ADefault;
    return IntOf(Member(AObject, AName), result) ? result : ADefault;
}

bool HasInt(const TValue& AObject, const char* AName) {
    int32_t result = 0;
    return IntOf(Member(AObject, AName), result);
}

// A missing member, an object and an array all give an empty text, whereas a JSON null gives the
// word null.
QString ValueText(const TValue& AObject, const char* AName) {
    const TValue* value = Member(AObject, AName);
    if (!value) return {};
    if (value->IsString()) return QString::fromUtf8(value->GetString(), qsizetype(value->GetStringLength()));
    if (value->IsBool()) return value->GetBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Integers are tried before doubles so that large ones keep all their digits: 9007199254740993
    // would lose its last digit as a double.
    if (value->IsInt64()) return QString::number(value->GetInt64());
    if (value->IsNumber()) return QString::number(value->GetDouble(), 'g', QLocale::FloatingPointShortest);
    if (value->IsNull()) return QStringLiteral("null");
    return {};
}

} // namespace DebuggerJson

namespace DebuggerFiles {

TIniFile EmptiedIni(const QString& AFileName) {
    QDir().mkpath(QFileInfo(AFileName).absolutePath());
    TIniFile ini(AFileName);
    for (const QString& section : ini.ReadSections())
        if (!section.isEmpty()) ini.EraseSection(section);
    return ini;
}

// Escaping the backslash itself keeps a typed backslash followed by n apart from a real line
// break: the first is written as \\n, the second as \n.
QString EncodeValue(const QString& AText) {
    QString result = QStringLiteral("\"");
    for (const QChar c : AText) {
        if (c == QLatin1Char('\\'))
            result += QLatin1String("\\\\");
        else if (c == QLatin1Char('"'))
            result += QLatin1String("\\\"");
        else if (c == QLatin1Char('\n'))
            result += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            result += QLatin1String("\\r");
        else
            result += c;
    }
    return result + QLatin1Char('"');
}

// Reverses the escapes of EncodeValue but does not remove the enclosing quotes. Reading left to
// right in pairs matters: \\n gives a backslash and an n, not a line break.
QString DecodeValue(const QString& AValue) {
    QString result;
    result.reserve(AValue.size());
    for (qsizetype i = 0; i < AValue.size(); ++i) {
        const QChar c = AValue[i];
        // A lone backslash at the very end has nothing to pair with and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 >= AValue.size()) {
            result += c;
            continue;
        }
        // Moving the index here consumes the escaped character, so an escaped backslash cannot
        // start another escape. Any letter other than n or r stands for itself.
        const QChar next = AValue[++i];
        if (next == QLatin1Char('n'))
            result += QLatin1Char('\n');
        else if (next == QLatin1Char('r'))
            result += QLatin1Char('\r');
        else
            result += next;
    }
    return result;
}

} // namespace DebuggerFiles
