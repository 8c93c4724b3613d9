// The package window: a package app record's package folder read into a list of change entries,
// one for the package, one for every data class and app, and below them one for every part of a
// class and every file or folder of an app; each entry compared with the item of the same name in
// the system, shown as a tree with check boxes that choose what to install.
//
// The read runs as one task on the global thread pool. The client model is main-thread only, so
// every model or server look-up of the read and each progress step is a blocking call to the main
// thread; file reads and text comparisons run on the task. Each load gives its read a generation
// number and a change list of its own: a read that a newer load has overtaken stops at its next
// step, and its change list is freed on the main thread without being shown.
#pragma once

#include "Client/model/Client.Package.h"
#include "desktop/ui/framework/UI.Utils.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Common/Common.Classes.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.TopologicalSort.h"

#include <Qsci/qsciscintilla.h>

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QVector>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QSplitter;
class QStandardItemModel;
class QTableView;
class QToolBar;
class QTreeView;
class QTreeWidget;
class QWidget;
class TClassField;
class TClassIndex;
class TApplication;
class TDataRecords;
class TRecords;
class TDocumentFile;
class TDocumentFiles;
class TIconsImageList;
class TAttributesMask;
class TDataRecordsView;
class TDiff;
class TPageControlEx;
class TPackageChangeModel;
class TPackageFieldsModel;
class TTabSheetEx;
class TPackageManager;
class TProgressBarWithText;
class TSettings;
class TYRClient;
class ISchema;
class ISchemaVerifies;

// The kind of item an entry stands for.
namespace ContentType {
inline constexpr int32_t Package = 0;
inline constexpr int32_t Class = 10;
inline constexpr int32_t ClassDefinition = 11;
inline constexpr int32_t ClassLayout = 12;
inline constexpr int32_t ClassScript = 13;
inline constexpr int32_t ClassData = 14;
inline constexpr int32_t App = 20;
inline constexpr int32_t AppFolder = 21;
inline constexpr int32_t AppFile = 22;
} // namespace ContentType

// The change kinds: nothing of the name exists, it exists and differs; empty when nothing differs.
inline const QString SKindNew = QStringLiteral("new");
inline const QString SKindModified = QStringLiteral("modified");

// The text of an app's file as a package compares it: its UTF-8 text, a module that the client's
// cache keeps encrypted behind its marker read with the system's key (a text that does not decrypt
// stays as it is); none when the file cannot be read. Any thread: the key is read on the main
// thread.
std::optional<QString> PackageFileText(TYRClient* AClient, const QString& APath);

// The package's item and the system's of the same name.
template <class T> struct TPackageChangeElement {
    T New{};
    T Existing{};
};

struct TPackageChangeField {
    TClassField* New = nullptr;      // of the package's definition
    TClassField* Existing = nullptr; // of the existing definition, or none
    QString Kind;
    bool Selected = false;
    QString DiffsMessages;
};

struct TPackageChangeIndex {
    TClassIndex* New = nullptr;
    TClassIndex* Existing = nullptr;
    QString Kind;
    bool Selected = false;
};

// One entry of the change list. An entry owns its children.
class TPackageChangeInfo {
public:
    explicit TPackageChangeInfo(TYRClient* AClient);
    ~TPackageChangeInfo();
    TPackageChangeInfo(const TPackageChangeInfo&) = delete;
    TPackageChangeInfo& operator=(const TPackageChangeInfo&) = delete;

    // A new child of this entry, with its parent set.
    TPackageChangeInfo* AddChild(int32_t AType, const QString& AName);

    // The records the package class of this entry carries, else those of the nearest entry above
    // that has a package class; none without one.
    TDataRecords* Data() const;
    void Data(TDataRecords* AValue);

    // Each sets Kind (and the difference messages) of an entry of its type; another type raises.
    void CompareClass();
    void CompareClassDefinition();
    void CompareClassLayout();
    void CompareClassScript();
    void CompareClassData();
    void CompareApp();
    void CompareAppFile();

    // What installing the class would change in each storage's tables, storages 0 to AHigh;
    // for class entries only. Main thread: it reads the schema through the client's transaction.
    void FillSchema(const std::vector<TRef<IStorage>>& AStorages, int32_t AHigh);

    // The schema verification FillSchema found for the storage, or none.
    TRef<ISchemaVerifies> SchemaVerify(IStorage* AStorage) const;

    TYRClient* Client = nullptr; // not owned
    TPackageChangeInfo* Parent = nullptr;
    std::vector<std::unique_ptr<TPackageChangeInfo>> Children;
    QString Name;
    int32_t ImageIndex = -1;
    int32_t Type = ContentType::Package;
    QString Kind;
    TRef<IPackageApp> PackageApp;
    TPackageChangeElement<TRef<IApplication>> App;
    TPackageChangeElement<TRef<TDocumentFile>> AppFile;
    TPackageChangeElement<QString> AppFilePath;
    TRef<IPackageClass> PackageDataClass;
    // The set a hidden existing class or app was read into, kept with it.
    TRef<TRecords> ExistingSource;
    TPackageChangeElement<TRef<IDataClass>> DataClass;
    std::vector<TPackageChangeField> Fields;
    std::vector<TPackageChangeIndex> Indices;
    TRef<ISchema> Schema;
    std::vector<std::pair<TRef<IStorage>, TRef<ISchemaVerifies>>> SchemaVerifies;
    QString SchemaVerifiesMessages;
    bool Selected = true;
    bool HaveRights = true;
    QString DiffsMessages;

private:
    // A schema message as a line; the first one also gives the entry its kind ("add": new).
    void AddInfo(const QString& AText, const QString& AKind);
    // The class entry whose pair a part entry compares, and the part's kind passed up to it.
    TPackageChangeInfo* ClassEntry();
    void PartModified();
    // A script or layout part: new without an existing class, else modified when the texts differ.
    void ComparePartText(int32_t AType, const char* AError, QString (IDataClass::*AText)());
};

using TPackageChanges = std::vector<std::unique_ptr<TPackageChangeInfo>>;

// The first file of that exact name (its own, without its folders) in the tree, depth first,
// searching into files with children.
TDocumentFile* FindDocumentFile(TDocumentFiles* AFiles, const QString& AName);
// The entry or any of its direct children is selected.
bool isClassOrClassPartSelected(const TPackageChangeInfo* AEntry);
// A script's mode: an integer as it is, a real number truncated, a text read as an integer, and
// 0 for any other value or a text that is no integer.
int32_t PackageModeOf(const TVariant& AValue);
// The apps of the system itself, never collected into a package.
bool IsSystemApp(IApplication* AApp);
// The first visible row that makes ARow comfortably visible in an editor that shows rows ATop to
// ALast (ACount of them), or none when it is already.
std::optional<int> RowVisibleTop(int ARow, int ATop, int ALast, int ACount);
// Scrolls the code editor so that the 0-based row is comfortably visible.
void MakeRowVisibleEx(QsciScintilla* AEditor, int ARow);

// The content tree's model: a view of the manager's change list, not a copy. The root row is the
// package entry; the other top-level entries are its children; each entry's children below it.
class TPackageChangeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { ColName, ColDataIcon, ColChangeIcon, ColSel, ColCount };

    explicit TPackageChangeModel(TPackageManager* AManager);

    // Resets the model over the manager's current list.
    void Reload();
    TPackageChangeInfo* Entry(const QModelIndex& AIndex) const;
    QModelIndex IndexOf(TPackageChangeInfo* AEntry, int AColumn = ColName) const;
    // Tells the views that the check boxes of the subtree changed.
    void ChecksChanged();

    QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& AIndex) const override;
    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

private:
    int ChildCount(TPackageChangeInfo* AEntry) const;
    TPackageChangeInfo* ChildAt(TPackageChangeInfo* AEntry, int ARow) const;
    TPackageChangeInfo* ParentOf(TPackageChangeInfo* AEntry) const;
    int RowOf(TPackageChangeInfo* AEntry) const;

    TPackageManager* fManager;
};

// One row of the "Definition" grid: a header, a field or an index of the package's class beside
// the existing class's.
struct TPackageFieldRow {
    QString Name;
    QString NewLabel;
    QString OldLabel;
    bool Sel = false;
    bool New = false;
    bool Conflicted = false;
    QString RowKind; // "header", "field" or "index"
    QString DiffMessage;
};

// The "Definition" grid's model: the package column, the existing column and the check box.
class TPackageFieldsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColNew, ColOld, ColSel, ColCount };

    explicit TPackageFieldsModel(TPackageManager* AManager);
    void SetRows(std::vector<TPackageFieldRow> ARows);
    const std::vector<TPackageFieldRow>& Rows() const { return fRows; }
    TPackageFieldRow& Row(int ARow) { return fRows[size_t(ARow)]; }

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

private:
    TPackageManager* fManager;
    std::vector<TPackageFieldRow> fRows;
};

// The line colours of the difference view.
inline constexpr QRgb SDiffAdded = 0xFFAAFFAA;    // light green: a line only in the package's text
inline constexpr QRgb SDiffModified = 0xFFAAAAFF; // light blue: a line changed in place
inline constexpr QRgb SDiffDeleted = 0xFFFFAAAA;  // light red: a line only in the system's text

// The read in progress: its own generation, client, package, mode and change list. The list is
// the read's until its completion runs on the main thread.
struct TPackageRead {
    std::shared_ptr<std::atomic<int>> Current; // the manager's generation counter
    int Generation = 0;
    TYRClient* Client = nullptr;
    TRef<IPackage> Package;
    int32_t Mode = PackageModes::Unset;
    TIconsImageList* Icons = nullptr;
    QString StagingFolder;
    TPackageChanges Changes;
    bool Stale() const { return Current->load() != Generation; }
};

class TPackageManager : public TVisualPanel {
    Q_OBJECT
public:
    explicit TPackageManager(QWidget* AParent = nullptr);
    ~TPackageManager() override;

    // The "PackageManager" settings of the program.
    static TSettings* Settings();

    void SetClient(TYRClient* AClient);
    TYRClient* Client() const { return fClient; }
    void SetIcons(TIconsImageList* AIcons);
    TIconsImageList* Icons() const { return fIcons; }
    void SetStorages(const std::vector<TRef<IStorage>>& AStorages) { fStorages = AStorages; }
    const std::vector<TRef<IStorage>>& Storages() const { return fStorages; }
    // Stores the mode; nothing else happens until a record or package is set.
    void SetMode(int32_t AMode) { fMode = AMode; }
    int32_t GetMode() const { return fMode; }
    // Stores the package (none allowed), reads it and clears the modified flag.
    void SetPackage(IPackage* APackage);
    IPackage* Package() const { return fPackage.get(); }
    // Binds the package app record: its files brought up to date, its package folder opened.
    void SetRecord(const TVariant& AValue);
    const TVariant& Source() const { return fSource; }
    // Reads the package of a folder (in install mode when no mode is set yet); raises when the
    // folder does not exist. In create mode a folder without a package starts one of the folder's
    // name. The folder read last, empty for a package app record.
    void LoadFolder(const QString& AFolder);
    const QString& Folder() const { return fFolder; }
    // "Open Folder...": the folder the user chooses read.
    void OpenFolder();
    void Disconnect() {}
    void Clear();
    // Changed since loaded or saved, in create mode only.
    bool GetIsModified() const { return fIsModified && fMode == PackageModes::Create; }
    void SetIsModified(bool AValue) { fIsModified = AValue; }
    bool GetIsInstalling() const { return fIsInstalling; }
    bool GetIsInstalled() const { return fIsInstalled; }

    // Resets the window and starts the read of the package; raises while the mode is unset.
    void LoadPackage();
    // Fills the content tree from the change list and sets the first check marks and expansion.
    void FillAndExpandNodes();
    void UpdateUI();

    void AddMessage(const QString& AIcon, const QString& AText);
    void ClearMessages();
    // The messages list's rows: icon name and text.
    QList<std::pair<QString, QString>> Messages() const;

    // The top-level change entries; the package entry first.
    TPackageChanges& Changes() { return fChanges; }
    TPackageChangeInfo* Root() const { return fChanges.empty() ? nullptr : fChanges.front().get(); }
    // The read's generation; every load starts a new one.
    int Generation() const { return fGeneration->load(); }
    // True while a read runs (from the load until its completion).
    bool Reading() const { return fReading; }
    // Default target storages: the first modified class's working ones, else the first class's.
    std::vector<TRef<IStorage>> _getUsedStorages() const;

    QTreeView* Tree() const { return fTree; }
    TPackageChangeModel* Model() const { return fModel; }
    TProgressBarWithText* ProgressBar() const { return fProgressBar; }
    QWidget* MessagesPanel() const { return fMessagesPanel; }
    QWidget* StoragesPanel() const { return fStoragesPanel; }
    QWidget* LeftPanel() const { return fLeftPanel; }
    QAction* Action(const QString& AName) const;
    QsciScintilla* LastFocusedEditor() const { return fLastFocusedEditor; }

    // The selection logic after the check box of the entry was set to AChecked.
    void SelChanged(TPackageChangeInfo* AEntry, bool AChecked);

    // ----- content tabs (UI.PackageManager.Tabs.cpp) -----
    // Refills the tabs for the tree's selection: one selected node by its type and the mode.
    void FillContentData();
    // Shows exactly the tabs asked for and activates one.
    void ShowContentDataTabs(bool APackage, bool ADefinition, bool ADDL, bool AScript, bool ALayout, bool AData,
                             bool ACode, TTabSheetEx* AActive);
    void FillGeneralTab(bool AWithLabel, bool AReadOnly);
    void FillClassGeneralTab(bool AWithLabel, bool AReadOnly, const TVariant& AObject);
    void FillAppGeneralTab(bool AWithLabel, bool AReadOnly, const TVariant& AObject);
    // Each fills one tab from a class entry or one of its parts (an app or file entry for the
    // last two) and tells whether the tab has something to show.
    bool FillClassFieldsTab(TPackageChangeInfo* AEntry);
    bool FillClassScriptTab(TPackageChangeInfo* AEntry);
    bool FillClassLayoutTab(TPackageChangeInfo* AEntry);
    bool FillClassDataTab(TPackageChangeInfo* AEntry);
    bool FillClassDDLTab(TPackageChangeInfo* AEntry);
    bool FillAppCodeTab(TPackageChangeInfo* AEntry);
    bool FillAppFileTab(TPackageChangeInfo* AEntry);
    // The text's lines ("\r\n" or "\n") into the editor, appended or in place of its text.
    static void LoadEditorLines(QsciScintilla* AEditor, const QString& AText, bool AClear);
    // An edit of the package information: the package app record and the package follow it.
    void AttributeValueChange(const QString& AName, const TVariant& AValue);
    // The storages list from the target storages, its first row focused.
    void LoadStorages();
    IStorage* FocusedStorage() const;
    // "Re-validate Strucure": every entry checked against the target storages on a task, the
    // findings listed when it is done; nothing while an installation runs.
    void ValidateStructure();
    void FillSchemas();
    void FillSchemaErrors();
    // A check box of the "Definition" grid set by the user.
    void FieldSelChanged(int ARow, bool AChecked);
    // The focused row of the "Definition" grid: its messages in the messages list.
    void FieldFocused(int ARow);

    TPageControlEx* EditorsControl() const { return fEditors; }
    TTabSheetEx* Tab(const char* AName) const;
    QsciScintilla* Editor(const char* AName) const;
    TAttributesMask* AttributesView() const { return fAttributesView; }
    QTableView* FieldsView() const { return fFieldsView; }
    TPackageFieldsModel* FieldsModel() const { return fFieldsModel; }
    QTableView* StoragesView() const { return fStoragesView; }
    TDataRecordsView* DataEditor() const { return fDataEditor; }
    QCheckBox* IgnoreMismatch() const { return fIgnoreMismatch; }
    QCheckBox* IgnoreConstraints() const { return fIgnoreConstraints; }
    QLabel* SecondaryTab() const { return fSecondaryTab; }
    QWidget* CheckBoxesPanel() const { return fCheckBoxes; }

    // ----- the difference view (UI.PackageManager.Diff.cpp) -----
    // The hashes and differences of the two editors' lines, and their colours.
    void FillScriptDiffs(QsciScintilla* ANew, QsciScintilla* AOld);
    // FillScriptDiffs for the editors of the active tab.
    void Editors_CalcChanges();
    // The next (previous) difference in the active tab, else the next (previous) changed entry.
    bool FocusNextDifference();
    bool FocusPrevDifference();
    // Scrolls the target so that the first usable line from the source's current line stands on
    // the same screen row in both.
    void ScrollEditors(QsciScintilla* ASource, QsciScintilla* ATarget, const QList<uint32_t>& ASourceHashes,
                       const QList<uint32_t>& ATargetHashes, bool ADown);
    TDiff* Diff() const { return fDiff; }

    // ----- installing (UI.PackageManager.Install.cpp) -----
    // The checks and questions, then the passes over the selected entries and the record imports;
    // the finish comes back queued once the imports are done.
    void Install();
    void InstallClass(TPackageChangeInfo* AEntry);
    void AttachClass(TPackageChangeInfo* AEntry);
    // The import of the class's chosen records as a task not yet started; none without records.
    std::function<void()> ImportClassData(TPackageChangeInfo* AEntry);
    void InstallApp(TPackageChangeInfo* AEntry);
    // "Add Working Storages..." and "Remove Storage" of the storages list.
    void AddWorkingStorages();
    void RemoveStorage();
    // Names of looked-up classes, and of base and parent apps, the package lacks (and, in install
    // mode, the system too).
    QStringList GetMissingClassDependencies();
    QStringList GetMissingAppDependencies();
    // The errors of the last installation's record imports, "<CLASS>: <error>".
    const QStringList& InstallErrors() const { return fInstallErrors; }

    // ----- building (UI.PackageManager.Build.cpp) -----
    // Saves the package into the package app record, or without one into the folder it was read
    // from (create mode); false when a question was declined. Anything else clears the modified
    // flag and writes nothing.
    bool Save();
    // What a save wrote into the folder, for the package manager's messages.
    QString SavedText(const QString& AFolder) const;
    // The package app record's document files made to match the folder: new files and folders
    // added, files changed there sent again, entries gone from it deleted.
    static void SyncFiles(TDocumentFiles* AFiles, const QString& AFolder);
    // "Add Class": the class picked, then added with what it depends on.
    void AddClassClick();
    // The class and every class it depends on or derives from, in dependency order; the class
    // itself comes afresh. A cycle raises before the package changes. The names added.
    QStringList AddClassWithDependencies(IDataClass* AClass);
    void AddAppClick();
    // The app after its base apps and the parents it belongs to (not the system's); apps the
    // package has stay as they are.
    void AddAppWithDependencies(IApplication* AApp);
    // "Delete class data?" for a class node of create mode.
    void DeleteClassData(TPackageChangeInfo* AEntry);
    void DeleteAppClassClick();
    // "Change Module ID": the package app record's ID, NAME and VER (and the ID of its only file);
    // nothing when both stay. The record is not saved and the package not marked modified.
    void ChangeID(const QString& AID, const QString& AName);
    void ChangeIDClick();
    // "Add Data...": a query of the class's records with the record limit, then AddData.
    void AddDataClick();
    // The records become the class entry's, merged by ID into those it carries already.
    void AddData(TPackageChangeInfo* AEntry, TDataRecords* ARead);
    // The colour marker of an editor's line: one of the S.. colours, or 0.
    QRgb LineColor(QsciScintilla* AEditor, int ALine) const;
    const QList<uint32_t>& HashesNew() const { return fSourceHashListNew; }
    const QList<uint32_t>& HashesOld() const { return fSourceHashListOld; }

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    friend class TPackageChangeModel;
    void BuildPanes();
    void ReadDone(const std::shared_ptr<TPackageRead>& ARead, const QString& AError);
    void StepProgress(const QString& AText);
    bool TreeKey(QKeyEvent* AKey);
    void ExpandNodes();
    void SetChecked(TPackageChangeInfo* AEntry, bool AChecked);
    void RestoreSizes();
    void BuildEditors();
    QsciScintilla* NewEditor(QWidget* AParent, const char* AName, bool ASql);
    QWidget* EditorPair(TTabSheetEx* APage, const char* ANew, const char* AOld);
    void SetPairColumns(QsciScintilla* AOld, bool AShowOld);
    void ClearContent();
    void Editors_SecondaryTabShow();
    void Editors_CheckBoxesShow();
    void SetTabWarning(TTabSheetEx* APage, bool AWarning);
    TPackageChangeInfo* SingleSelected() const;
    std::pair<QsciScintilla*, QsciScintilla*> ActivePair() const;
    bool NextField(bool AForward);
    bool ScrollNext(QsciScintilla* ANew, QsciScintilla* AOld, bool AForward);
    bool FocusNodeWithADifference(bool AForward);
    bool FocusDifference(bool AForward);
    bool _usesStorages() const;
    static bool _isDefinitionChanged(TPackageChangeInfo* AEntry);
    IApplication* _GetApp(const QString& AName, TRef<TRecords>& ASource);
    bool AskMissingDependencies();
    IDataClass* ClassNamed(const QString& AName) const;
    void CollectClass(TNamedTopologicalSort<IDataClass*>& ASorter, IDataClass* AClass);
    static void CollectApp(std::vector<TRef<IApplication>>& AList, IApplication* AApp);
    QVector<TRef<IStorage>> SystemStorages(bool AWritableOnly) const;
    void InstallFinished();
    void _ProcessFiles(TApplication* AApp, TDocumentFiles* AFiles, TPackageChangeInfo* AEntry, const QString& APackageRoot,
                       const QString& AExistingRoot);
    bool FillClassTextTab(TPackageChangeInfo* AEntry, const char* ATab, const char* ANew, const char* AOld,
                          QString (IDataClass::*AText)());
    void ScrollFollow(QsciScintilla* ASource);

    TYRClient* fClient = nullptr;       // not owned
    TIconsImageList* fIcons = nullptr;  // not owned
    std::vector<TRef<IStorage>> fStorages;
    TRef<IPackage> fPackage;
    int32_t fMode = PackageModes::Unset;
    TVariant fSource;
    QString fFolder;
    TPackageChanges fChanges;
    bool fIsModified = false;
    bool fIsInstalled = false;
    bool fIsInstalling = false;
    std::optional<TWaitCursor> fInstallWait; // from the start of an install to its last import
    bool fDestroying = false;
    bool fReading = false;
    bool fLoadingSizes = false;
    std::shared_ptr<std::atomic<int>> fGeneration = std::make_shared<std::atomic<int>>(0);
    QPointer<QsciScintilla> fLastFocusedEditor;

    QToolBar* fToolBar = nullptr;
    QWidget* fLeftPanel = nullptr;
    QTreeView* fTree = nullptr;
    TPackageChangeModel* fModel = nullptr;
    QSplitter* fSplitterLeft = nullptr;
    QSplitter* fSplitterBottom = nullptr;
    QWidget* fStoragesPanel = nullptr;
    TPageControlEx* fEditors = nullptr;
    QWidget* fMessagesPanel = nullptr;
    QTreeWidget* fMessages = nullptr;
    TProgressBarWithText* fProgressBar = nullptr;

    TAttributesMask* fAttributesView = nullptr;
    QTableView* fFieldsView = nullptr;
    TPackageFieldsModel* fFieldsModel = nullptr;
    QTableView* fStoragesView = nullptr;
    QStandardItemModel* fStoragesModel = nullptr;
    TDataRecordsView* fDataEditor = nullptr;
    QCheckBox* fIgnoreMismatch = nullptr;
    QCheckBox* fIgnoreConstraints = nullptr;
    QLabel* fSecondaryTab = nullptr;
    QWidget* fCheckBoxes = nullptr;
    bool fFillContentData = false;
    std::shared_ptr<std::atomic<bool>> fValidating = std::make_shared<std::atomic<bool>>(false);

    TDiff* fDiff = nullptr;
    QList<uint32_t> fSourceHashListNew;
    QList<uint32_t> fSourceHashListOld;
    bool fScrollingCode = false;

    QHash<QString, QString> fCorrectedIDs;
    std::map<TPackageChangeInfo*, TRef<IDataClass>> fInstalled;
    QStringList fInstallErrors;
};
