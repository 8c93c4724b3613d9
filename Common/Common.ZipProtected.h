// ZIP archives, plain or protected by a password with the traditional PKWARE encryption that every
// ZIP tool reads, over libzip. The script API's ZIP object creates, fills and extracts archives
// through TEncryptedZipFile.
#pragma once

#include "Common/Common.Stream.h"
#include "Common/Common.SysUtils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

QV_EXCEPTION(EZipException, Exception)
QV_EXCEPTION(EZipInvalidOperation, EZipException)
QV_EXCEPTION(EZipPasswordException, EZipException)
// An encrypted entry read without a password: "Archive requires password!".
QV_EXCEPTION(EZipNoPassword, EZipPasswordException)
// An encrypted entry whose check byte does not match the password: "Invalid archive password!".
// The check is one byte, so about one wrong password in 256 passes it; the damage then shows as
// a CRC or decompression error (EZipException).
QV_EXCEPTION(EZipInvalidPassword, EZipPasswordException)

enum class TZipMode { zmClosed, zmRead, zmReadWrite, zmWrite };
enum class TZipCompression { zcStored, zcDeflate };

// Called after each file that ZipDirectoryContents adds, with its name in the archive and size.
using TZipProgressEvent = std::function<void(const QString& archiveName, int64_t size)>;

// An archive without a password. Entries are written when the archive is closed.
class TZipFile : public TObject {
public:
    TZipFile();
    ~TZipFile() override;

    // zmRead opens an existing archive, zmWrite creates (or empties) one, zmReadWrite opens or
    // creates one to add entries to.
    void Open(const QString& fileName, TZipMode mode);
    // Opens an archive held in memory for reading; the bytes are not copied and must outlive it.
    void OpenForReading(const QByteArray& data);
    // Writes what was added; a failure raises and the archive stays as it was.
    void Close();
    TZipMode Mode() const { return fMode; }

    int32_t FileCount();
    QStringList FileNames();
    // The entry of that name, or -1.
    int32_t IndexOf(const QString& archiveName);

    // The file's content is read when the archive is closed.
    void Add(const QString& fileName, const QString& archiveName,
             TZipCompression compression = TZipCompression::zcDeflate);
    void Add(const QByteArray& data, const QString& archiveName,
             TZipCompression compression = TZipCompression::zcDeflate);
    void Add(TStream& data, const QString& archiveName,
             TZipCompression compression = TZipCompression::zcDeflate);

    QByteArray Read(int32_t index);
    QByteArray Read(const QString& archiveName);
    // Writes the entry below the folder under its name in the archive; a name that would lead out
    // of the folder raises EPathOutsideRoot and writes nothing.
    void Extract(const QString& archiveName, const QString& path);
    void ExtractAll(const QString& path);
    // The entry stands for a symbolic link (its Unix mode says so).
    bool IsSymbolicLink(int32_t index);

protected:
    // The password entries are encrypted and decrypted with; empty for a plain archive.
    virtual QByteArray Password() const { return QByteArray(); }

private:
    struct zip* fZip = nullptr;
    TZipMode fMode = TZipMode::zmClosed;
    QString fFileName;

    struct zip* Handle(bool forWriting);
    int64_t AddSource(struct zip_source* source, const QString& archiveName, TZipCompression compression);
    void ExtractEntry(int32_t index, const QString& path);
    [[noreturn]] void RaiseError(struct zip_error* error) const;
    [[noreturn]] void RaiseError(int code, int systemCode) const;
};

class TEncryptedZipFile : public TZipFile {
public:
    // An empty password gives a plain archive.
    explicit TEncryptedZipFile(const QString& APassword) : fPassword(APassword) {}

    const QString& PasswordText() const { return fPassword; }

    // True for a TEncryptedZipFile with a password.
    static bool HasPassword(const TZipFile* ZipFile);
    // A new archive (an old one of that name is deleted) with every file below the folder, under
    // its path relative to the folder; folders get no entries of their own.
    static void ZipDirectoryContents(const QString& zipFileName, const QString& path,
                                     const QString& APassword,
                                     TZipCompression compression = TZipCompression::zcDeflate,
                                     const TZipProgressEvent& progress = {});

protected:
    // The password's bytes as the other ZIP tools of the platform take them: UTF-8.
    QByteArray Password() const override { return fPassword.toUtf8(); }

private:
    QString fPassword;
};
