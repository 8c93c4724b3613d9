// The ini files of the system (the log configuration, the configuration file, driver ini files):
// sections of "key=value" lines. Everything the program does not touch stays as it was written:
// the order of sections and keys, comments, blank lines and keys nobody reads.
#pragma once

#include "Common/Common.SysUtils.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

QV_EXCEPTION(EIniFileException, Exception)

// An ini file held in memory. The file is read when the object is made (a missing file is an
// empty one) and written back, whole, by every change, so that other readers see each change at
// once. Section and key names compare without regard to case and keep their spelling; lines that
// begin with ";" or "#" are comments. Values are trimmed, and one pair of matching quotes around a
// value is removed when reading.
class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return fFileName; }

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    // A decimal number, or hexadecimal with "0x" or "$"; anything else gives the default.
    int32_t ReadInteger(const QString& section, const QString& ident, int32_t defaultValue) const;
    // An integer that is not 0 is true; a value that is not a number gives the default.
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;

    // Each change writes the file; EIniFileException "Unable to write to <file>" when it cannot.
    // A new key goes after the last key of its section, a new section at the end of the file. A
    // key that begins with ";" is written as such and so reads back as a comment line.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int32_t value);
    void WriteBool(const QString& section, const QString& ident, bool value);
    void DeleteKey(const QString& section, const QString& ident);
    void EraseSection(const QString& section);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    // The section names, in file order.
    QStringList ReadSections() const;
    // The keys of a section, in file order.
    QStringList ReadSection(const QString& section) const;

private:
    struct TLine {
        QString Text;  // the line as read, or as last written
        QString Key;   // empty for comments, blank lines and lines without "="
        QString Value; // trimmed, quotes removed
    };
    struct TSection {
        QString Name;
        QString Header; // the "[name]" line as read
        std::vector<TLine> Lines;
    };

    QString fFileName;
    std::vector<TSection> fSections; // the first holds the lines before any section header
    bool fHasBom = false;
    bool fCrLf = false;

    void Load();
    void UpdateFile() const;
    const TSection* FindSection(const QString& name) const;
    TSection* FindSection(const QString& name);
    static const TLine* FindKey(const TSection& section, const QString& ident);
};
