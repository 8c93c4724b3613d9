// The files view: the file tree of one document record, or in version mode its versions, each
// with its files, in a tree over a model of its own that reads the file and version lists in
// place and fills a node's children when it first expands. It binds a record (or follows a view
// that hands records on), follows the document's file and record events, colours changed files,
// keeps its name sort order per app in the settings, and tells its select handlers and its file
// targets which document and file are focused, 300 ms after the last move. The view host makes
// one for a "FilesView" script view. GUI thread only.
#pragma once

#include "desktop/ui/documents/UI.DocumentChange.h"
#include "desktop/ui/framework/UI.Interfaces.h"
#include "desktop/ui/framework/UI.Utils.h"
#include "desktop/ui/framework/UI.VisualControl.h"

#include "Client/model/Client.Commands.h"
#include "Client/model/Client.Converter.h"
#include "Client/model/Client.DataRecord.EventDispatcher.h"

#include "Common/Common.Variant.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QFileDevice>
#include <QPointer>
#include <QTimer>

#include <rapidjson/fwd.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QMimeData;
class TDropTarget;
class TFilesDragAndDropDataObject;
enum class TDropEffect;
class QTreeView;
class TDataRecord;
class TDataRecordVersion;
class TDocumentFile;
class TDocumentFiles;
class TIconsImageList;
class TYRClient;

// What a node shows; neither is owned.
struct TFilesNodeData {
    TDataRecord* Document = nullptr;
    TDocumentFile* File = nullptr;
};

// The tree's columns, by display position.
enum TFilesColumn : int {
    Tree_Name,
    Tree_DocVersion,
    Tree_Comment,
    Tree_FileState,
    Tree_IsChanged,
    Tree_Version,
    Tree_UID,
    Tree_LatestVersion,
    Tree_ReadOnly,
    FilesColumnCount
};

// One node of the tree: its node data, its cells, and its children once filled.
struct TFilesNode {
    TFilesNode* Parent = nullptr;
    std::unique_ptr<TFilesNodeData> Data;
    TVariant Cells[FilesColumnCount];
    int StateImage = -1;
    int Overlay = -1;
    bool HasChildren = false;
    std::vector<std::unique_ptr<TFilesNode>> Children;
    int Row() const;
};

class TFilesView;

class TFilesModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TFilesModel(TFilesView* AView);

    QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = {}) const override;
    QModelIndex parent(const QModelIndex& AChild) const override;
    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    bool hasChildren(const QModelIndex& AParent = {}) const override;
    bool canFetchMore(const QModelIndex& AParent) const override;
    void fetchMore(const QModelIndex& AParent) override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
    // A drag out of the tree carries the view's data object of the selected files; its source
    // only copies, so nothing is removed when it ends.
    QMimeData* mimeData(const QModelIndexList& AIndexes) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::IgnoreAction; }
    // The name cell's editor writes its text into the cell; the view commits it when the editor
    // closes.
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;
    void sort(int AColumn, Qt::SortOrder AOrder) override;

    TFilesNode* Root() const { return fRoot.get(); }
    TFilesNode* NodeOf(const QModelIndex& AIndex) const;
    QModelIndex IndexOf(TFilesNode* ANode, int AColumn = 0) const;
    // A new last child of the node.
    TFilesNode* Append(TFilesNode* AParent);
    void Delete(TFilesNode* ANode);
    void DeleteChildren(TFilesNode* ANode);
    void Changed(TFilesNode* ANode);
    // Every node, the root's data included.
    void Reset();
    void SetCaption(const QString& ACaption);
    // The name column's order: 0 none, 1 ascending, 2 descending.
    int NameSort() const { return fNameSort; }
    void SetNameSort(int AOrder);
    // Higher versions first, then names (locale upper case), reversed when descending.
    bool Less(const TFilesNode* A, const TFilesNode* B) const;

private:
    void SortChildren(TFilesNode* ANode);
    TFilesView* fView;
    std::unique_ptr<TFilesNode> fRoot;
    QString fCaption;
    int fNameSort = 1;
};

class TFilesView : public TVisualControl,
                   public virtual IOnFilesClear,
                   public virtual IOnFilesDelete,
                   public virtual IOnFilesChange,
                   public virtual IOnFilesAdd,
                   public virtual IOnFilesOpen,
                   public virtual IOnRecordDestroy,
                   public virtual IOnRecordAfterSave,
                   public virtual IOnRecordAfterDelete,
                   public virtual IOnRecordAfterCancel,
                   public virtual IFileSource,
                   public virtual IRecordTarget {
    Q_OBJECT
public:
    using TFilesViewOnSelect = std::function<void(TFilesView* ASender, TDataRecord* ADocument, TDocumentFile* AFile)>;
    using TFilesViewOnDelete = TFilesViewOnSelect;
    using TFilesViewOnActivate =
        std::function<void(TFilesView* ASender, TDataRecord* ADocument, TDocumentFile* AFile, bool& AHandeled)>;
    using TFilesViewOnContextMenu = std::function<void(TFilesView* ASender, QMenu* AMenu)>;
    using TNotifyEvent = std::function<void(QObject* ASender)>;

    explicit TFilesView(QWidget* AParent = nullptr);
    // What the view host's class table makes for the script view: the control in the parent, with
    // the session's client and the app the script view belongs to.
    static TFilesView* NewNative(QWidget* AParent, TYRClient* AClient, const QString& AOwnerApp) {
        auto* control = new TFilesView(AParent);
        control->SetClient(AClient);
        control->SetOwnerApp(AOwnerApp);
        return control;
    }
    ~TFilesView() override;

    // The drop target comes with the client: it reads a drop's files through it.
    void SetClient(TYRClient* AClient);
    TYRClient* Client() const { return fClient; }
    // The app of the script view the host keeps with the control: the settings' prefix.
    void SetOwnerApp(const QString& AApp) { fOwnerApp = AApp; }
    TIconsImageList* Icons() const { return fIcons; }
    void SetIcons(TIconsImageList* AIcons);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool AValue) { fReadOnly = AValue; }
    bool ShowHeader() const;
    void SetShowHeader(bool AValue);
    bool ShowVersions() const { return fShowVersions; }
    void SetShowVersions(bool AValue);
    bool ShowExtension() const { return fShowExtension; }
    void SetShowExtension(bool AValue) { fShowExtension = AValue; }
    bool ShowComment() const { return fShowComment; }
    void SetShowComment(bool AValue);
    bool EnableSelectionDelay() const { return fEnableSelectionDelay; }
    void SetEnableSelectionDelay(bool AValue) { fEnableSelectionDelay = AValue; }
    bool AccessDenied() const { return fAccessDenied; }

    TDataRecord* Document() const { return fDocument; }
    const TVariant& Source() const { return fSource; }
    // A script view whose control is a record source is followed; anything else is bound itself.
    void SetSource(const TVariant& AValue);
    // IRecordTarget: empty binds nothing, a record binds it, anything else raises
    // "FilesView.Source accepts only Record or RecordsView objects!".
    void SetRecord(const TVariant& AValue) override;
    void SetRecord(TDataRecord* ARecord);
    void Disconnect() override;
    void RegisterTarget(IFileTarget* ATarget) override;
    void UnregisterTarget(IFileTarget* ATarget) override;
    void BeginUpdate();
    void EndUpdate();

    // ----- building the tree -----
    void LoadDocument();
    void LoadFiles(TFilesNode* ANode, TDocumentFiles* AFiles);
    bool FillFileNodeData(TFilesNode* ANode, TDocumentFile* AFile, bool AReadOnly);
    void FillVersionNodeData(TFilesNode* ANode, TDataRecord* ADocument, TDataRecordVersion* AVersion);
    void FillExpandedNode(TFilesNode* ANode);
    void ValidateNodeAperiance();

    // ----- node queries -----
    TDataRecord* GetDocument(TFilesNode* ANode) const;
    TDocumentFile* GetDocumentFile(TFilesNode* ANode) const;
    bool IsLatestVersion(TFilesNode* ANode) const;
    static bool IsLatestVersion(TDocumentFile* AFile);
    bool IsReadOnly(TFilesNode* ANode) const;
    QString GetNodeUID(TFilesNode* ANode) const;
    TFilesNode* GetNode(TDataRecord* ARecord, TFilesNode* AStart = nullptr) const;
    TFilesNode* GetNode(TDocumentFile* AFile, TFilesNode* AStart = nullptr) const;
    TFilesNode* FindNode(TFilesNode* AStart, const QString& AUID) const;
    TFilesNode* FindNodeByPath(TFilesNode* AStart, const QString& APath);
    int GetFileIconIndex(TDocumentFile* AFile) const;
    int GetFileIconOverlayIndex(TDocumentFile* AFile) const;
    bool IsExpanded(TFilesNode* ANode) const;

    // ----- focus and selection -----
    TFilesNode* FocusedNode() const;
    TDataRecord* GetFocusedDocument() const;
    TDataRecord* GetFocusedDocumentSafe() const;
    TDocumentFile* GetFocusedFile() const;
    TFilesNode* GetFocusedFileNode() const;
    TDocumentFiles* GetFocusedFiles() const;
    TFilesNode* GetFocusedFilesNode() const;
    TDataRecordVersion* GetFocusedVersion() const;
    std::vector<TDocumentFile*> GetSelectedDocumentFileList(bool AOnlyFromLastVersion, bool ARecursiveEvaluation,
                                                           bool AIncludeFolders, bool ASortByName) const;
    void Focus(const QString& ADefinitionItemID, bool AFromRoot, bool ASilent);
    void Focus(const QString& APath);
    void FocusNode(TFilesNode* ANode);

    // ----- clearing, reloading and select events -----
    void Clear();
    void InternalClear();
    void Reload(bool ARefreshFIles);
    void ResetLayout();
    void ClearSelection();
    void DoLayoutChange();
    void DoOnBeforeSelectEvent();
    void DoOnSelect(bool AWithDelay, bool AForce);
    void OnTimerDelayTimer();

    // ----- settings -----
    QString GetSettingPreffix() const;
    TVariant GetSettingValue(const QString& AName, const TVariant& ADefault) const;
    void SetSettingValue(const QString& AName, const TVariant& AValue) const;

    // The background message: the not-a-document text, "Access denied!", or nothing.
    QString BackgroundText() const;

    // ----- the context menu (UI.FilesView.Commands.cpp) -----
    // Builds the menu for its next opening: the templates, the script's items, the file's
    // commands, which items show and which are enabled; false when no menu is to open.
    bool OnContextMenuPopup();
    void ContextMenuUpdateUI();
    void OnContextMenuOpertion(QAction* AItem);
    void OnContextMenuNewClick(QAction* AItem);
    bool BuiltinContextMenu() const { return fBuiltinContextMenu; }
    void SetBuiltinContextMenu(bool AValue) { fBuiltinContextMenu = AValue; }
    bool BuiltinContextMenuWithJustCommands() const { return fBuiltinContextMenuWithJustCommands; }
    void SetBuiltinContextMenuWithJustCommands(bool AValue) { fBuiltinContextMenuWithJustCommands = AValue; }
    const std::vector<QAction*>& CustomContextMenuItems() const { return fCustomContextMenuItems; }

    // ----- the commands (UI.FilesView.Commands.cpp) -----
    void NewFolder();
    void DeleteFile();
    void Rename();
    // The rename gate: whether a cell editor may open on the focused node's column.
    bool OnTree_Editing(int AColumn) const;
    void OnTree_Edited(int AColumn);
    void EditFile();
    void MarkAsChanged();
    void DoActivate();
    void CheckOut();
    void CheckIn();
    void UndoCheckOut();
    void OpenFile();
    void ExploreTo();
    void SaveAsFile(bool AWithConversion, const QString& AFormat);
    // The keyboard commands; true when the key was consumed.
    bool OnTree_KeyDown(int AKey, Qt::KeyboardModifiers AShift);
    bool RunMenuKey(QAction* AItem);
    // The paste operations' question for a name that exists: 0 Replace, 1 Rename, 2 Skip.
    static int _AskRenameReplace(const QString& AFileName);
    // A save-as name with the characters of the set turned into "_" and blanks trimmed; set A
    // keeps "/" as the folder separator of a proposed name, set B turns it into "_" as well.
    static QString CleanFileName(const QString& AName, bool ASetB);

    // ----- signing, converting, printing, properties and versions (UI.FilesView.Sign.cpp) -----
    // A converted file (a temporary the callee may move) of a conversion batch's source.
    using TOnConvert = std::function<void(TDocumentFile* AFile, const QString& AFormat, const QString& APath)>;
    // The last file of a conversion batch has answered.
    using TOnAfterConvert = std::function<void()>;
    // Signs the selected files with a certificate of the user; the batch ends in AfterSign.
    void Sign();
    void AfterSign(bool AWasCheckedout, bool AWasEditing);
    // Converts the selected files that can be converted and adds or replaces the results.
    void ConvertTo(const QString& AFormat);
    // The conversion batch; a file whose hand-over raises answers with its error line.
    void InternalConvertTo(const std::vector<TDocumentFile*>& AFilesToConvert, const QString& AFormat,
                           const TOnConvert& AOnConvert, const TOnAfterConvert& AOnAfterConvert);
    void AfterConvert(bool ACheckIn, bool ASave);
    // The formats at least one converter makes of at least one of the files, each format once.
    std::vector<TConverter::TFormat> GetAvailableConvertersOutFormats(const std::vector<TDocumentFile*>& AFiles) const;
    // One entry per available format, else the one "Dummy" entry.
    void InitContextMenuWithConvertion(QAction* AItem);
    // The selected files to the printer the user picks, through lp; the default printer stays.
    void PrintFile();
    // A dialog with the focused file's properties.
    void ShowProperties();
    // Reverts the focused file, else the document, to the focused version, after asking.
    void RevertToVersion();
    int32_t SignedCount() const { return fSignedCount; }
    int32_t SigningCount() const { return fSigningCount; }
    const QString& SigningErrors() const { return fSigningErrors; }
    int32_t ConvertedCount() const { return fConvertedCount; }
    int32_t ConvertingCount() const { return fConvertingCount; }
    const QString& ConvertingErrors() const { return fConvertingErrors; }

    // ----- the clipboard (UI.FilesView.Commands.cpp) -----
    void CutInternal();
    void CopyInternal();
    void Cut();
    void Copy();
    // Pastes the view's own cut or copy, else the clipboard's document files, else its local files.
    void Paste();
    void PasteClipBoardItems();
    void PasteDocumentFilesFromClipboard(bool AAsLink);
    // Local files into the focused folder, after the drop handler, when set, left them.
    void PasteFiles(const QStringList& AFilePaths);
    void InternalPasteFiles(const QStringList& AFilePaths);
    bool HasClipBoard() const { return fClipBoard; }
    // Whether a drop onto the node is taken: a live document not held by another user, into a
    // folder that is not read-only; false rather than raising.
    bool AcceptDragDrop(TFilesNode* ANode) const;

    QMenu* ContextMenu = nullptr;
    QAction *ContextMenu_Open = nullptr, *ContextMenu_Edit = nullptr, *ContextMenu_ExploreTo = nullptr,
            *ContextMenu_Sign = nullptr, *ContextMenu_CheckOut = nullptr, *ContextMenu_CheckIn = nullptr,
            *ContextMenu_UndoCheckOut = nullptr, *ContextMenu_NewFolder = nullptr, *ContextMenu_SaveAs = nullptr,
            *ContextMenu_SaveAsWithConvert = nullptr, *ContextMenu_Convert = nullptr, *ContextMenu_Refresh = nullptr,
            *ContextMenu_Cut = nullptr, *ContextMenu_Copy = nullptr, *ContextMenu_Paste = nullptr,
            *ContextMenu_PasteAsLink = nullptr, *ContextMenu_Rename = nullptr, *ContextMenu_Delete = nullptr,
            *ContextMenu_MarkAsChanged = nullptr, *ContextMenu_RevertToVersion = nullptr, *ContextMenu_Print = nullptr,
            *ContextMenu_New = nullptr, *ContextMenu_ShowProperties = nullptr;

    TFilesViewOnSelect OnSelect, OnBeforeSelect;
    TFilesViewOnDelete OnDelete;
    TNotifyEvent OnLayoutChanged;
    // Raised by the activation and context-menu commands.
    TFilesViewOnActivate OnActivate;
    TFilesViewOnContextMenu OnContext;
    // Offered every paste before it is carried out, with the local paths of what would be pasted:
    // the handler is processed once, now or later, with whether the paste was taken over.
    using TFilesViewOnDrop = std::function<void(TFilesView* ASender, const QStringList& AFiles, bool ACtrl,
                                                const TRef<IAsyncHandler<bool>>& AHandler)>;
    TFilesViewOnDrop OnDrop;

    QTreeView* Tree = nullptr;
    TFilesModel* Model = nullptr;
    QTimer* TimerDelay = nullptr;

    // The observers
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
    void OnFilesAdd(TDataRecord* ARecord, TDocumentFiles* AFiles, TDocumentFile* AFile) override;
    void OnFilesDelete(TDataRecord* ARecord, TDocumentFiles* AFiles, TDocumentFile* AFile) override;
    void OnFilesChange(TDataRecord* ARecord, TDocumentFiles* AFiles, TDocumentFile* AFile) override;
    void OnFilesOpen(TDataRecord* ARecord, TDocumentFiles* AFiles) override;
    void OnFilesClear(TDataRecord* ARecord, TDocumentFiles* AFiles) override;
    void OnRecordDestroy(TRecord* ARecord) override;
    void OnRecordAfterSave(TRecord* ARecord) override;
    void OnRecordAfterDelete(TRecord* ARecord) override;
    void OnRecordAfterCancel(TRecord* ARecord) override;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    friend class TFilesModel;
    TVariant CellOf(TFilesNode* ANode, int AColumn) const;
    void SetCell(TFilesNode* ANode, int AColumn, const TVariant& AValue) { ANode->Cells[AColumn] = AValue; }
    QString FileName(TDocumentFile* AFile) const;
    void ApplyNameSort();
    void ColumnResized(int AColumn);
    void SelectionChanged();
    void RepeatSelect(bool AWithDelay);
    template <class F> TFilesNode* FirstBelow(TFilesNode* AStart, F&& ATest) const;
    void CreateContextMenu();
    void ReleaseClipboard(bool AInternalToo = true);
    void DropTarget_OnDragDrop(TDropEffect& AEffect, Qt::KeyboardModifiers AShift, int X, int Y);
    void PutOnClipboard();
    // The data object of the selected files, for the clipboard and for a drag out of the tree.
    TFilesDragAndDropDataObject* NewFilesDataObject();
    void InternalPasteClipBoardItems(TDataRecord* ATarget);
    // The clipboard's document-file objects into the focused folder of the target, as copies or links.
    void InternalPasteDocumentFilesFromClipboard(const rapidjson::Document& AObjects, TDataRecord* ATarget, bool AAsLink);
    // Carries out the paste at once without a drop handler, else offers it with the paths; an
    // offered paste of the view's own clipboard keeps the tree's drag state raised until its
    // handler goes.
    void OfferPaste(const QStringList& APaths, std::function<void()> APaste, bool AInternal);
    // Asks about a name that exists; a replace deletes the entry and its node. The answer.
    int ReplaceAsked(TDocumentFile* AExisting);
    // The common frame of a paste into the focused folder: the checks, the document change, the
    // selection of what was added; AWork adds and answers the nodes it made.
    void PasteFrame(TDataRecord* ATarget, const std::function<std::vector<TFilesNode*>(TDocumentFiles*, TFilesNode*)>& AWork);
    void AddCommandItem(QWidget* AParent, QAction* AAfter, ICommand* ACommand);
    // The local copy of a file that may be handed to another program; raises for a program.
    static QString HandablePath(TDocumentFile* AFile);

    TYRClient* fClient = nullptr;
    TDataRecord* fDocument = nullptr;
    TVariant fSource;
    TIconsImageList* fIcons = nullptr;
    std::vector<IFileTarget*> fFileTargets;
    QString fOwnerApp;
    TFilesNode* fLastFocusedNode = nullptr;
    bool fHadLastFocusedNode = false;
    bool fReadOnly = false;
    bool fShowExtension = false;
    bool fShowVersions = false;
    bool fShowComment = false;
    bool fEnableSelectionDelay = true;
    bool fEnableSelectionDelayInternal = true;
    bool fAccessDenied = false;
    bool fSelecting = false;
    bool fLayoutChangesPassOne = false;
    bool fLoadingLayout = false;
    bool fFocusing = false;
    bool fFocusingSilent = false;
    bool fDestroying = false;
    bool fAllowRenaiming = false;
    bool fBuiltinContextMenu = true;
    bool fBuiltinContextMenuWithJustCommands = false;
    int32_t fLoading = 0;
    int32_t fDragging = 0;
    std::vector<QAction*> fCustomContextMenuItems;
    bool fClipBoard = false;
    bool fClipBoardCopy = false;
    std::vector<TDocumentFile*> fClipBoardItems;
    QPointer<QMimeData> fClipboardDataObject;
    std::unique_ptr<TDropTarget> fDropTarget;
    TCommandArray fContextMenuCommands;
    int32_t fSignedCount = 0;
    int32_t fSigningCount = 0;
    QString fSigningErrors;
    std::optional<TWaitCursor> fSigningWait; // from the start of a batch to its last answer
    int32_t fConvertedCount = 0;
    int32_t fConvertingCount = 0;
    QString fConvertingErrors;
    // The local copies a batch changed in place (UI.DocumentChange).
    static void Backup(std::vector<TLocalBackup>& ABackups, TDocumentFile* AFile) { BackupLocalCopy(ABackups, AFile); }
    static void EndBackups(std::vector<TLocalBackup>& ABackups, bool ARestore) { EndLocalBackups(ABackups, ARestore); }
    std::vector<TLocalBackup> fSigningBackups;
    std::vector<TLocalBackup> fConvertingBackups;
};
