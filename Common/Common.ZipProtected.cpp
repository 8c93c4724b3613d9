// ZIP archives, plain or protected by a password with the traditional PKWARE encryption that every
// ZIP tool reads, over libzip.
#include "Common/Common.ZipProtected.h"

#include "Common/Common.Resources.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The translated message once the resources are initialized, the English one before that.
QString Translated(const QString& text, const char* english) {
    // The text is tested on each call, so a resource string filled in after start-up takes effect
    // from then on.
    return text.isEmpty() ? QString::fromLatin1(english) : text;
}
const QString InvalidStreamOperation = QStringLiteral("Zip: invalid stream operation!");

QByteArray Utf8Path(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

TZipFile::TZipFile() = default;

TZipFile::~TZipFile() {
    // Discarding drops pending additions without writing them; changes reach the archive only
    // through a call to Close.
    if (fZip) zip_discard(fZip);
}

void TZipFile::RaiseError(zip_error_t* error) const {
    RaiseError(zip_error_code_zip(error), zip_error_code_system(error));
}

// Turns a libzip code into an exception and never returns. The two password codes get types of
// their own so that a caller can ask for a password again; other errors carry the libzip text,
// prefixed with the file name when there is one.
void TZipFile::RaiseError(int code, int systemCode) const {
    zip_error_t error;
    zip_error_init(&error);
    zip_error_set(&error, code, systemCode);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    if (code == ZIP_ER_NOPASSWD)
        throw EZipNoPassword(Translated(rsArchiveRequiresPassword, "Archive requires password!"));
    if (code == ZIP_ER_WRONGPASSWD)
        throw EZipInvalidPassword(Translated(rsInvalidArchivePassword, "Invalid archive password!"));
    throw EZipException(fFileName.isEmpty() ? text : fFileName + QStringLiteral(": ") + text);
}

void TZipFile::Open(const QString& fileName, TZipMode mode) {
    // An archive still open is closed first, which writes its pending changes and can itself
    // raise. Opening with zmClosed does nothing more than that.
    if (fMode != TZipMode::zmClosed) Close();
    int flags = 0;
    switch (mode) {
    case TZipMode::zmRead:
        flags = ZIP_RDONLY;
        break;
    case TZipMode::zmWrite:
        // Existing content is ignored here, while zmReadWrite keeps the old entries and creates
        // the archive only if it is absent.
        flags = ZIP_CREATE | ZIP_TRUNCATE;
        break;
    case TZipMode::zmReadWrite:
        flags = ZIP_CREATE;
        break;
    case TZipMode::zmClosed:
        return;
    }
    int code = 0;
    // Set before the open so that a failure message already names the file.
    fFileName = fileName;
    fZip = zip_open(Utf8Path(fileName).constData(), flags, &code);
    if (!fZip) RaiseError(code, code == ZIP_ER_OPEN || code == ZIP_ER_READ ? errno : 0);
    const QByteArray password = Password();
    // The default password serves for reading encrypted entries; entries being added get theirs in
    // AddSource.
    if (!password.isEmpty()) zip_set_default_password(fZip, password.constData());
    fMode = mode;
}

void TZipFile::OpenForReading(const QByteArray& data) {
    if (fMode != TZipMode::zmClosed) Close();
    fFileName.clear();
    zip_error_t error;
    zip_error_init(&error);
    // The 0 means that libzip neither copies nor frees the bytes, so the caller must keep them
    // alive and unchanged until this archive is closed.
    zip_source_t* source = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &error);
    if (source) {
        fZip = zip_open_from_source(source, ZIP_RDONLY, &error);
        // A successful open takes over the source, so it is released here only after a failure.
        if (!fZip) zip_source_free(source);
    }
    if (!fZip) {
        // The codes are copied out because the error object has to be finished before RaiseError
        // throws.
        const int code = zip_error_code_zip(&error), systemCode = zip_error_code_system(&error);
        zip_error_fini(&error);
        RaiseError(code, systemCode);
    }
    zip_error_fini(&error);
    const QByteArray password = Password();
    if (!password.isEmpty()) zip_set_default_password(fZip, password.constData());
    fMode = TZipMode::zmRead;
}

// Compression, encryption and writing of added entries happen inside zip_close, so errors in their
// sources can surface here rather than in Add. Closing an archive that is not open does nothing.
void TZipFile::Close() {
    if (!fZip) return;
    if (zip_close(fZip) != 0) {
        // A failed zip_close leaves the handle allocated, and the error belongs to it. The codes
        // are therefore saved first, then the handle is discarded and the state reset, so the
        // object can be opened again after the exception.
        const zip_error_t* error = zip_get_error(fZip);
        const int code = zip_error_code_zip(error), systemCode = zip_error_code_system(error);
        zip_discard(fZip);
        fZip = nullptr;
        fMode = TZipMode::zmClosed;
        RaiseError(code, systemCode);
    }
    fZip = nullptr;
    fMode = TZipMode::zmClosed;
}

// The gate for the public operations: it raises when nothing is open, or when a change is asked of
// an archive opened for reading.
zip_t* TZipFile::Handle(bool forWriting) {
    if (!fZip || (forWriting && fMode == TZipMode::zmRead))
        throw EZipInvalidOperation(InvalidStreamOperation);
    return fZip;
}

int32_t TZipFile::FileCount() {
    return int32_t(zip_get_num_entries(Handle(false), 0));
}

QStringList TZipFile::FileNames() {
    zip_t* za = Handle(false);
    QStringList names;
    // A name is appended for every index, so position i in the list is entry i of the archive.
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names += QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
    return names;
}

// Gives -1 when there is no such entry. The match is case-sensitive and covers the whole stored
// path: "a.txt" does not find "sub/a.txt".
int32_t TZipFile::IndexOf(const QString& archiveName) {
    return int32_t(zip_name_locate(Handle(false), archiveName.toUtf8().constData(), ZIP_FL_ENC_GUESS));
}

// Takes ownership of the source. A null source means that its creation failed, with the reason
// stored in the archive handle. An entry of the same name is replaced instead of duplicated.
int64_t TZipFile::AddSource(zip_source_t* source, const QString& archiveName, TZipCompression compression) {
    if (!source) RaiseError(zip_get_error(fZip));
    const zip_int64_t index =
        zip_file_add(fZip, archiveName.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // libzip owns the source only once the entry is added, so it must be freed here before the
        // exception leaves.
        zip_source_free(source);
        RaiseError(zip_get_error(fZip));
    }
    const zip_uint64_t i = zip_uint64_t(index);
    if (zip_set_file_compression(
            fZip, i, compression == TZipCompression::zcStored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0)
        RaiseError(zip_get_error(fZip));
    const QByteArray password = Password();
    if (!password.isEmpty() &&
        zip_file_set_encryption(fZip, i, ZIP_EM_TRAD_PKWARE, password.constData()) != 0)
        RaiseError(zip_get_error(fZip));
    return index;
}

void TZipFile::Add(const QString& fileName, const QString& archiveName, TZipCompression compression) {
    zip_t* za = Handle(true);
    // libzip opens the source file only when its data is needed, normally in Close. This test
    // reports a missing file at once, but the file must still stay in place until the archive is
    // closed.
    if (!QFileInfo(fileName).isFile())
        throw EFOpenError(Format(QStringLiteral("Cannot open file \"%s\". %s"), fileName,
                                 QStringLiteral("No such file or directory")));
    const QString name = archiveName.isEmpty() ? QFileInfo(fileName).fileName() : archiveName;
    AddSource(zip_source_file(za, Utf8Path(fileName).constData(), 0, -1), name, compression);
}

void TZipFile::Add(const QByteArray& data, const QString& archiveName, TZipCompression compression) {
    zip_t* za = Handle(true);
    // An empty entry needs no buffer: libzip keeps none of no length, so it would never free it.
    if (data.isEmpty()) {
        AddSource(zip_source_buffer(za, nullptr, 0, 0), archiveName, compression);
        return;
    }
    // libzip reads the bytes only when the archive is closed: it gets a copy of its own.
    void* copy = std::malloc(size_t(std::max<qsizetype>(data.size(), 1)));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, data.constData(), size_t(data.size()));
    // The final 1 hands the buffer to libzip, which releases it with free; that is why it comes
    // from malloc. If no source is created, the buffer is still ours, and AddSource then raises.
    zip_source_t* source = zip_source_buffer(za, copy, zip_uint64_t(data.size()), 1);
    if (!source) std::free(copy);
    AddSource(source, archiveName, compression);
}

void TZipFile::Add(TStream& data, const QString& archiveName, TZipCompression compression) {
    // Without the rewind, a stream that has just been written would be read from its end.
    data.SetPosition(0);
    Add(data.ReadAll(), archiveName, compression);
}

QByteArray TZipFile::Read(int32_t index) {
    zip_t* za = Handle(false);
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(za, zip_uint64_t(index), 0, &stat) != 0) RaiseError(zip_get_error(za));
    zip_file_t* file = zip_fopen_index(za, zip_uint64_t(index), 0);
    if (!file) RaiseError(zip_get_error(za));
    QByteArray data;
    char buffer[65536];
    for (;;) {
        // Each call returns at most 65536 bytes and 0 at the end: an entry of 100000 bytes takes
        // at least two reads, then one that returns 0.
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            const zip_error_t* error = zip_file_get_error(file);
            // The error lives in the entry handle, so its codes are taken before zip_fclose frees
            // it.
            const int code = zip_error_code_zip(error), systemCode = zip_error_code_system(error);
            zip_fclose(file);
            RaiseError(code, systemCode);
        }
        if (n == 0) break;
        data.append(buffer, qsizetype(n));
    }
    // The CRC is checked when the entry is closed.
    const int closed = zip_fclose(file);
    if (closed != 0) RaiseError(closed, 0);
    return data;
}

QByteArray TZipFile::Read(const QString& archiveName) {
    const int32_t index = IndexOf(archiveName);
    if (index < 0)
        throw EZipException(Format(QStringLiteral("File \"%s\" not found in archive"), archiveName));
    return Read(index);
}

void TZipFile::ExtractEntry(int32_t index, const QString& path) {
    const QString name =
        QString::fromUtf8(zip_get_name(Handle(false), zip_uint64_t(index), ZIP_FL_ENC_GUESS));
    const QString target = TPathHelper::ResolveUnderRoot(path, name);
    // A trailing slash, as in "docs/", marks a directory entry, which has no content to write.
    if (name.endsWith(u'/')) {
        QDir().mkpath(target);
        return;
    }
    // The entry is read completely before the disk is touched, so a wrong password or a failed CRC
    // creates neither folder nor file.
    const QByteArray data = Read(index);
    QDir().mkpath(QFileInfo(target).path());
    // QSaveFile writes to a temporary file that replaces the target only on commit; after a failed
    // write an existing target keeps its old content.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EFCreateError(
            Format(QStringLiteral("Cannot create file \"%s\". %s"), target, file.errorString()));
}

void TZipFile::Extract(const QString& archiveName, const QString& path) {
    const int32_t index = IndexOf(archiveName);
    if (index < 0)
        throw EZipException(Format(QStringLiteral("File \"%s\" not found in archive"), archiveName));
    ExtractEntry(index, path);
}

// Tests the file type bits of the mode: attributes 0xA1FF0000 give mode 0120777, a link, whereas
// 0100644 is a regular file. Entries from other systems, or with unreadable attributes, count as
// no link.
bool TZipFile::IsSymbolicLink(int32_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(Handle(false), zip_uint64_t(index), 0, &system, &attributes) != 0)
        return false;
    // The Unix mode lives in the high half of the attributes.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000) == 0120000;
}

void TZipFile::ExtractAll(const QString& path) {
    // The first entry that fails ends the extraction, and the files already written stay.
    const int32_t count = FileCount();
    for (int32_t i = 0; i < count; ++i)
        ExtractEntry(i, path);
}

// ---------------------------------------------------------------------------------------------

bool TEncryptedZipFile::HasPassword(const TZipFile* ZipFile) {
    // The cast yields null for a null pointer as well as for a plain TZipFile, so both report no
    // password.
    const auto* encrypted = dynamic_cast<const TEncryptedZipFile*>(ZipFile);
    return encrypted && !encrypted->fPassword.isEmpty();
}

void TEncryptedZipFile::ZipDirectoryContents(const QString& zipFileName, const QString& path,
                                             const QString& APassword, TZipCompression compression,
                                             const TZipProgressEvent& progress) {
    // Removed before the directory is listed, so an old archive lying inside that directory is not
    // packed into the new one.
    if (QFileInfo::exists(zipFileName) && !QFile::remove(zipFileName))
        throw EFCreateError(Format(QStringLiteral("Cannot create file \"%s\". %s"), zipFileName,
                                   QStringLiteral("The old archive cannot be deleted")));
    const QDir root(path);
    QStringList files;
    // Only files are listed, so empty directories leave no trace in the archive.
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files += it.next();
    // Sorting makes the entry order independent of the order in which the file system lists the
    // files.
    files.sort();
    TEncryptedZipFile zip(APassword);
    zip.Open(zipFileName, TZipMode::zmWrite);
    for (const QString& file : std::as_const(files)) {
        // Names are relative to the packed directory: with path /data/in, the file
        // /data/in/sub/a.txt becomes "sub/a.txt".
        const QString name = root.relativeFilePath(file);
        zip.Add(file, name, compression);
        // Reports a file as queued, with its uncompressed size; the compression itself is still to
        // come in Close.
        if (progress) progress(name, QFileInfo(file).size());
    }
    // Needed to write the archive at all. If an exception skips it, the destructor discards
    // everything that was added.
    zip.Close();
}
