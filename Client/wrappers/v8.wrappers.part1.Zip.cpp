// Script ZIP archives: `Zip` adds and extracts the entries of one archive (plain, or protected by a
// password), extracts a whole archive and packs a whole folder, and deflates and inflates buffers.
#include "Client/wrappers/v8.wrappers.part1.Zip.h"

#include "Client/v8/v8.Members.h"
#include "Client/v8/v8.Properties.h"

#include "Client/model/Client.Files.h"

#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

// ----- the document file of a script value -----
namespace {

// A host object that implements the interface itself, borrowed for the call.
class TBorrowedDocumentFile final : public IZipDocumentFile {
public:
    explicit TBorrowedDocumentFile(IZipDocumentFile* AFile) : fFile(AFile) {}
    QString Path() override { return fFile->Path(); }
    bool IsFolder() override { return fFile->IsFolder(); }
    void Retrieve() override { fFile->Retrieve(); }
    bool MayWrite() override { return fFile->MayWrite(); }
    QString AddFile(const QString& name) override { return fFile->AddFile(name); }
    std::vector<std::unique_ptr<IZipDocumentFile>> Children() override { return fFile->Children(); }

private:
    IZipDocumentFile* fFile;
};

// An entry of a document's file tree; held for the call.
class TTreeDocumentFile final : public IZipDocumentFile {
public:
    explicit TTreeDocumentFile(TDocumentFile* AFile) : fFile(AFile) {}
    QString Path() override { return fFile->Path(); }
    bool IsFolder() override { return fFile->GetIsFolder(); }
    void Retrieve() override { fFile->Retrieve(); }
    bool MayWrite() override { return fFile->IsNew() || fFile->IsDocumentCheckedOutByMe(); }
    QString AddFile(const QString& name) override { return fFile->Files()->Add(name, QString())->Path(); }
    std::vector<std::unique_ptr<IZipDocumentFile>> Children() override {
        TDocumentFiles* contents = fFile->Files();
        std::vector<std::unique_ptr<IZipDocumentFile>> result;
        result.reserve(size_t(contents->Count()));
        for (int32_t i = 0; i < contents->Count(); ++i)
            result.push_back(std::make_unique<TTreeDocumentFile>(contents->Get(i)));
        return result;
    }

private:
    TRef<TDocumentFile> fFile;
};

} // namespace

std::unique_ptr<IZipDocumentFile> ZipDocumentFile(TDocumentFile* file) {
    return file ? std::make_unique<TTreeDocumentFile>(file) : nullptr;
}

std::unique_ptr<IZipDocumentFile> ZipDocumentFile(const TVariant& value) {
    Tv8Object* object = TTypeHelper::VariantAsObject<Tv8Object>(value);
    if (auto* entry = dynamic_cast<TDocumentFile*>(object)) return ZipDocumentFile(entry);
    auto* file = dynamic_cast<IZipDocumentFile*>(object);
    return file ? std::make_unique<TBorrowedDocumentFile>(file) : nullptr;
}

namespace {

const QString SNotCheckedOut = QStringLiteral(
    "Zip.extract( fileName, targetPathOrFile ) cannot be called on DocumentFile of not-checked-out document");
const QString SUnsupportedTarget = QStringLiteral("Zip.extract( fileName, targetPathOrFile ) is called with "
                                                  "unsupported `targetPathOrFile` parameter type!");

bool IsText(const TVariant& value) {
    return VarTypeIsStr(value.VType());
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EFCreateError(
            Format(QStringLiteral("Cannot create file \"%s\". %s"), path, file.errorString()));
}

// Every entry name resolved under the folder before anything is written; an entry that stands for a
// symbolic link could lead anywhere and is refused the same way.
QStringList TargetsUnder(TZipFile& archive, const QString& folder, const QStringList& names) {
    QStringList targets;
    targets.reserve(names.size());
    for (const QString& name : names) {
        targets << TPathHelper::ResolveUnderRoot(folder, name);
        if (archive.IsSymbolicLink(archive.IndexOf(name)))
            throw EPathOutsideRoot(
                Format(QStringLiteral("The entry \"%s\" is a symbolic link and is not extracted into \"%s\""),
                       name, folder));
    }
    return targets;
}

void CheckMayWrite(IZipDocumentFile* file) {
    if (!file->MayWrite()) throw Exception(SNotCheckedOut);
}

QByteArray ZlibBuffer(const TVariant& buffer, bool compress, const QString& function) {
    const TVariant bytes = Wrappers::ScriptBytesArgument(buffer, function);
    if (!bytes.IsArray())
        throw Exception(compress ? QStringLiteral("File.deflate(buffer) buffer is of invalid type.")
                                 : QStringLiteral("File.inflate(buffer) buffer is of invalid type."));
    TMemoryStream source(Wrappers::BytesView(bytes));
    const TSmartPointer<TMemoryStream> result = compress ? CompressStream(source) : DecompressStream(source);
    return result->Bytes();
}

void CollectFiles(IZipDocumentFile* file, QStringList& files) {
    if (file->IsFolder()) {
        for (const auto& child : file->Children())
            CollectFiles(child.get(), files);
        return;
    }
    file->Retrieve();
    files << file->Path();
}

} // namespace

// ---------------------------------------------------------------------------------------------

TZipJS::TZipJS(Tv8Context* context, const TVariant& zipPathOrFile, const QString& password)
    : _password(password) {
    _js_context = context;
    // The context's end closes the archive, saving what was added.
    _js_track = true;
    if (const auto file = ZipDocumentFile(zipPathOrFile))
        _path = file->Path();
    else if (IsText(zipPathOrFile))
        _path = zipPathOrFile.AsString();
    else
        throw Exception(QStringLiteral(
            "new Zip( pathOrFile, [password] ) is called with unsupported `pathOrFile` parameter type!"));
}

TZipJS::~TZipJS() {
    try {
        close();
    } catch (...) { // NOLINT(bugprone-empty-catch): a destructor cannot report a failed save
    }
}

void TZipJS::OpenArchive(TZipMode mode) {
    if (_ZipFile) close();
    if (mode != TZipMode::zmWrite && !QFileInfo(_path).isFile())
        throw EFOpenError(Format(QStringLiteral("Cannot open file \"%s\". %s"), _path,
                                 QString::fromLocal8Bit(std::strerror(ENOENT))));
    auto archive =
        _password.isEmpty() ? std::make_unique<TZipFile>() : std::make_unique<TEncryptedZipFile>(_password);
    archive->Open(_path, mode);
    _ZipFile = std::move(archive);
}

void TZipJS::open(bool write) {
    OpenArchive(write ? TZipMode::zmReadWrite : TZipMode::zmRead);
}

void TZipJS::close() {
    if (!_ZipFile) return;
    const std::unique_ptr<TZipFile> archive = std::move(_ZipFile);
    archive->Close();
}

void TZipJS::add(const QString& fileName, const TVariant& pathDataOrFile) {
    const auto file = ZipDocumentFile(pathDataOrFile);
    const TVariant bytes =
        Wrappers::ScriptBytesArgument(pathDataOrFile, QStringLiteral("Zip.add( fileName, pathDataOrFile )"));
    if (!file && !bytes.IsArray() && !IsText(pathDataOrFile))
        throw Exception(QStringLiteral("Zip.add( fileName, pathDataOrFile ) is called with unsupported "
                                       "`pathDataOrFile` parameter type!"));
    if (!_ZipFile || (_ZipFile->Mode() != TZipMode::zmWrite && _ZipFile->Mode() != TZipMode::zmReadWrite))
        OpenArchive(TZipMode::zmReadWrite);
    if (file)
        _ZipFile->Add(file->Path(), fileName);
    else if (bytes.IsArray())
        _ZipFile->Add(Wrappers::BytesView(bytes), fileName);
    else
        _ZipFile->Add(pathDataOrFile.AsString(), fileName);
}

void TZipJS::extract(const QString& fileName, const TVariant& targetPathOrFile) {
    if (!_ZipFile) OpenArchive(TZipMode::zmRead);
    const auto file = ZipDocumentFile(targetPathOrFile);
    const bool text = IsText(targetPathOrFile);
    // A folder's own entry names no content: it extracts what lies below it.
    const int32_t index = fileName.endsWith(u'/') ? -1 : _ZipFile->IndexOf(fileName);
    if (index >= 0) {
        if (!file && !text) throw Exception(SUnsupportedTarget);
        if (file) CheckMayWrite(file.get());
        WriteBytes(file ? file->Path() : targetPathOrFile.AsString(), _ZipFile->Read(index));
        return;
    }
    const QStringList names = _ZipFile->FileNames();
    QStringList taken;
    for (const QString& name : names)
        if (fileName == QStringLiteral("*") || name.startsWith(fileName, Qt::CaseInsensitive)) taken << name;
    if (taken.isEmpty()) return;
    if (!file && !text) throw Exception(SUnsupportedTarget);
    if (file) {
        CheckMayWrite(file.get());
        // The names must stay under the document's folder too.
        TargetsUnder(*_ZipFile, file->Path(), taken);
        for (const QString& name : taken) {
            if (name.endsWith(u'/')) continue;
            const QString path = file->AddFile(name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            WriteBytes(path, _ZipFile->Read(name));
        }
        return;
    }
    const QStringList targets = TargetsUnder(*_ZipFile, targetPathOrFile.AsString(), taken);
    for (qsizetype i = 0; i < taken.size(); ++i) {
        if (taken[i].endsWith(u'/')) {
            QDir().mkpath(targets[i]);
            continue;
        }
        QDir().mkpath(QFileInfo(targets[i]).absolutePath());
        WriteBytes(targets[i], _ZipFile->Read(taken[i]));
    }
}

QStringList TZipJS::fileNames() {
    if (!_ZipFile) OpenArchive(TZipMode::zmRead);
    return _ZipFile->FileNames();
}

void TZipJS::_extract_all(const TVariant& zipPathOrFile, const TVariant& targetPathOrFile) {
    QString path;
    if (const auto archive = ZipDocumentFile(zipPathOrFile)) {
        archive->Retrieve();
        path = archive->Path();
    } else if (IsText(zipPathOrFile)) {
        path = zipPathOrFile.AsString();
    }
    const auto target = ZipDocumentFile(targetPathOrFile);
    const QString folder = target                     ? target->Path()
                           : IsText(targetPathOrFile) ? targetPathOrFile.AsString()
                                                      : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw Exception(QStringLiteral("Cannot Zip.extractAll, specified zip file does not exist."));
    TZipFile zip;
    zip.Open(TPathHelper::ToLongPath(path), TZipMode::zmRead);
    const QString root = TPathHelper::ToLongPath(folder);
    const QStringList names = zip.FileNames();
    if (names.isEmpty()) zip.Read(0);
    const QStringList taken = names.size() < 2 ? names.mid(0, 1) : names;
    TargetsUnder(zip, root, taken);
    for (const QString& name : taken)
        zip.Extract(name, root);
    if (names.size() < 2 || !target || !target->IsFolder()) return;
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // Only the target's own top level is a known folder.
    for (const QString& name : sorted)
        if (!name.contains(u'/')) target->AddFile(name);
}

void TZipJS::_zip_dir(const TVariant& sourcePathOrFileOrDir, const TVariant& zipPathOrFile) {
    QString base;
    QStringList files;
    if (const auto source = ZipDocumentFile(sourcePathOrFileOrDir)) {
        CollectFiles(source.get(), files);
        // A single file is stored under its own name.
        base = source->IsFolder() ? source->Path() : QFileInfo(source->Path()).path();
    } else if (IsText(sourcePathOrFileOrDir)) {
        base = sourcePathOrFileOrDir.AsString();
        QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
    }
    if (!base.endsWith(u'/')) base += u'/';
    const auto target = ZipDocumentFile(zipPathOrFile);
    const QString archive = target                  ? target->Path()
                            : IsText(zipPathOrFile) ? zipPathOrFile.AsString()
                                                    : QString();
    TZipFile zip;
    zip.Open(archive, TZipMode::zmWrite);
    for (const QString& file : files)
        zip.Add(file, file.mid(base.length()).replace(u'\\', u'/'));
    zip.Close();
}

QByteArray TZipJS::deflate(const TVariant& buffer, const QString& function) {
    return ZlibBuffer(buffer, true, function);
}

QByteArray TZipJS::inflate(const TVariant& buffer, const QString& function) {
    return ZlibBuffer(buffer, false, function);
}
