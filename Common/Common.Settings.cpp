// The per-user settings of a program: a tree of named nodes whose values carry their type in a
// short text prefix, with long texts in encrypted files, and a session-long twin in memory.
#include "Common/Common.Settings.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Texts longer than this go to a LocalStorage file.
constexpr qsizetype MaxInlineText = 16383;

const QString LongTextMarker = QStringLiteral("##LONGTEXT");
const QString PrefixInteger = QStringLiteral("#N:");
const QString PrefixFloat = QStringLiteral("#F:");
const QString PrefixBoolean = QStringLiteral("#B:");
const QString PrefixDate = QStringLiteral("#D:");
const QString PrefixString = QStringLiteral("#S:");

// A name as one level of a settings path: the file format takes "/" and "\" as level separators.
QString EscapeName(const QString& name) {
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'%')
            result += QStringLiteral("%25");
        else if (c == u'/')
            result += QStringLiteral("%2F");
        else if (c == u'\\')
            result += QStringLiteral("%5C");
        else
            result += c;
    }
    return result;
}

QString UnescapeName(const QString& name) {
    if (!name.contains(u'%')) return name;
    QString result;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QStringView code = QStringView(name).mid(i, 3);
        if (code == u"%25" || code == u"%2F" || code == u"%5C") {
            result += code == u"%25" ? u'%' : code == u"%2F" ? u'/' : u'\\';
            i += 2;
        } else {
            result += name[i];
        }
    }
    return result;
}

// A name as one file-name component that cannot climb out of its folder or hide itself: letters,
// digits, blanks, "-", "_" and inner dots stay, every other character becomes "%" and the two hex
// digits of each of its UTF-8 bytes.
QString FileNameComponent(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("%");
    QString result;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool keep = c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || (c == u'.' && i > 0);
        if (keep && !c.isSurrogate()) {
            result += c;
            continue;
        }
        qsizetype n = 1;
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) n = 2;
        for (const char byte : name.mid(i, n).toUtf8())
            result += u'%' + QString::number(uint8_t(byte), 16).toUpper().rightJustified(2, u'0');
        i += n - 1;
    }
    return result;
}

// Qt keeps one parsed copy of each settings file and shares it, and the texts read from it, among
// every QSettings of the process, whatever its thread; its own locking of that copy is invisible to
// the thread checker. Nodes in different threads (the cache cleaner and its callers) are apart as
// objects but meet there, so every node opens, reads, changes and releases its file under this one
// lock. Recursive: the calls of a node nest (a value's key reads its group, which reads the file).
std::recursive_mutex& FileSync() {
    static std::recursive_mutex sync;
    return sync;
}

const QString* FindIgnoringCase(const QStringList& names, const QString& name) {
    for (const QString& candidate : names)
        if (candidate.compare(name, Qt::CaseInsensitive) == 0) return &candidate;
    return nullptr;
}

QString Joined(const QString& group, const QString& key) {
    return group.isEmpty() ? key : group + u'/' + key;
}

bool ParseBool(const QString& text, bool& value) {
    if (text.compare(u"True", Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (text.compare(u"False", Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    double number = 0;
    if (!SettingsStrToFloat(text, number)) return false;
    value = number != 0;
    return true;
}

TVariant IntegerVariant(int64_t value) {
    if (value >= INT32_MIN && value <= INT32_MAX) return TVariant(int32_t(value));
    return TVariant(value);
}

void WriteTextFile(const QString& fileName, const QString& text) {
    QSaveFile file(fileName);
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EFCreateError(
            Format(QStringLiteral("Cannot create file \"%s\". %s"), fileName, file.errorString()));
}

QString ReadTextFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            Format(QStringLiteral("Cannot open file \"%s\". %s"), fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Typed texts

QString SettingsFloatToStr(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0) return QStringLiteral("0");
    // 15 significant digits, then the shortest form of them; Qt's number texts ignore the locale.
    const QString scientific = QString::number(value, 'e', 14); // "-d.dddddddddddddde+XX"
    const qsizetype e = scientific.indexOf(u'e');
    QString digits = scientific.left(e);
    QString sign;
    if (digits.startsWith(u'-')) {
        sign = QStringLiteral("-");
        digits.remove(0, 1);
    }
    digits.remove(u'.');
    const int exponent = scientific.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    if (exponent >= 15 || std::fabs(value) < 0.00001) {
        QString mantissa = digits.left(1);
        if (digits.size() > 1) mantissa += u'.' + digits.mid(1);
        return sign + mantissa + u'E' + QString::number(exponent);
    }
    if (exponent < 0) return sign + QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
    const qsizetype whole = exponent + 1;
    if (digits.size() <= whole) return sign + digits + QString(whole - digits.size(), u'0');
    return sign + digits.left(whole) + u'.' + digits.mid(whole);
}

bool SettingsStrToFloat(const QString& text, double& value) {
    bool ok = false;
    const double parsed = QLocale::c().toDouble(text.trimmed(), &ok);
    if (ok) value = parsed;
    return ok;
}

QString SettingsDateTimeToStr(TDateTime value) {
    const QDateTime dt = DateTimeToQDateTime(value, Qt::UTC);
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString text =
        QStringLiteral("%1.%2.%3").arg(d.day()).arg(d.month()).arg(d.year(), 4, 10, QLatin1Char('0'));
    if (t.msecsSinceStartOfDay() != 0)
        text += QStringLiteral(" %1:%2:%3.%4")
                    .arg(t.hour())
                    .arg(t.minute(), 2, 10, QLatin1Char('0'))
                    .arg(t.second(), 2, 10, QLatin1Char('0'))
                    .arg(t.msec());
    return text;
}

bool SettingsStrToDateTime(const QString& text, TDateTime& value) {
    const QStringList parts = text.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2) return false;
    const QStringList date = parts[0].split(u'.');
    if (date.size() != 3) return false;
    int fields[7] = {0, 0, 0, 0, 0, 0, 0};
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i)
        fields[i] = date[i].toInt(&ok);
    if (ok && parts.size() == 2) {
        const QStringList time = parts[1].split(u':');
        if (time.size() < 2 || time.size() > 3) return false;
        fields[3] = time[0].toInt(&ok);
        if (ok) fields[4] = time[1].toInt(&ok);
        if (ok && time.size() == 3) {
            const QStringList seconds = time[2].split(u'.');
            if (seconds.size() > 2) return false;
            fields[5] = seconds[0].toInt(&ok);
            if (ok && seconds.size() == 2) fields[6] = seconds[1].toInt(&ok);
        }
    }
    if (!ok) return false;
    try {
        value = EncodeDateTime(fields[2], fields[1], fields[0], fields[3], fields[4], fields[5], fields[6]);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// TSettingsList

TSettings* TSettingsList::Get(const QString& AName) {
    for (int32_t i = 0; i < fList.Count(); ++i)
        if (fList.GetObject(i)->Name() == AName) return fList.GetObject(i);
    TSettings* child = new TSettings(AName, fParent);
    fList.Add(child);
    return child;
}

// ---------------------------------------------------------------------------------------------
// TSettings

TSettings::TSettings(const QString& AName, TSettings* AParent) : fParent(AParent), fName(AName) {}

TSettings::~TSettings() {
    const std::lock_guard lock(FileSync());
    fReg.reset();
}

QString TSettings::SettingsFileName(const QString& rootName) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quorvane/") + FileNameComponent(rootName) + QStringLiteral(".conf");
}

QSettings& TSettings::IniFile() {
    const std::lock_guard lock(FileSync());
    if (fParent) return fParent->IniFile();
    if (!fReg) fReg = std::make_unique<QSettings>(SettingsFileName(fName), QSettings::IniFormat);
    return *fReg;
}

QString TSettings::SectionName() const {
    return fParent ? fParent->SectionName() + u'\\' + fName : fName;
}

TSettings* TSettings::GetSettings(const QString& ASettingName) {
    if (!fSettings) fSettings = std::make_unique<TSettingsList>(this);
    return fSettings->Get(ASettingName);
}

// The name as the file already spells it among the keys (or groups) of the group; escaped as given
// when it is not there yet.
QString TSettings::ChildPath(const QString& group, const QString& name, bool isGroup) {
    QSettings& reg = IniFile();
    reg.beginGroup(group);
    const QStringList names = isGroup ? reg.childGroups() : reg.childKeys();
    reg.endGroup();
    const QString escaped = EscapeName(name);
    const QString* found = FindIgnoringCase(names, escaped);
    return Joined(group, found ? *found : escaped);
}

QString TSettings::Group() {
    return fParent ? ChildPath(fParent->Group(), fName, true) : QString();
}

QString TSettings::KeyOf(const QString& group, const QString& AIdent) {
    return ChildPath(group, AIdent, false);
}

void TSettings::Flush() {
    QSettings& reg = IniFile();
    reg.sync();
    if (reg.status() != QSettings::NoError)
        throw ESettingsError(Format(QStringLiteral("Unable to write the settings file %s"), reg.fileName()));
}

bool TSettings::Exists() {
    const std::lock_guard lock(FileSync());
    QSettings& reg = IniFile();
    if (!fParent) return !reg.allKeys().isEmpty();
    const QString group = fParent->Group();
    reg.beginGroup(group);
    const QStringList groups = reg.childGroups();
    reg.endGroup();
    return fParent->Exists() && FindIgnoringCase(groups, EscapeName(fName));
}

bool TSettings::ValueExists(const QString& AIdent) {
    const std::lock_guard lock(FileSync());
    return IniFile().contains(KeyOf(Group(), AIdent));
}

QStringList TSettings::Identifiers() {
    const std::lock_guard lock(FileSync());
    QSettings& reg = IniFile();
    reg.beginGroup(Group());
    QStringList keys = reg.childKeys();
    reg.endGroup();
    for (QString& key : keys)
        key = UnescapeName(key);
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return keys;
}

QString TSettings::LongTextFileName(const QString& AIdent) {
    QStringList levels;
    for (const TSettings* node = this; node; node = node->fParent)
        levels.prepend(FileNameComponent(node->fName));
    levels += FileNameComponent(AIdent);
    // The components cannot hold a separator or "..", and the resolution checks it once more.
    return TPathHelper::ResolveUnderRoot(Environment().fAppDataDir + QStringLiteral("LocalStorage"),
                                         levels.join(u'/'));
}

TVariant TSettings::ValueDefault(const QString& AIdent, const TVariant& ADefault) {
    const std::lock_guard lock(FileSync());
    const QString key = KeyOf(Group(), AIdent);
    QSettings& reg = IniFile();
    if (!reg.contains(key)) return ADefault;
    const QString text = reg.value(key).toString();
    if (text.startsWith(PrefixInteger)) {
        bool ok = false;
        const int64_t value = text.mid(PrefixInteger.size()).toLongLong(&ok);
        return IntegerVariant(ok ? value : V2Int64(ADefault, 0));
    }
    if (text.startsWith(PrefixFloat)) {
        double value = 0;
        return TVariant(SettingsStrToFloat(text.mid(PrefixFloat.size()), value) ? value
                                                                                : V2Float(ADefault, 0));
    }
    if (text.startsWith(PrefixBoolean)) {
        bool value = false;
        return TVariant(ParseBool(text.mid(PrefixBoolean.size()), value) ? value : V2Bool(ADefault, false));
    }
    if (text.startsWith(PrefixDate)) {
        TDateTime value = NoDate;
        if (SettingsStrToDateTime(text.mid(PrefixDate.size()), value)) return TVariant::FromDate(value);
        return TVariant::FromDate(VarIsNullOrClear(ADefault) ? NoDate : V2DateTime(ADefault));
    }
    if (text.startsWith(PrefixString)) return TVariant(text.mid(PrefixString.size()));
    if (text == LongTextMarker) {
        const QString fileName = LongTextFileName(UnescapeName(key.mid(key.lastIndexOf(u'/') + 1)));
        if (!QFileInfo::exists(fileName)) return TVariant(QString());
        return TVariant(DecryptGCM(ReadTextFile(fileName), InstallationSecrets().LocalStoragePassPhrase));
    }
    return TVariant(text);
}

void TSettings::SetValue(const QString& AIdent, const TVariant& Value) {
    const std::lock_guard lock(FileSync());
    const QString key = KeyOf(Group(), AIdent);
    QSettings& reg = IniFile();
    const TVarType type = Value.VType();
    if (Value.IsString()) {
        const QString text = V2Str(Value);
        if (text.size() > MaxInlineText) {
            // The file first: a marker must never point at a file that was not written.
            const QString fileName = LongTextFileName(UnescapeName(key.mid(key.lastIndexOf(u'/') + 1)));
            if (!QDir().mkpath(QFileInfo(fileName).path()))
                throw EFCreateError(
                    Format(QStringLiteral("Cannot create folder \"%s\""), QFileInfo(fileName).path()));
            WriteTextFile(fileName, EncryptGCM(text, InstallationSecrets().LocalStoragePassPhrase));
            reg.setValue(key, LongTextMarker);
        } else {
            reg.setValue(key, text.startsWith(u'#') ? PrefixString + text : text);
        }
    } else if (type == varBoolean) {
        reg.setValue(key,
                     PrefixBoolean + (Value.RawBool() ? QStringLiteral("True") : QStringLiteral("False")));
    } else if (type == varUInt64) {
        reg.setValue(key, PrefixInteger + QString::number(Value.RawUInt64()));
    } else if (VarTypeIsOrdinal(type)) {
        reg.setValue(key, PrefixInteger + QString::number(Value.AsInt64()));
    } else if (VarTypeIsFloat(type)) {
        reg.setValue(key, PrefixFloat + SettingsFloatToStr(Value.AsDouble()));
    } else if (type == varDate) {
        reg.setValue(key, PrefixDate + SettingsDateTimeToStr(Value.RawDouble()));
    } else if (Value.IsEmpty() || Value.IsNull() || (Value.IsInterface() && !Value.RawInterface())) {
        reg.remove(key);
    } else {
        return;
    }
    Flush();
}

void TSettings::DeleteValue(const QString& AIdent) {
    const std::lock_guard lock(FileSync());
    IniFile().remove(KeyOf(Group(), AIdent));
    Flush();
}

void TSettings::Delete() {
    const std::lock_guard lock(FileSync());
    QSettings& reg = IniFile();
    reg.remove(Group());
    Flush();
}

TMemoryStream& TSettings::GetStreamValue(const QString& AIdent) {
    const std::lock_guard lock(FileSync());
    if (!fStream) fStream = std::make_unique<TMemoryStream>();
    const QString key = KeyOf(Group(), AIdent);
    QSettings& reg = IniFile();
    if (reg.contains(key)) {
        const QByteArray bytes = reg.value(key).toByteArray();
        fStream->Clear();
        fStream->WriteBuffer(bytes);
    }
    fStream->SetPosition(0);
    return *fStream;
}

void TSettings::SetStreamValue(const QString& AIdent, TStream& Value) {
    const std::lock_guard lock(FileSync());
    Value.SetPosition(0);
    IniFile().setValue(KeyOf(Group(), AIdent), Value.ReadAll());
    Flush();
}

TDateTime TSettings::GetDateValue(const QString& AIdent, TDateTime ADefault) {
    const std::lock_guard lock(FileSync());
    const QString key = KeyOf(Group(), AIdent);
    QSettings& reg = IniFile();
    if (!reg.contains(key)) return ADefault;
    const QByteArray bytes = reg.value(key).toByteArray();
    if (bytes.size() != qsizetype(sizeof(TDateTime))) return ADefault;
    TDateTime value;
    std::memcpy(&value, bytes.constData(), sizeof value);
    return value;
}

void TSettings::SetDateValue(const QString& AIdent, TDateTime ADefault, TDateTime Value) {
    const std::lock_guard lock(FileSync());
    IniFile().setValue(KeyOf(Group(), AIdent),
                       QByteArray(reinterpret_cast<const char*>(&Value), sizeof Value));
    Flush();
}

// ---------------------------------------------------------------------------------------------

TSettings* Settings() {
    static const TRef<TSettings> root = MakeRef<TSettings>(Environment().fApplicationName, nullptr);
    return root.get();
}

TSettings* SettingsUI() {
    return Settings()->GetSettings(QStringLiteral("UI"));
}

// ---------------------------------------------------------------------------------------------
// The computer identifier of the environment lives in the desktop client's interface settings.

namespace {

class TSettingsComputerUIDStore final : public TYREnvironment::IComputerUIDStore {
public:
    QString ReadOrCreate(const char* AProgram, const char* ANode, const char* AValue, QString (*AMake)()) override {
        TRef<TSettings> program = MakeRef<TSettings>(QString::fromLatin1(AProgram), nullptr);
        TSettings* node = program->GetSettings(QString::fromLatin1(ANode));
        if (!node->Exists()) return QString();
        const QString ident = QString::fromLatin1(AValue);
        if (!node->ValueExists(ident)) node->SetValue(ident, AMake());
        return V2Str(node->GetValue(ident));
    }
};

const bool gComputerUIDStoreInstalled = [] {
    static TSettingsComputerUIDStore store;
    TYREnvironment::SetComputerUIDStore(&store);
    return true;
}();

} // namespace

#include "moc_Common.Settings.cpp"
