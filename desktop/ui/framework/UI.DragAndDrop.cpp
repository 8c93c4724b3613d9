// Files between the desktop client and other programs, and between the client's own document views.
#include "desktop/ui/framework/UI.DragAndDrop.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Files.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.SysUtils.h"

#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <chrono>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

constexpr uint32_t SScrollFlag = 0x80000000u;

QString WithoutTrailingSlashes(QString APath) {
    while (APath.endsWith(u'/'))
        APath.chop(1);
    return APath;
}

// The local files of a file list, in its order.
QStringList LocalFiles(const QMimeData* AData) {
    QStringList paths;
    if (!AData || !AData->hasUrls()) return paths;
    for (const QUrl& url : AData->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

// The document-file text without its terminating NUL; empty when the format is missing.
QString DocumentFilesText(const QMimeData* AData) {
    if (!AData || !AData->hasFormat(QLatin1String(CF_YRDOCUMENTFILE))) return QString();
    const QByteArray bytes = AData->data(QLatin1String(CF_YRDOCUMENTFILE));
    QString text(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    const qsizetype end = text.indexOf(QChar(u'\0'));
    if (end >= 0) text.truncate(end);
    return text;
}

bool InsideCacheRoot(const QString& APath) {
    const QString root = WithoutTrailingSlashes(QDir::cleanPath(Environment().fCacheRootDir));
    if (root.isEmpty() || !QDir::isAbsolutePath(APath)) return false;
    return QDir::cleanPath(APath).startsWith(root + u'/');
}

// A "PATH" outside the cache root is emptied: the client only ever opens its own copies.
void KeepPathsInsideCache(TDocumentFileObjects& AArray) {
    for (auto& item : AArray.GetArray()) {
        if (!item.IsObject()) continue;
        auto path = item.FindMember("PATH");
        if (path == item.MemberEnd() || !path->value.IsString()) continue;
        if (!InsideCacheRoot(QString::fromUtf8(path->value.GetString(), path->value.GetStringLength())))
            path->value.SetString("", 0);
    }
}

void AddText(rapidjson::Value& AObject, const char* AName, const QString& AText,
             TDocumentFileObjects::AllocatorType& AAllocator) {
    const QByteArray utf8 = AText.toUtf8();
    AObject.AddMember(rapidjson::StringRef(AName),
                      rapidjson::Value(utf8.constData(), utf8.size(), AAllocator), AAllocator);
}

QString DateText(TDateTime AValue) {
    return IsNoDate(AValue) ? QString() : DateToISO8601(AValue);
}

void AddDocumentFileObject(TDocumentFile* AFile, TDocumentFileObjects& AArray) {
    auto& allocator = AArray.GetAllocator();
    rapidjson::Value object(rapidjson::kObjectType);
    TDataClass* cls = AFile->DocumentDataClass();
    TDataRecord* document = AFile->Document();
    AddText(object, "ID", AFile->GetID(), allocator);
    AddText(object, "CLS", cls ? cls->GetName() : QString(), allocator);
    AddText(object, "DOC", document ? document->GetIDText() : QString(), allocator);
    AddText(object, "VER", AFile->GetVersionID(), allocator);
    AddText(object, "NAME", AFile->GetName(), allocator);
    object.AddMember("BUILD", AFile->VersionBuild(), allocator);
    AddText(object, "HASH", AFile->Hash(), allocator);
    object.AddMember("SIZE", int64_t(AFile->GetSize()), allocator);
    object.AddMember("FLAGS", int(AFile->GetFlags().toInt() & 0xFF), allocator);
    AddText(object, "LWT", DateText(AFile->LastWriteTime()), allocator);
    AddText(object, "SHASH", AFile->LastSignedHash(), allocator);
    AddText(object, "SDAT", DateText(AFile->SignTime()), allocator);
    AddText(object, "ARCHID", AFile->ArchiveID(), allocator);
    AddText(object, "PATH", AFile->Path(), allocator);
    AddText(object, "LINKC", AFile->LinkClassName(), allocator);
    AddText(object, "LINKD", AFile->LinkID(), allocator);
    AArray.PushBack(object, allocator);
    if (!AFile->GetIsFolder()) return;
    TDocumentFiles* contents = AFile->Files();
    for (int32_t i = 0; i < contents->Count(); ++i)
        AddDocumentFileObject(contents->Get(i), AArray);
}

// An entering or moving drag hears the effect; none refuses it.
void AnswerDrag(QDragMoveEvent* AEvent, TDropEffect AEffect) {
    if (AEffect == TDropEffect::deNone) return AEvent->ignore();
    AEvent->setDropAction(Qt::DropAction(GetDropEffect(AEffect)));
    AEvent->accept();
}

const QMimeData* ClipboardData() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

} // namespace

TDropEffect GetDropEffect(uint32_t AFlags) {
    if (AFlags & Qt::CopyAction) return TDropEffect::deCopy;
    if (AFlags & Qt::MoveAction) return TDropEffect::deMove;
    if (AFlags & Qt::LinkAction) return TDropEffect::deLink;
    if (AFlags & SScrollFlag) return TDropEffect::deScroll;
    return TDropEffect::deNone;
}

uint32_t GetDropEffect(TDropEffect AEffect) {
    switch (AEffect) {
    case TDropEffect::deCopy:
        return Qt::CopyAction;
    case TDropEffect::deMove:
        return Qt::MoveAction;
    case TDropEffect::deLink:
        return Qt::LinkAction;
    case TDropEffect::deScroll:
        return SScrollFlag;
    case TDropEffect::deNone:
        break;
    }
    return 0;
}

QStringList ExcludePathsInFolders(const QStringList& APaths) {
    QStringList rest = APaths;
    QStringList kept;
    while (!rest.isEmpty()) {
        const QString taken = rest.takeFirst();
        kept << taken;
        const QString folder = WithoutTrailingSlashes(taken) + u'/';
        rest.removeIf([&](const QString& APath) { return APath.startsWith(folder, Qt::CaseInsensitive); });
    }
    return kept;
}

QStringList CopyFilesFromClipboard() {
    return ExcludePathsInFolders(LocalFiles(ClipboardData()));
}

bool ClipboardHasDocumentFiles() {
    return !DocumentFilesText(ClipboardData()).isEmpty();
}

bool ClipboardHasDocumentFiles(const QString& ADocumentID) {
    const QString text = DocumentFilesText(ClipboardData());
    if (text.isEmpty()) return false;
    const QString quoted = u'"' + ADocumentID + u'"';
    return !text.contains(QStringLiteral("\"DOC\":") + quoted) &&
           !text.contains(QStringLiteral("\"DOC\": ") + quoted);
}

std::unique_ptr<TDocumentFileObjects> GetDocumentFilesFromClipboard() {
    const QMimeData* data = ClipboardData();
    return data ? GetDocumentFilesFromDataObject(data) : nullptr;
}

std::unique_ptr<TDocumentFileObjects> GetDocumentFilesFromDataObject(const QMimeData* AData) {
    const QByteArray utf8 = DocumentFilesText(AData).toUtf8();
    if (utf8.isEmpty()) return nullptr;
    auto array = std::make_unique<TDocumentFileObjects>();
    try {
        ParseJSONDocument(*array, utf8.constData(), size_t(utf8.size()));
    } catch (const EJSONParseException&) {
        return nullptr;
    }
    if (!array->IsArray()) return nullptr;
    KeepPathsInsideCache(*array);
    return array;
}

void AddDocumentFileObjects(const std::vector<TDocumentFile*>& AFiles, TDocumentFileObjects& AArray) {
    if (!AArray.IsArray()) AArray.SetArray();
    for (TDocumentFile* file : AFiles)
        AddDocumentFileObject(file, AArray);
}

// ---------------------------------------------------------------------------------------------
// TDropTarget

TDropTarget::TDropTarget(TYRClient* AClient, QWidget* AControl, TDragDropHandler ADrop,
                         TDragAcceptHandler AAccept, TDragHandler AEnter, TDragOverHandler AOver,
                         TDragLeaveHandler ALeave)
    : fClient(AClient), fControl(AControl), fOnDragDropHandler(std::move(ADrop)),
      fOnDragAcceptHandler(std::move(AAccept)), fOnDragEnterHandler(std::move(AEnter)),
      fOnDragOverHandler(std::move(AOver)), fOnDragLeaveHandler(std::move(ALeave)) {
    RegisterControl();
}

TDropTarget::~TDropTarget() {
    UnregisterControl();
    // The polls end at their next look; the handlers they queued go with this object unrun, and
    // each data object's operation ends unsuccessfully.
    for (TPendingDrop& drop : fPending) {
        drop.Poll.request_stop();
        if (drop.Poll.joinable()) drop.Poll.join();
        if (drop.Data) drop.Data->EndOperation(false, TDropEffect::deNone);
    }
}

void TDropTarget::SetAllowDrop(bool AValue) {
    UnregisterControl();
    fAllowDrop = AValue;
    RegisterControl();
}

void TDropTarget::RegisterControl() {
    if (!fAllowDrop || !fControl || fRegistered) return;
    fControl->setAcceptDrops(true);
    fControl->installEventFilter(this);
    fRegistered = true;
}

void TDropTarget::UnregisterControl() {
    if (!fRegistered) return;
    fRegistered = false;
    fDataObject = nullptr;
    if (!fControl) return;
    fControl->removeEventFilter(this);
    fControl->setAcceptDrops(false);
}

QStringList TDropTarget::GetFileNames() const {
    return LocalFiles(fDataObject);
}

bool TDropTarget::GetFileContent(int, TStream*) const {
    return false;
}

TDocumentFileObjects* TDropTarget::GetFiles() {
    fFileObjects = GetDocumentFilesFromDataObject(fDataObject);
    return fFileObjects.get();
}

TFilesDragAndDropDataObject* TDropTarget::GetAsyncOperation() const {
    return fAsyncOperation.data();
}

bool TDropTarget::HandOn(TFilesDragAndDropDataObject* AData, Qt::KeyboardModifiers AShift, QPoint AAt) {
    if (!AData || !AData->GetAsyncMode()) return false;
    AData->StartOperation();
    TPendingDrop& drop = fPending.emplace_back();
    drop.Data = AData;
    // The drag and its data go when the drag's loop ends: the handler reads a copy, made now.
    drop.Copy = std::make_unique<QMimeData>();
    for (const QString& format : AData->formats())
        drop.Copy->setData(format, AData->data(format));
    drop.Handler = fOnDragDropHandler;
    drop.Shift = AShift;
    drop.At = AAt;
    TPendingDrop* pending = &drop;
    drop.Poll = std::jthread([this, pending](const std::stop_token& AStop) {
        while (!AStop.stop_requested() && TFilesDragAndDropDataObject::InOperation())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (AStop.stop_requested()) return;
        // Queued to this object: a target that is gone by then drops the call with its events.
        QMetaObject::invokeMethod(this, [this, pending] { RunPending(pending); }, Qt::QueuedConnection);
    });
    return true;
}

void TDropTarget::RunPending(TPendingDrop* ADrop) {
    const auto at = std::find_if(fPending.begin(), fPending.end(), [&](const TPendingDrop& AItem) { return &AItem == ADrop; });
    if (at == fPending.end()) return;
    // The poll has queued this call and ends right after.
    if (at->Poll.joinable()) at->Poll.join();
    const QPointer<TFilesDragAndDropDataObject> data = at->Data;
    const std::unique_ptr<QMimeData> copy = std::move(at->Copy);
    const TDragDropHandler handler = at->Handler;
    TDropEffect effect = at->Effect;
    const Qt::KeyboardModifiers shift = at->Shift;
    const QPoint point = at->At;
    fPending.erase(at);
    // A drag that entered meanwhile keeps its own data object after the handler.
    const QMimeData* entered = std::exchange(fDataObject, copy.get());
    fAsyncOperation = data;
    bool ok = true;
    try {
        if (handler) handler(this, effect, shift, point.x(), point.y());
    } catch (...) {
        // The drop is over for the source as well: it ended as a refused one.
        ok = false;
    }
    fDataObject = entered;
    fAsyncOperation = nullptr;
    if (data) data->EndOperation(ok, ok ? TDropEffect::deCopy : TDropEffect::deNone);
}

template <class F> bool TDropTarget::Guarded(F&& AStep) {
    try {
        AStep();
        return true;
    } catch (...) {
        // The drag is refused at this step, as a failing drop target is; the event loop goes on.
        fDataObject = nullptr;
        return false;
    }
}

bool TDropTarget::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched != fControl) return false;
    switch (AEvent->type()) {
    case QEvent::DragEnter: {
        auto* event = static_cast<QDragEnterEvent*>(AEvent);
        TDropEffect effect = TDropEffect::deNone;
        const bool ok = Guarded([&] {
            fDataObject = event->mimeData();
            bool accept = true;
            if (fOnDragAcceptHandler) fOnDragAcceptHandler(this, accept);
            if (!accept) {
                fDataObject = nullptr;
                return;
            }
            effect = TDropEffect::deCopy;
            if (fOnDragEnterHandler) fOnDragEnterHandler(this, effect);
        });
        AnswerDrag(event, ok ? effect : TDropEffect::deNone);
        return true;
    }
    case QEvent::DragMove: {
        auto* event = static_cast<QDragMoveEvent*>(AEvent);
        TDropEffect effect = TDropEffect::deNone;
        const bool ok = Guarded([&] {
            if (!fDataObject) return;
            effect = TDropEffect::deCopy;
            const QPoint at = event->position().toPoint();
            if (fOnDragOverHandler) fOnDragOverHandler(this, effect, at.x(), at.y());
        });
        AnswerDrag(event, ok ? effect : TDropEffect::deNone);
        return true;
    }
    case QEvent::DragLeave:
        Guarded([&] {
            if (fOnDragLeaveHandler) fOnDragLeaveHandler(this);
        });
        fDataObject = nullptr;
        return true;
    case QEvent::Drop: {
        auto* event = static_cast<QDropEvent*>(AEvent);
        if (!fDataObject) {
            event->ignore();
            return true;
        }
        const bool ok = Guarded([&] {
            const QPoint at = event->position().toPoint();
            auto* own = qobject_cast<TFilesDragAndDropDataObject*>(const_cast<QMimeData*>(fDataObject));
            if (HandOn(own, event->modifiers(), at)) return;
            TDropEffect effect = TDropEffect::deCopy;
            if (fOnDragDropHandler) fOnDragDropHandler(this, effect, event->modifiers(), at.x(), at.y());
        });
        fDataObject = nullptr;
        if (ok) {
            // The source always hears copy: whatever the handler did, the source keeps its files.
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// TFilesDragAndDropDataObject

TFilesDragAndDropDataObject::TFilesDragAndDropDataObject(
    QWidget* AControl, TFilesDragAndDropDataObjectFilesCallback AFilesCallback,
    TFilesDragAndDropDataObjectFileContentsCallback AFileContentsCallback)
    : fControl(AControl), fHasFiles(true), fFilesCallback(std::move(AFilesCallback)),
      fFileContentsCallback(std::move(AFileContentsCallback)) {}

TFilesDragAndDropDataObject::TFilesDragAndDropDataObject(
    QWidget* AControl, TFilesDragAndDropDataObjectFilePathsCallback APathsCallback,
    TFilesDragAndDropDataObjectFileContentsCallback AFileContentsCallback)
    : fControl(AControl), fHasFiles(false), fFilePathsCallback(std::move(APathsCallback)),
      fFileContentsCallback(std::move(AFileContentsCallback)) {}

TFilesDragAndDropDataObject::~TFilesDragAndDropDataObject() = default;

void TFilesDragAndDropDataObject::EnsurePaths() {
    if (fPathsMade) return;
    fPathsMade = true;
    if (fFilePathsCallback) {
        const auto callback = std::exchange(fFilePathsCallback, {});
        fFilePaths = ExcludePathsInFolders(callback());
        return;
    }
    fFileObjects = std::make_unique<TDocumentFileObjects>();
    fFileObjects->SetArray();
    if (fFilesCallback) {
        const auto callback = std::exchange(fFilesCallback, {});
        callback(*fFileObjects);
    }
    QStringList paths;
    for (const auto& item : fFileObjects->GetArray()) {
        if (!item.IsObject()) continue;
        const auto path = item.FindMember("PATH");
        if (path != item.MemberEnd() && path->value.IsString())
            paths << QString::fromUtf8(path->value.GetString(), path->value.GetStringLength());
    }
    fFilePaths = ExcludePathsInFolders(paths);
}

void TFilesDragAndDropDataObject::EnsureContents() {
    if (!fFileContentsCallback) return;
    auto callback = std::exchange(fFileContentsCallback, {});
    {
        TScopeGuard undo([&] {
            // The next request tries again: no URL leaves before its file is there.
            fFileContentsCallback = std::move(callback);
        });
        callback();
        undo.Dismiss();
    }
}

const QStringList& TFilesDragAndDropDataObject::FilePaths() {
    EnsurePaths();
    return fFilePaths;
}

void TFilesDragAndDropDataObject::DetachEvents() {
    EnsurePaths();
    fFilesCallback = {};
    fFilePathsCallback = {};
    fFileContentsCallback = {};
    fControl = nullptr;
}

void TFilesDragAndDropDataObject::StartOperation() {
    fOperationStarted = true;
    try {
        EnsureContents();
    } catch (...) {
        // The handler's request for the data tries again and gets none when it fails again.
    }
}

void TFilesDragAndDropDataObject::EndOperation(bool ASucceeded, TDropEffect) {
    if (!fOperationStarted) return;
    fOperationStarted = false;
    emit OperationEnded(ASucceeded);
}

QStringList TFilesDragAndDropDataObject::formats() const {
    QStringList list{QLatin1String(CF_FILELIST)};
    if (fHasFiles) list << QLatin1String(CF_YRDOCUMENTFILE);
    return list;
}

bool TFilesDragAndDropDataObject::hasFormat(const QString& AMimeType) const {
    return formats().contains(AMimeType);
}

QByteArray TFilesDragAndDropDataObject::FileListData() {
    QByteArray list;
    for (const QString& path : FilePaths())
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    return list;
}

QByteArray TFilesDragAndDropDataObject::DocumentFilesData() {
    EnsurePaths();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    fFileObjects->Accept(writer);
    const QString text = QString::fromUtf8(buffer.GetString(), qsizetype(buffer.GetSize()));
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()),
                     (text.size() + 1) * qsizetype(sizeof(char16_t)));
    return bytes;
}

QVariant TFilesDragAndDropDataObject::retrieveData(const QString& AMimeType, QMetaType) const {
    // Filled on request: a drag asks only when a target wants the data.
    auto* self = const_cast<TFilesDragAndDropDataObject*>(this);
    const bool files = fHasFiles && AMimeType == QLatin1String(CF_YRDOCUMENTFILE);
    if (!files && AMimeType != QLatin1String(CF_FILELIST)) return QVariant();
    try {
        self->EnsureContents();
        return files ? self->DocumentFilesData() : self->FileListData();
    } catch (...) {
        // The files could not be made available (a failed download, say): the target gets no
        // data and the drop ends with nothing, as a refused request for data ends it.
        return QVariant();
    }
}

// ---------------------------------------------------------------------------------------------
// TFilesDragAndDropSource

TDropEffect TFilesDragAndDropSource::Execute(QWidget* AControl, TFilesDragAndDropDataObject* AData) {
    auto* drag = new QDrag(AControl);
    drag->setMimeData(AData);
    const Qt::DropAction action =
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    // The drag goes with the data object once its loop has ended; a target that handed the drop on
    // holds a copy of the data.
    drag->deleteLater();
    return GetDropEffect(uint32_t(action));
}

#include "moc_UI.DragAndDrop.cpp"
