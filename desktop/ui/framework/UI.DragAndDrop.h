// Files between the desktop client and other programs, and between the client's own document
// views: a drop target any widget registers, a data object that offers document files as a file
// list (text/uri-list) and in the client's own format "quorvane.file", the drag that carries it,
// and the clipboard helpers that read both back.
//
// "quorvane.file" holds a NUL-terminated UTF-16 text: the compact JSON of an array with one object
// per document file, a folder followed by its contents depth first. A "PATH" read from a drop or
// the clipboard is kept only when it lies inside the client's cache root; any other becomes empty,
// so a foreign program cannot point the client at a file of its choosing. Only local file URLs of
// a file list count; others are ignored.
//
// GUI thread only, but for the poll of an asynchronous drop: a background thread waits there until
// the data object's operation is over and hands the drop handler back to the GUI thread.
#pragma once

#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <rapidjson/document.h>

#include <functional>
#include <list>
#include <memory>
#include <thread>
#include <vector>

class TDocumentFile;
class TYRClient;
class TStream;

inline constexpr const char* CF_YRDOCUMENTFILE = "quorvane.file";
inline constexpr const char* CF_FILELIST = "text/uri-list";

enum class TDropEffect { deNone, deCopy, deMove, deLink, deScroll };

// The effect flags (Qt's drop actions share the bit values: copy 1, move 2, link 4; scroll is the
// sign bit): copy wins over move, move over link, link over scroll.
TDropEffect GetDropEffect(uint32_t AFlags);
uint32_t GetDropEffect(TDropEffect AEffect);

// The document-file array: a JSON array of objects, owned by whoever receives it.
using TDocumentFileObjects = rapidjson::Document;

// The paths without those lying inside an earlier kept path ("/" separated, letter case ignored).
QStringList ExcludePathsInFolders(const QStringList& APaths);
// The local files of the clipboard's file list, thinned as above.
QStringList CopyFilesFromClipboard();
// The clipboard offers a non-empty document-file text.
bool ClipboardHasDocumentFiles();
// ... one in which no file belongs to that document.
bool ClipboardHasDocumentFiles(const QString& ADocumentID);
// The array of the clipboard or the data; none when the format is missing or the text is no
// JSON array.
std::unique_ptr<TDocumentFileObjects> GetDocumentFilesFromClipboard();
std::unique_ptr<TDocumentFileObjects> GetDocumentFilesFromDataObject(const QMimeData* AData);
// Appends one object per file, each folder followed by its contents depth first: what a document
// view's files callback gives.
void AddDocumentFileObjects(const std::vector<TDocumentFile*>& AFiles, TDocumentFileObjects& AArray);

class TDropTarget;
class TFilesDragAndDropDataObject;

using TDragAcceptHandler = std::function<void(TDropTarget* ASender, bool& AAccept)>;
using TDragHandler = std::function<void(TDropTarget* ASender, TDropEffect& AEffect)>;
using TDragOverHandler = std::function<void(TDropTarget* ASender, TDropEffect& AEffect, int X, int Y)>;
using TDragLeaveHandler = std::function<void(TDropTarget* ASender)>;
using TDragDropHandler = std::function<void(TDropTarget* ASender, TDropEffect& AEffect,
                                            Qt::KeyboardModifiers AShift, int X, int Y)>;

// Watches the control's drag events. A drag the accept handler refuses never reaches the others;
// an accepted one is a copy unless the enter or over handler says otherwise; the source is told
// copy whatever the drop handler chose. A drop from elsewhere reaches the drop handler at once. A
// drop of the client's own data object, which offers an asynchronous operation, is handed on: the
// drop event returns at once (the drag's loop ends), a background thread waits while the object
// reports its operation in progress, and then the drop handler runs on the GUI thread, with the
// drop's effect, keys and point, and the object's operation is ended. A handler that raises ends
// that step of the drag as refused; nothing escapes into the event loop.
class TDropTarget : public QObject {
    Q_OBJECT
public:
    TDropTarget(TYRClient* AClient, QWidget* AControl, TDragDropHandler ADrop,
                TDragAcceptHandler AAccept = {}, TDragHandler AEnter = {}, TDragOverHandler AOver = {},
                TDragLeaveHandler ALeave = {});
    ~TDropTarget() override;

    bool AllowDrop() const { return fAllowDrop; }
    void SetAllowDrop(bool AValue);
    void RegisterControl();
    void UnregisterControl();

    TYRClient* Client() const { return fClient; }
    QWidget* Control() const { return fControl; }

    // During a drop handler: the local files of the drag's file list.
    QStringList GetFileNames() const;
    // Virtual files are not offered on this desktop: no descriptors, no contents.
    int GetFileDescrCount() const { return 0; }
    QStringList GetFileDescrNames() const { return {}; }
    bool GetFileContent(int AIndex, TStream* AStream) const;
    // The drag's document files, owned by the target until the next call; none without them.
    TDocumentFileObjects* GetFiles();
    // While a handed-on drop is handled: its data object, when it is still there; none otherwise.
    TFilesDragAndDropDataObject* GetAsyncOperation() const;
    // Drops handed on whose handler has not run yet.
    int PendingDrops() const { return int(fPending.size()); }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // A drop handed on: what the handler hears and reads, and the thread that waits for the
    // operation.
    struct TPendingDrop {
        QPointer<TFilesDragAndDropDataObject> Data;
        std::unique_ptr<QMimeData> Copy;
        TDragDropHandler Handler;
        TDropEffect Effect = TDropEffect::deCopy;
        Qt::KeyboardModifiers Shift;
        QPoint At;
        std::jthread Poll;
    };

    template <class F> bool Guarded(F&& AStep);
    bool HandOn(TFilesDragAndDropDataObject* AData, Qt::KeyboardModifiers AShift, QPoint AAt);
    void RunPending(TPendingDrop* ADrop);

    TYRClient* fClient;
    QPointer<QWidget> fControl;
    const QMimeData* fDataObject = nullptr;
    bool fAllowDrop = true;
    bool fRegistered = false;
    TDragDropHandler fOnDragDropHandler;
    TDragAcceptHandler fOnDragAcceptHandler;
    TDragHandler fOnDragEnterHandler;
    TDragOverHandler fOnDragOverHandler;
    TDragLeaveHandler fOnDragLeaveHandler;
    std::unique_ptr<TDocumentFileObjects> fFileObjects;
    std::list<TPendingDrop> fPending;
    QPointer<TFilesDragAndDropDataObject> fAsyncOperation;
};

using TFilesDragAndDropDataObjectFilesCallback = std::function<void(TDocumentFileObjects& AArray)>;
using TFilesDragAndDropDataObjectFilePathsCallback = std::function<QStringList()>;
using TFilesDragAndDropDataObjectFileContentsCallback = std::function<void()>;

// The data of a drag or copy, filled on request: the paths (or the files) callback runs once when
// the data are first needed, the contents callback once on the first request for the data (or when
// a target starts the asynchronous operation), so the local copies exist before their URLs leave.
// The drag or the clipboard owns it.
class TFilesDragAndDropDataObject : public QMimeData {
    Q_OBJECT
public:
    TFilesDragAndDropDataObject(QWidget* AControl, TFilesDragAndDropDataObjectFilesCallback AFilesCallback,
                                TFilesDragAndDropDataObjectFileContentsCallback AFileContentsCallback = {});
    TFilesDragAndDropDataObject(QWidget* AControl,
                                TFilesDragAndDropDataObjectFilePathsCallback APathsCallback,
                                TFilesDragAndDropDataObjectFileContentsCallback AFileContentsCallback = {});
    ~TFilesDragAndDropDataObject() override;

    // The owner is going away: the pending paths are made now, then every callback is dropped.
    void DetachEvents();
    const QStringList& FilePaths();
    QWidget* Control() const { return fControl; }

    bool hasFormat(const QString& AMimeType) const override;
    QStringList formats() const override;

    // The asynchronous operation a target may run the drop in: the mode is on from the start.
    void SetAsyncMode(bool AValue) { fAsyncMode = AValue; }
    bool GetAsyncMode() const { return fAsyncMode; }
    // Makes the contents (once) before the target's handler reads them; a failure to make them is
    // left to the handler's own request for the data.
    void StartOperation();
    // The contents are made by StartOperation itself: no operation stays in progress. Safe from
    // any thread.
    static bool InOperation() { return false; }
    // The target is done with the drop: a drag kept for it may go.
    void EndOperation(bool ASucceeded, TDropEffect AEffect);

signals:
    void OperationEnded(bool ASucceeded);

protected:
    QVariant retrieveData(const QString& AMimeType, QMetaType AType) const override;

private:
    void EnsurePaths();
    void EnsureContents();
    QByteArray FileListData();
    QByteArray DocumentFilesData();

    QPointer<QWidget> fControl;
    QStringList fFilePaths;
    bool fPathsMade = false;
    bool fAsyncMode = true;
    bool fOperationStarted = false;
    bool fHasFiles;
    std::unique_ptr<TDocumentFileObjects> fFileObjects;
    TFilesDragAndDropDataObjectFilesCallback fFilesCallback;
    TFilesDragAndDropDataObjectFilePathsCallback fFilePathsCallback;
    TFilesDragAndDropDataObjectFileContentsCallback fFileContentsCallback;
};

// The drag itself: Escape cancels, releasing the left button drops, the cursors are the default
// ones. Runs until the drag ends and answers the effect the target chose.
class TFilesDragAndDropSource {
public:
    // The drag takes the data object.
    static TDropEffect Execute(QWidget* AControl, TFilesDragAndDropDataObject* AData);
};
