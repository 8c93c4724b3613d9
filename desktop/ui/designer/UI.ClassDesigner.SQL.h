// The class designer's SQL tab: the four statement texts of a custom class (select, insert, update,
// delete) side by side in code editors, the server's default statements on request, and a sample
// run of the select on one storage with a row limit into a records view below. Column widths and
// the run's storage and limit are kept in the "ClassDesigner" settings. GUI thread only.
#pragma once

#include "Common/Common.Interfaces.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QToolButton;
class QsciScintilla;
class ISettingsStorage;
class TClassDefinition;
class TDataClass;
class TDataRecordsView;
class TYRClient;

class TClassDesignerSQL : public QWidget {
    Q_OBJECT
public:
    enum TColumn { colSelect, colInsert, colUpdate, colDelete, colCount };

    explicit TClassDesignerSQL(QWidget* AParent = nullptr);
    ~TClassDesignerSQL() override;

    // Loads the editors once for the class (until SqlEditor_Uninit); a class that is not custom
    // gets disabled, empty editors.
    void SqlEditor_Init(TYRClient* AClient, TDataClass* ADataClass, TClassDefinition* ADefinition);
    void SqlEditor_Uninit();
    void SqlEditor_Clear();
    // The modified editors' texts into the working definition (custom classes only).
    void SqlEditor_Save();
    bool SqlEditors_Initialized() const { return fInitialized; }
    bool Modified() const;
    // The editor holds an edit (typed, or a default loaded into it).
    bool EditorModified(TColumn AColumn) const;
    void SetReadOnly(bool AValue);
    bool ReadOnly() const { return fReadOnly; }

    // The header buttons: the column collapses or expands; the last expanded one stays.
    void HeaderButton_OnClick(TColumn AColumn);
    int SqlEditor_PanelsExpandedCount() const;
    void SqlEditor_ProccessHeaderClicks();
    bool Expanded(TColumn AColumn) const { return fExpanded[size_t(AColumn)]; }
    // A column's share of the width in percent.
    int ColumnShare(TColumn AColumn) const;

    // "Execute &SQL": the select with the chosen limit on the chosen storage into the records view.
    void sqlEditorRunButton_OnClick();
    void sqlEditorRunStorageCombo_OnChange();
    void sqlEditorRunLimitCombo_OnChange();
    // The context menu's entries on an editor.
    void sqlPopupMenu_InsertSQLSeparator_OnClick(QsciScintilla* AEditor);
    void sqlPopupMenu_DefaultSQL_OnClick(QsciScintilla* AEditor);
    void sqlPopupMenu_AllDefaultSQLs_OnClick(QsciScintilla* AEditor);

    // The statement with the limit of the limit combo's text ("FIRST 10", "TOP 10", "LIMIT 10").
    static QString ApplyLimit(const QString& AStatement, const QString& ALimit);
    // An editor's text cut into statements at its separator lines, which are dropped; each
    // statement ends with a line feed, blank ones are left out.
    static QStringList CutStatements(const QString& AText);
    static bool IsSeparatorLine(const QString& ALine);
    // The statement the run sends last (after the limit); empty before a run.
    const QString& LastRunStatement() const { return fLastRunStatement; }

    std::array<QsciScintilla*, colCount> Editors{};
    QsciScintilla *sqlSelectEditor = nullptr, *sqlInsertEditor = nullptr, *sqlUpdateEditor = nullptr,
                  *sqlDeleteEditor = nullptr;
    std::array<QToolButton*, colCount> HeaderButtons{};
    QPushButton* sqlEditorRunButton = nullptr;
    QComboBox *sqlEditorRunStorageCombo = nullptr, *sqlEditorRunLimitCombo = nullptr;
    TDataRecordsView* sqlRecordsView = nullptr;
    QMenu* sqlPopupMenu = nullptr;
    QAction *sqlPopupMenu_InsertSQLSeparator = nullptr, *sqlPopupMenu_DefaultSQL = nullptr,
            *sqlPopupMenu_AllDefaultSQLs = nullptr;

private:
    static ISettingsStorage* Settings();
    void FillStorageCombo();
    void FillLimitCombo();
    // The query of the class over its working storages, made from the class's tables with its own
    // SQL texts left out; none without a transaction.
    TRef<IQuery> DefaultQuery(bool AWithID);
    bool CanUseDefaultSQL(QsciScintilla* AEditor) const;

    TYRClient* fClient = nullptr;
    TRef<TDataClass> fDataClass;
    TClassDefinition* fClassDefinition = nullptr;
    std::array<bool, colCount> fExpanded{true, true, true, true};
    // Editors a default SQL was loaded into: loading clears an editor's own modified flag.
    std::array<bool, colCount> fDefaultLoaded{};
    void MarkDefaultLoaded(const QsciScintilla* AEditor);
    bool fInitialized = false;
    bool fReadOnly = false;
    QHBoxLayout* fColumns = nullptr;
    std::array<QWidget*, colCount> fColumnPanels{};
    QString fLastRunStatement;
    int fFilling = 0;
};
