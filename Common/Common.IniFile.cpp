// The ini files of the system (the log configuration, the configuration file, driver ini files):
// sections of "key=value" lines.
#include "Common/Common.IniFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Sections and keys are both matched through this, so "Log" and "LOG" name the same entry
// throughout the class.
bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Strips one pair only: "'x'" in double quotes becomes 'x' with its single quotes kept. The size
// check leaves a lone quote character as it is, since it would otherwise count as its own partner.
QString Unquoted(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first) return value.mid(1, value.size() - 2);
    }
    return value;
}

// Looks at the first character only, so an indented comment is recognised only if the caller has
// trimmed the line.
bool IsComment(const QString& trimmed) {
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : fFileName(fileName) {
    // Puts the unnamed section at index 0 before loading. Load appends to fSections.back(), and
    // the searches start at index 1, so this entry must exist even for an empty file.
    fSections.emplace_back();
    Load();
}

void TIniFile::Load() {
    QFile file(fFileName);
    if (!file.open(QIODevice::ReadOnly)) return;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // Remembered so that UpdateFile can put the mark back in front of the text.
        fHasBom = true;
        bytes.remove(0, 3);
    }
    // One CRLF anywhere decides for the whole file: a file with mixed line ends is written back
    // with CRLF throughout.
    fCrLf = bytes.contains("\r\n");
    const QString text = QString::fromUtf8(bytes);
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r')) line.chop(1);
        // The text after the last line end is no line of its own.
        if (i == lines.size() - 1 && line.isEmpty()) break;
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            // "[ Log ]" gets the name "Log", while the untouched line is kept as the header for
            // writing back.
            fSections.push_back(TSection{trimmed.mid(1, trimmed.size() - 2).trimmed(), line, {}});
            continue;
        }
        TLine entry{line, {}, {}};
        const qsizetype eq = line.indexOf(u'=');
        // A line such as "=5" has no key and is kept as plain text. Only the first "=" divides, so
        // "a=b=c" gives key "a" and value "b=c".
        if (!IsComment(trimmed) && eq > 0) {
            entry.Key = line.left(eq).trimmed();
            entry.Value = Unquoted(line.mid(eq + 1).trimmed());
        }
        fSections.back().Lines.push_back(std::move(entry));
    }
}

// Builds the file from Header and Text, not from Key and Value, so the spacing and quotes of
// unchanged lines survive. A change to a line must therefore update its Text too.
void TIniFile::UpdateFile() const {
    const QString lineEnd = fCrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (size_t s = 0; s < fSections.size(); ++s) {
        const TSection& section = fSections[s];
        if (s > 0) text += section.Header + lineEnd;
        for (const TLine& line : section.Lines)
            text += line.Text + lineEnd;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves the old file intact.
    QSaveFile file(fFileName);
    QByteArray bytes = fHasBom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    bytes += text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EIniFileException(Format(QStringLiteral("Unable to write to %s"), fFileName));
}

// Skips index 0, so an empty name cannot match the lines before the first header. When a section
// name occurs twice, the first one is used.
const TIniFile::TSection* TIniFile::FindSection(const QString& name) const {
    for (size_t s = 1; s < fSections.size(); ++s)
        if (SameName(fSections[s].Name, name)) return &fSections[s];
    return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(const QString& name) {
    return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

// The result points into the section's line vector and is valid only until that vector changes. Of
// duplicate keys the first wins.
const TIniFile::TLine* TIniFile::FindKey(const TSection& section, const QString& ident) {
    for (const TLine& line : section.Lines)
        if (!line.Key.isEmpty() && SameName(line.Key, ident)) return &line;
    return nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& ident,
                             const QString& defaultValue) const {
    const TSection* s = FindSection(section);
    const TLine* line = s ? FindKey(*s, ident) : nullptr;
    // The default stands in for a missing key only; "key=" gives an empty string.
    return line ? line->Value : defaultValue;
}

int32_t TIniFile::ReadInteger(const QString& section, const QString& ident, int32_t defaultValue) const {
    // A missing key yields an empty text, which fails the conversion below and so ends in the
    // default. "$1F" and "0x1F" both give 31; a number too large for 32 bits gives the default.
    const QString text = ReadString(section, ident, QString());
    bool ok = false;
    int32_t value = 0;
    if (text.startsWith(u'$'))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    TSection* s = FindSection(section);
    if (!s) {
        fSections.push_back(TSection{section, u'[' + section + u']', {}});
        // Fetched after push_back, which may move the sections and invalidate earlier pointers
        // into the vector.
        s = &fSections.back();
    }
    TLine written{ident + u'=' + value, ident, value};
    // Only a key line can be found again; a key that begins with ";" is a comment once written.
    if (IsComment(ident)) written.Key.clear();
    auto& lines = s->Lines;
    auto found = lines.end();
    // New lines go after the last line of the section that is not blank, so that keys and comment
    // keys stay in the order they were written and the blank line before the next section stays.
    auto last = lines.end();
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        // Comments count as not blank. With the lines "a=1" and "", last stays on "a=1" and a new
        // "b=2" lands between them.
        if (!it->Text.trimmed().isEmpty()) last = it;
        if (!written.Key.isEmpty() && !it->Key.isEmpty() && SameName(it->Key, ident)) {
            found = it;
            break;
        }
    }
    if (found != lines.end()) {
        // The spelling already in the file wins: writing "PORT" over "Port=1" gives "Port=" with
        // the new value.
        written.Key = found->Key;
        written.Text = found->Key + u'=' + value;
        *found = std::move(written);
    } else {
        lines.insert(last == lines.end() ? lines.begin() : last + 1, std::move(written));
    }
    UpdateFile();
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int32_t value) {
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::DeleteKey(const QString& section, const QString& ident) {
    TSection* s = FindSection(section);
    if (!s) return;
    const auto before = s->Lines.size();
    // Removes every line with the key, since a remaining duplicate would become the value that
    // reads find.
    std::erase_if(s->Lines,
                  [&](const TLine& line) { return !line.Key.isEmpty() && SameName(line.Key, ident); });
    if (s->Lines.size() != before) UpdateFile();
}

void TIniFile::EraseSection(const QString& section) {
    bool erased = false;
    // The lines before the first section have no name and are never erased.
    for (auto it = fSections.begin() + 1; it != fSections.end();) {
        if (!SameName(it->Name, section)) {
            ++it;
            continue;
        }
        // erase returns the element after the removed one, so the loop must not advance here. All
        // sections of that name go, not just the first.
        it = fSections.erase(it);
        erased = true;
    }
    if (erased) UpdateFile();
}

bool TIniFile::SectionExists(const QString& section) const {
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const {
    const TSection* s = FindSection(section);
    return s && FindKey(*s, ident);
}

// A name that occurs twice in the file is listed twice.
QStringList TIniFile::ReadSections() const {
    QStringList names;
    for (size_t s = 1; s < fSections.size(); ++s)
        names += fSections[s].Name;
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    QStringList keys;
    if (const TSection* s = FindSection(section))
        for (const TLine& line : s->Lines)
            if (!line.Key.isEmpty()) keys += line.Key;
    return keys;
}
