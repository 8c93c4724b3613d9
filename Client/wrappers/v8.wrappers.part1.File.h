// Script files: `__file` (reached as io.file and io.File) is an open file with a read-write
// position, made from a path, optional initial bytes and an options object; its statics read or
// write a whole file and rename, move, copy and delete files. The share options hold among the
// program's own openers through one table keyed by the normalised path (and, towards other
// processes, through open-file-description locks). Main thread, except the asynchronous members.
#pragma once

#include "Client/wrappers/v8.wrappers.classes.h"

#include "Common/Common.Stream.h"

#include <QString>
#include <QStringConverter>

#include <memory>

struct TFileShareEntry;

class TFileJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TFileJS)
public:
    // The open options; without an options object: no flags, shareRead only, position 0, UTF-8.
    struct TOptions {
        QString flags;
        int64_t position = 0;
        bool overwrite = false;
        bool shareExclusive = false;
        bool shareRead = true;
        bool shareWrite = false;
        bool shareAll = false;
        QString encoding;
        // Reads a script options object; anything else gives the defaults. Main thread.
        static TOptions From(const TVariant& options);
    };

    // Opens the file at the path (resolved against the running script's folder when it is not
    // rooted) and writes the initial data when there is any.
    TFileJS(Tv8Context* context, const TVariant& data, const QString& path, const TVariant& options);
    TFileJS(Tv8Context* context, const TVariant& data, const QString& path, const TOptions& options);
    ~TFileJS() override;

    static QStringConverter::Encoding GetEncoding(const QString& name);
    // A path that is not rooted, taken from the running script's folder.
    static QString ResolvePath(Tv8Context* context, const QString& path);

    void write(const TVariant& data, int64_t position, int64_t length);
    QByteArray read(int64_t position, int64_t length);
    QString readText(int64_t position, int64_t length);
    QString readLine(int64_t position);
    void writeLine(const TVariant& data, int64_t position);
    QString name() const;
    QString path() const { return _fileStream ? fPath : QString(); }
    int64_t size() const { return _fileStream ? _fileStream->Size() : -1; }
    void close();

    // The file read from where the constructor puts it with the options (the start without them)
    // to its end; the path as resolved.
    static QByteArray ReadAll(const QString& path, const TOptions& options);
    // The same read for a script's byte array: refused above 2 GiB before anything is read.
    static QByteArray ReadAllBytes(const QString& path, const TOptions& options);
    // Opens with the options (without any: "w", overwrite, shareRead), writes the data, closes.
    static void WriteAll(const QString& path, const TVariant& data, const TVariant& options);
    static void WriteAll(const QString& path, const TVariant& data, const TOptions& options);
    // The options of a whole-file write: without an options object "w" with overwrite, shareRead.
    static TOptions WriteOptions(const TVariant& options);
    // The data as a write takes it: a text, or bytes as their byte array (Wrappers::ScriptBytesArgument,
    // raising in the name of function); none passes; anything else is refused.
    static TVariant PrepareData(const TVariant& data, const QString& function);
    static void rename(const QString& from, const QString& to);
    static void move(const QString& from, const QString& to);
    static void copy(const QString& from, const QString& to);
    static void remove(const QString& path);
    static bool exists(const QString& path);

    std::unique_ptr<TFileStream> _fileStream;
    QStringConverter::Encoding _encoding = QStringConverter::Utf8;
    // The object's asynchronous calls, one at a time in call order.
    Wrappers::TSerialWork _serial;

private:
    void Open(const TVariant& data, const QString& path, const TOptions& options);
    TFileStream& Stream() const;
    QString fPath;
    std::unique_ptr<TFileShareEntry> fShare;
};
