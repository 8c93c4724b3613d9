// What the units of the document file tree share: the constants of the file table, the steps on
// local files (temporary files, copies, hashes, ZIP packing, AES-GCM) and the kinds of owner a list
// or an entry has. The file-system steps live with the tree's base (Client.Files.cpp); the owner
// kinds, which need the record units, with the tree (Client.Files.Tree.cpp).
#pragma once

#include "Client/model/Client.Files.h"

#include "Common/Common.SysUtils.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class TDataRecord;
class TDataRecordVersion;
class TRecord;

namespace FilesSupport {

inline const QString SZeroHash = QString(64, u'0');
inline const QString SZeroCreator = QString(32, u'0');

enum FileEvent { feOpen, feAdd, feClear, feChange, feDelete };

// The values an entry shares with the entry it is reverted to or linked from.
inline constexpr const char* SContentFields[] = {"NAME", "ARCHID", "FLAG", "FSIZE", "FHASH",
                                                 "SHASH", "SDAT", "LWT", "LINKC", "LINKD"};

int64_t Millis(TDateTime AValue);
// Dates compare as file times do: to the millisecond.
bool SameTime(TDateTime A, TDateTime B);
TDateTime AsDate(const TVariant& V);
bool SamePath(const QString& A, const QString& B);
// A new file name in the temporary folder (the folder is made; the file is not).
QString NewTempFile();
void MakePath(const QString& AFolder);
void CopyFolder(const QString& ASource, const QString& ATarget);
// SHA-256 of the file's bytes, 64 upper-case hexadecimal digits.
QString FileHash(const QString& APath);
// A ZIP archive of the folder's contents, or of the single file under its file name.
void PackInto(const QString& ASource, const QString& ATarget);
void EncryptInto(const QString& ASource, const QString& ATarget, const QByteArray& AKey);
void DecryptInto(const QString& ASource, const QString& ATarget, const QByteArray& AKey);
// Clears the read-only attribute first.
void RemoveFile(const QString& APath);
void MoveFile(const QString& ASource, const QString& ATarget);

inline TDocumentFile* AsFile(TRecord* AOwner) {
    return dynamic_cast<TDocumentFile*>(AOwner);
}
TDataRecordVersion* AsVersion(TRecord* AOwner);
// The owner when it is a document record (not a version).
TDataRecord* AsDocument(TRecord* AOwner);
// Versions and histories are read-only.
bool IsReadOnlyOwner(TRecord* AOwner);
// The document whose files the owner's lists are.
TDataRecord* DocumentOf(TRecord* AOwner);

} // namespace FilesSupport
