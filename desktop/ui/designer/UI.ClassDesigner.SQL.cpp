// The class designer's SQL tab (TClassDesignerSQL).
#include "desktop/ui/designer/UI.ClassDesigner.SQL.h"

#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Storages.h"
#include "Client/model/Client.Data.h"
#include "Client/model/Client.UIObject.h"
#include "Client/script/Client.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Query.h"
#include "Common/Common.Settings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

namespace {

// Moves a custom class's SQL texts between its definition and four editors, and can replace them
// with generated defaults or try out the select. SqlEditor_Init fills the editors and combos and
// then ignores further calls until SqlEditor_Uninit; SqlEditor_Save writes back only the editors
// that EditorModified reports. That test joins the editor's own modified flag with fDefaultLoaded,
// which the default commands set. The sample run takes the select editor's current text, so
// unsaved edits are included. While the combos are being filled, fFilling keeps their change
// handlers from overwriting the remembered choices.
const QString SExpandedKeys[TClassDesignerSQL::colCount] = {
    QStringLiteral("SQLs.Select.Expanded"), QStringLiteral("SQLs.Insert.Expanded"),
    QStringLiteral("SQLs.Update.Expanded"), QStringLiteral("SQLs.Delete.Expanded")};
const QString SStorageKey = QStringLiteral("sqlSelectEditor.Storage");
const QString SLimitKey = QStringLiteral("sqlSelectEditor.Limit");
const QString SPrimaryStorage = QStringLiteral("(Primary Storage)");

// Empties a definition's SQL texts for its lifetime and puts them back when it ends.
class TOwnSQLsAside {
public:
    // Works as a scope guard: the texts are copied before they are cleared, and the destructor
    // restores them even when the code in between throws. A null definition makes it do nothing.
    // The definition has to outlive the guard, which keeps a bare pointer to its SQL object.
    explicit TOwnSQLsAside(TClassDefinition* ADefinition) : fSQLs(ADefinition ? ADefinition->GetSQL() : nullptr) {
        if (!fSQLs) return;
        fKept.Assign(fSQLs);
        fSQLs->Clear();
    }
    ~TOwnSQLsAside() {
        if (fSQLs) fSQLs->Assign(&fKept);
    }
    // A copied guard would restore the texts a second time, possibly over later changes.
    TOwnSQLsAside(const TOwnSQLsAside&) = delete;
    TOwnSQLsAside& operator=(const TOwnSQLsAside&) = delete;

private:
    TClassDefinitionSQLs* fSQLs;
    TClassDefinitionSQLs fKept;
};

// A null list gives an empty array, since the loop condition tests the reference before asking for
// its count.
TStorageArray StorageArray(const TRef<IStorages>& AStorages) {
    TStorageArray storages;
    for (int32_t i = 0; AStorages && i < AStorages->Count(); ++i)
        storages.push_back(AStorages->Get(i));
    return storages;
}

QStringList StringList(const TStringDynArray& AList) {
    return QStringList(AList.begin(), AList.end());
}

TStringDynArray DynArray(const QStringList& AList) {
    return TStringDynArray(AList.begin(), AList.end());
}

// The editor's lines joined with line feeds (the editor keeps LF line ends).
QString EditorText(const QsciScintilla* AEditor) {
    QString text = AEditor->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// "SELECT TOP 10" for "TOP 10" in place of the first SELECT DISTINCT or SELECT, unless the
// statement starts with the clause already.
QString InsertClause(const QString& AStatement, const QString& AClause) {
    // Only the clause's first word is compared, so with "TOP 10" a statement starting "SELECT TOP
    // 5" comes back unchanged and keeps its own limit. Leading blanks are ignored for this test
    // but stay in the result.
    const QString head = AStatement.trimmed();
    if (head.startsWith(QStringLiteral("SELECT ") + AClause.section(u' ', 0, 0), Qt::CaseInsensitive) ||
        head.startsWith(QStringLiteral("SELECT DISTINCT ") + AClause.section(u' ', 0, 0), Qt::CaseInsensitive))
        return AStatement;
    QString statement = AStatement;
    // The longer phrase is tried first because "SELECT" also matches at the start of "SELECT
    // DISTINCT" and would put the clause before DISTINCT. "select distinct Name from T" with "TOP
    // 10" becomes "SELECT DISTINCT TOP 10 Name from T". A text without either phrase is returned
    // as it is.
    for (const QString& words : {QStringLiteral("SELECT DISTINCT"), QStringLiteral("SELECT")}) {
        const qsizetype at = statement.indexOf(words, 0, Qt::CaseInsensitive);
        if (at < 0) continue;
        return statement.replace(at, words.size(), words + u' ' + AClause);
    }
    return statement;
}

} // namespace

TClassDesignerSQL::TClassDesignerSQL(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("sqlPanel"));
    // The stored states must be read before SqlEditor_ProccessHeaderClicks runs at the end of the
    // constructor, as that method writes fExpanded back to the settings. A column without a stored
    // state starts expanded.
    for (int i = 0; i < colCount; ++i)
        fExpanded[size_t(i)] = Settings()->ValueDefault(SExpandedKeys[i], true).AsBoolean();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter);

    auto* columns = new QWidget(splitter);
    fColumns = new QHBoxLayout(columns);
    fColumns->setContentsMargins(0, 0, 0, 0);
    fColumns->setSpacing(2);

    sqlPopupMenu = new QMenu(this);
    sqlPopupMenu_InsertSQLSeparator = sqlPopupMenu->addAction(QStringLiteral("Insert SQL Statement Separator"));
    sqlPopupMenu_DefaultSQL = sqlPopupMenu->addAction(QStringLiteral("Set Data Class Default SQL"));
    sqlPopupMenu_AllDefaultSQLs =
        sqlPopupMenu->addAction(QStringLiteral("Set Data Class Default SQLs (Select, Insert, Update and Delete)"));

    // These three tables, like SExpandedKeys, are indexed by TColumn, so their order must follow
    // the enum.
    static const char* const captions[colCount] = {"Select SQL:", "Insert SQL:", "Update SQL:", "Delete SQL:"};
    static const char* const names[colCount] = {"sqlSelectEditor", "sqlInsertEditor", "sqlUpdateEditor",
                                                "sqlDeleteEditor"};
    static const char* const buttons[colCount] = {"btnSelectSQLHeader", "btnInsertSQLHeader", "btnUpdateQLHeader",
                                                  "btnDeleteSQLHeader"};
    for (int i = 0; i < colCount; ++i) {
        auto* panel = new QWidget(columns);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* header = new QHBoxLayout();
        header->setContentsMargins(2, 0, 2, 0);
        header->addWidget(new QLabel(QLatin1String(captions[i]), panel), 1);
        auto* button = new QToolButton(panel);
        button->setObjectName(QLatin1String(buttons[i]));
        button->setFixedSize(18, 18);
        header->addWidget(button);
        column->addLayout(header);
        auto* editor = new QsciScintilla(panel);
        editor->setObjectName(QLatin1String(names[i]));
        // The lexer is parented to its editor because setLexer does not take ownership of it.
        auto* lexer = new QsciLexerSQL(editor);
        lexer->setFont(font(), -1);
        editor->setLexer(lexer);
        // New lines end with a bare line feed, the form in which EditorText hands texts on and
        // CutStatements splits them.
        editor->setEolMode(QsciScintilla::EolUnix);
        editor->setEdgeMode(QsciScintilla::EdgeNone);
        editor->setTabIndents(false);
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint& APos) {
            // exec returns null when the menu is dismissed, and then none of the comparisons below
            // match. One menu serves all four editors, so the handler passes on the editor that
            // was clicked.
            QAction* chosen = sqlPopupMenu->exec(editor->mapToGlobal(APos));
            // Exceptions are caught here because they must not pass through Qt's signal delivery.
            try {
                if (chosen == sqlPopupMenu_InsertSQLSeparator) sqlPopupMenu_InsertSQLSeparator_OnClick(editor);
                if (chosen == sqlPopupMenu_DefaultSQL) sqlPopupMenu_DefaultSQL_OnClick(editor);
                if (chosen == sqlPopupMenu_AllDefaultSQLs) sqlPopupMenu_AllDefaultSQLs_OnClick(editor);
            } catch (const std::exception& e) {
                ShowException(e);
            }
        });
        column->addWidget(editor, 1);
        fColumns->addWidget(panel);
        fColumnPanels[size_t(i)] = panel;
        Editors[size_t(i)] = editor;
        HeaderButtons[size_t(i)] = button;
        // The index is captured by value, as the loop variable is gone by the time the button is
        // clicked.
        connect(button, &QToolButton::clicked, this, [this, i] { HeaderButton_OnClick(TColumn(i)); });
    }
    sqlSelectEditor = Editors[colSelect];
    sqlInsertEditor = Editors[colInsert];
    sqlUpdateEditor = Editors[colUpdate];
    sqlDeleteEditor = Editors[colDelete];

    auto* result = new QWidget(splitter);
    auto* resultLayout = new QVBoxLayout(result);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout();
    sqlEditorRunButton = new QPushButton(QStringLiteral("Execute &SQL"), result);
    sqlEditorRunButton->setObjectName(QStringLiteral("sqlEditorRunButton"));
    sqlEditorRunStorageCombo = new QComboBox(result);
    sqlEditorRunStorageCombo->setObjectName(QStringLiteral("sqlEditorRunStorageCombo"));
    sqlEditorRunLimitCombo = new QComboBox(result);
    sqlEditorRunLimitCombo->setObjectName(QStringLiteral("sqlEditorRunLimitCombo"));
    tools->addWidget(sqlEditorRunButton);
    tools->addWidget(sqlEditorRunStorageCombo, 1);
    tools->addWidget(sqlEditorRunLimitCombo);
    resultLayout->addLayout(tools);
    sqlRecordsView = new TDataRecordsView(result);
    sqlRecordsView->setObjectName(QStringLiteral("sqlRecordsView"));
    sqlRecordsView->Options().SetReadOnly(true);
    resultLayout->addWidget(sqlRecordsView, 1);
    result->setMinimumHeight(100);
    // Extra height goes to the editors, while the result pane keeps its size until the user moves
    // the splitter.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({400, 100});

    connect(sqlEditorRunButton, &QPushButton::clicked, this, [this] {
        try {
            sqlEditorRunButton_OnClick();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    });
    connect(sqlEditorRunStorageCombo, &QComboBox::currentIndexChanged, this,
            [this] { sqlEditorRunStorageCombo_OnChange(); });
    connect(sqlEditorRunLimitCombo, &QComboBox::currentIndexChanged, this,
            [this] { sqlEditorRunLimitCombo_OnChange(); });
    // Needs the column layout and the header buttons of all columns, so it comes after the loop.
    SqlEditor_ProccessHeaderClicks();
}

TClassDesignerSQL::~TClassDesignerSQL() = default;

ISettingsStorage* TClassDesignerSQL::Settings() {
    // The leading :: selects the global function; without it the name would find this method and
    // call itself.
    return ::Settings()->GetSettings(QStringLiteral("ClassDesigner"));
}

void TClassDesignerSQL::SqlEditor_Init(TYRClient* AClient, TDataClass* ADataClass, TClassDefinition* ADefinition) {
    // A second call, even for another class, changes nothing until SqlEditor_Uninit. A call with a
    // null class leaves through the return further down with fInitialized still false, so a later
    // call can still load.
    if (fInitialized) return;
    fClient = AClient;
    fDataClass = TRef<TDataClass>(ADataClass);
    fClassDefinition = ADefinition;
    SqlEditor_Clear();
    // Emptying an editor that held text counts as an edit, so the flag is reset to keep old
    // content from showing up as a change.
    for (QsciScintilla* editor : Editors)
        editor->setModified(false);
    if (!fDataClass) return;
    const bool custom = fDataClass->IsCustomClass();
    for (QsciScintilla* editor : Editors)
        editor->setEnabled(custom);
    if (custom && fClassDefinition) {
        const TClassDefinitionSQLs* sql = fClassDefinition->GetSQL();
        TClassDesignerUtils::LoadEditorLines(sqlSelectEditor, sql->GetSelect());
        TClassDesignerUtils::LoadEditorLines(sqlInsertEditor, StringList(sql->GetInsert()));
        TClassDesignerUtils::LoadEditorLines(sqlUpdateEditor, StringList(sql->GetUpdate()));
        TClassDesignerUtils::LoadEditorLines(sqlDeleteEditor, StringList(sql->GetDelete()));
    }
    FillStorageCombo();
    FillLimitCombo();
    fInitialized = true;
    SqlEditor_ProccessHeaderClicks();
}

void TClassDesignerSQL::FillStorageCombo() {
    // Clearing the combo and adding its first entry both move the current index and fire the
    // change signal. The raised counter makes the handler ignore this, otherwise the remembered
    // storage would be overwritten before it is read below.
    ++fFilling;
    sqlEditorRunStorageCombo->clear();
    const TRef<IStorage> primary = fClient && fDataClass ? fDataClass->GetPrimaryStorage() : TRef<IStorage>();
    if (primary) {
        // Entries carry bare pointers and hold no reference, so the storages must be kept alive
        // elsewhere while they are listed. They go in as IStorage pointers and must be cast back
        // from void* to that same type.
        sqlEditorRunStorageCombo->addItem(primary->GetLabel() + SPrimaryStorage,
                                          QVariant::fromValue(static_cast<void*>(primary.get())));
        TDataClassStorages* storages = fClient->GetStorages();
        const QString remembered = Settings()->ValueDefault(SStorageKey, QString()).AsString();
        int selected = -1;
        for (int32_t i = 0; storages && i < storages->Count(); ++i) {
            const TRef<IStorage> storage = storages->Get(i);
            // The primary storage already stands at index 0, so it is skipped here; names are
            // compared without regard to case.
            if (!storage || storage->GetName().compare(primary->GetName(), Qt::CaseInsensitive) == 0) continue;
            // The count is taken before the entry is added and is therefore its coming index: with
            // only the primary listed, the next storage gets 1.
            if (selected < 0 && storage->GetName() == remembered) selected = sqlEditorRunStorageCombo->count();
            sqlEditorRunStorageCombo->addItem(storage->GetLabel(), QVariant::fromValue(static_cast<void*>(storage.get())));
        }
        sqlEditorRunStorageCombo->setCurrentIndex(selected);
    }
    --fFilling;
}

void TClassDesignerSQL::FillLimitCombo() {
    ++fFilling;
    sqlEditorRunLimitCombo->clear();
    sqlEditorRunLimitCombo->addItems({QStringLiteral("FIRST 10"), QStringLiteral("TOP 10"), QStringLiteral("LIMIT 10")});
    // A stored text that matches no entry gives -1 and clears the selection. The run then passes
    // an empty limit to ApplyLimit, which leaves the statement unlimited.
    sqlEditorRunLimitCombo->setCurrentIndex(sqlEditorRunLimitCombo->findText(
        Settings()->ValueDefault(SLimitKey, QStringLiteral("FIRST 10")).AsString(), Qt::MatchExactly));
    --fFilling;
}

// Drops unsaved edits, so SqlEditor_Save has to come first if they are to be kept. Afterwards
// SqlEditor_Init can load a class again.
void TClassDesignerSQL::SqlEditor_Uninit() {
    SqlEditor_Clear();
    for (QsciScintilla* editor : Editors)
        editor->setModified(false);
    sqlRecordsView->SetSource(TVariant());
    fDataClass = nullptr;
    fClassDefinition = nullptr;
    fInitialized = false;
}

void TClassDesignerSQL::SqlEditor_Clear() {
    for (QsciScintilla* editor : Editors)
        editor->clear();
    fDefaultLoaded = {};
}

bool TClassDesignerSQL::EditorModified(TColumn AColumn) const {
    // Both flags are needed: a default loaded by the menu leaves the editor itself unmodified
    // although its text now differs from the definition.
    return Editors[size_t(AColumn)]->isModified() || fDefaultLoaded[size_t(AColumn)];
}

bool TClassDesignerSQL::Modified() const {
    for (int i = 0; i < colCount; ++i)
        if (EditorModified(TColumn(i))) return true;
    return false;
}

void TClassDesignerSQL::MarkDefaultLoaded(const QsciScintilla* AEditor) {
    for (int i = 0; i < colCount; ++i)
        if (Editors[size_t(i)] == AEditor) fDefaultLoaded[size_t(i)] = true;
}

void TClassDesignerSQL::SetReadOnly(bool AValue) {
    fReadOnly = AValue;
    for (QsciScintilla* editor : Editors)
        editor->setReadOnly(AValue);
    // The menu entries are disabled too, and CanUseDefaultSQL checks fReadOnly again for direct
    // calls to the default commands.
    for (QAction* action : {sqlPopupMenu_InsertSQLSeparator, sqlPopupMenu_DefaultSQL, sqlPopupMenu_AllDefaultSQLs})
        action->setEnabled(!AValue);
}

bool TClassDesignerSQL::IsSeparatorLine(const QString& ALine) {
    // The line must start with the marker, including its trailing blank: "--sql 2 (...)" counts,
    // while an indented marker or "--SQLite" is ordinary statement text.
    return ALine.startsWith(QStringLiteral("--SQL "), Qt::CaseInsensitive);
}

// Collects lines until a separator or the end of the text closes the statement. "A\n\n--SQL 2
// (...)\nB" gives "A\n" and "B\n": the blank line before the separator is trimmed to a single line
// feed, and B gains the one it lacked.
QStringList TClassDesignerSQL::CutStatements(const QString& AText) {
    QString text = AText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // A text ending with a line feed has no further line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    QStringList statements;
    QString current;
    const auto close = [&] {
        // The empty line that loading puts before a separator belongs to no statement.
        while (current.endsWith(QStringLiteral("\n\n")))
            current.chop(1);
        // Two separators in a row, or one at the very top, leave only blank text here and add no
        // statement.
        if (!current.trimmed().isEmpty()) statements << current;
        current.clear();
    };
    for (const QString& line : lines) {
        // Separator lines are the editor's own: they are made again on loading.
        if (IsSeparatorLine(line)) {
            close();
            continue;
        }
        current += line + u'\n';
    }
    // The last statement has no separator after it, so it is closed here.
    close();
    return statements;
}

void TClassDesignerSQL::SqlEditor_Save() {
    // Without a completed SqlEditor_Init or for a class that is not custom, nothing is written and
    // the definition is not marked.
    if (!fInitialized || !fDataClass || !fClassDefinition || !fDataClass->IsCustomClass()) return;
    TClassDefinitionSQLs* sql = fClassDefinition->GetSQL();
    // The select is one text and is stored whole, while the other three are cut into lists of
    // statements. Editors without a change leave the definition's text exactly as it was. The
    // modified flags stay set after saving, so Modified() remains true until the editors are
    // loaded or cleared anew.
    if (EditorModified(colSelect)) sql->SetSelect(EditorText(sqlSelectEditor));
    if (EditorModified(colInsert)) sql->SetInsert(DynArray(CutStatements(EditorText(sqlInsertEditor))));
    if (EditorModified(colUpdate)) sql->SetUpdate(DynArray(CutStatements(EditorText(sqlUpdateEditor))));
    if (EditorModified(colDelete)) sql->SetDelete(DynArray(CutStatements(EditorText(sqlDeleteEditor))));
    fClassDefinition->SetIsModified(true);
}

// ---------------------------------------------------------------------------------------------
// Columns

int TClassDesignerSQL::SqlEditor_PanelsExpandedCount() const {
    return int(std::count(fExpanded.begin(), fExpanded.end(), true));
}

int TClassDesignerSQL::ColumnShare(TColumn AColumn) const {
    if (!fExpanded[size_t(AColumn)]) return 5;
    // Indexed by the number of expanded columns, with each collapsed one taking 5. One open gives
    // 85 + 3 * 5 = 100, two give 2 * 45 + 2 * 5 = 100, three give 3 * 31 + 5 = 98 and four give 4
    // * 25 = 100. The layout uses these as proportions, so the sum need not be exactly 100.
    static const int shares[] = {85, 85, 45, 31, 25};
    return shares[std::clamp(SqlEditor_PanelsExpandedCount(), 0, 4)];
}

void TClassDesignerSQL::HeaderButton_OnClick(TColumn AColumn) {
    fExpanded[size_t(AColumn)] = !fExpanded[size_t(AColumn)];
    // Collapsing the only expanded column is undone on the spot; neither the layout nor the
    // settings have been touched by then.
    if (SqlEditor_PanelsExpandedCount() == 0) {
        fExpanded[size_t(AColumn)] = true;
        return;
    }
    SqlEditor_ProccessHeaderClicks();
}

void TClassDesignerSQL::SqlEditor_ProccessHeaderClicks() {
    for (int i = 0; i < colCount; ++i) {
        fColumns->setStretch(i, ColumnShare(TColumn(i)));
        HeaderButtons[size_t(i)]->setText(fExpanded[size_t(i)] ? QStringLiteral("-") : QStringLiteral("+"));
        // Each call stores the states of all columns, so a toggle is remembered without a separate
        // save.
        Settings()->SetValue(SExpandedKeys[i], fExpanded[size_t(i)]);
    }
}

// ---------------------------------------------------------------------------------------------
// Running the select

QString TClassDesignerSQL::ApplyLimit(const QString& AStatement, const QString& ALimit) {
    if (ALimit == QLatin1String("LIMIT 10")) {
        // The pattern is anchored to the end and allows trailing white space, so "... limit 10\n"
        // is not extended again. "SELECT * FROM T" becomes "SELECT * FROM T LIMIT 10".
        static const QRegularExpression limited(QStringLiteral("LIMIT\\s+10\\s*$"),
                                                QRegularExpression::CaseInsensitiveOption);
        return limited.match(AStatement).hasMatch() ? AStatement : AStatement + QStringLiteral(" LIMIT 10");
    }
    if (ALimit == QLatin1String("TOP 10") || ALimit == QLatin1String("FIRST 10")) return InsertClause(AStatement, ALimit);
    return AStatement;
}

void TClassDesignerSQL::sqlEditorRunButton_OnClick() {
    // The old rows go first, so a run that stops early or fails does not leave an earlier result
    // standing.
    sqlRecordsView->SetSource(TVariant());
    const QString statement = EditorText(sqlSelectEditor);
    const int entry = sqlEditorRunStorageCombo->currentIndex();
    if (statement.trimmed().isEmpty() || entry < 0 || !fClient || !fDataClass) return;
    auto* storage = static_cast<IStorage*>(sqlEditorRunStorageCombo->itemData(entry).value<void*>());
    if (!storage) return;
    // Kept before the statement is sent, so LastRunStatement also tells what was tried when the
    // execution throws.
    fLastRunStatement = ApplyLimit(statement, sqlEditorRunLimitCombo->currentText());
    const TRef<TDataRecords> records = fClient->ExecuteSQL<TDataRecords>(
        TStorageArray{TRef<IStorage>(storage)}, fDataClass.get(), fLastRunStatement, nullptr, nullptr);
    if (records) sqlRecordsView->SetSource(UIScript::VariantOf(records.get()));
}

void TClassDesignerSQL::sqlEditorRunStorageCombo_OnChange() {
    const int entry = sqlEditorRunStorageCombo->currentIndex();
    // An index of -1 means no selection and has no storage to remember.
    if (fFilling || entry < 0) return;
    if (auto* storage = static_cast<IStorage*>(sqlEditorRunStorageCombo->itemData(entry).value<void*>()))
        Settings()->SetValue(SStorageKey, storage->GetName());
}

void TClassDesignerSQL::sqlEditorRunLimitCombo_OnChange() {
    if (fFilling) return;
    Settings()->SetValue(SLimitKey, sqlEditorRunLimitCombo->currentText());
}

// ---------------------------------------------------------------------------------------------
// The context menu

void TClassDesignerSQL::sqlPopupMenu_InsertSQLSeparator_OnClick(QsciScintilla* AEditor) {
    // Accepts only one of the tab's own editors, and only while it can be edited.
    if (!AEditor || std::find(Editors.begin(), Editors.end(), AEditor) == Editors.end() || AEditor->isReadOnly())
        return;
    int count = 0;
    for (int line = 0; line < AEditor->lines(); ++line)
        if (IsSeparatorLine(AEditor->text(line))) ++count;
    int line = 0, index = 0;
    AEditor->getCursorPosition(&line, &index);
    // The line goes in at column 0 above the cursor's line, which thereby begins the next
    // statement. The number is existing separators plus one: with one present the new line reads
    // "--SQL 2", even when it is placed above the first. CutStatements ignores the number, so its
    // order does not matter.
    AEditor->insertAt(QStringLiteral("--SQL %1 (don't remove this separator line)\n").arg(count + 1), line, 0);
}

// Both default commands check this first, and DefaultQuery relies on it: it uses fClient and
// fDataClass without testing them.
bool TClassDesignerSQL::CanUseDefaultSQL(QsciScintilla* AEditor) const {
    if (!AEditor || std::find(Editors.begin(), Editors.end(), AEditor) == Editors.end() || fReadOnly) return false;
    const TRef<IStorages> working = fDataClass ? fDataClass->GetWorkingStorages() : TRef<IStorages>();
    return fClient && working && working->Count() > 0;
}

TRef<IQuery> TClassDesignerSQL::DefaultQuery(bool AWithID) {
    const TRef<ITransaction> transaction = fClient->AcquireTransaction();
    if (!transaction) return {};
    const TStorageArray storages = StorageArray(fDataClass->GetWorkingStorages());
    TRef<IQuery> query;
    {
        // A custom class's query reads through the class's own texts; the defaults are the
        // statements built from its tables, so the query is made while the texts step aside.
        const TOwnSQLsAside aside(fDataClass->GetDefinition());
        // The inner block ends right after this line, so the class's own texts are back before the
        // query is used any further.
        query = transaction->Query(storages, fDataClass.get(), QString(), true);
    }
    // Update and delete statements need this condition to address a single record by its ID;
    // select and insert are asked for without it.
    if (query && AWithID) query->Where(QStringLiteral("ID"), coEqual, TVariant(QStringLiteral(":ID")));
    return query;
}

void TClassDesignerSQL::sqlPopupMenu_DefaultSQL_OnClick(QsciScintilla* AEditor) {
    if (!CanUseDefaultSQL(AEditor)) return;
    // Only result 0, the position of "Yes" in the button list, goes on; any other answer leaves
    // the editor alone.
    if (ShowMessage(QStringLiteral("Reset data class SQL to default?"), {QStringLiteral("Yes"), QStringLiteral("No")},
                    IDI_QUESTION, 0, QString()) != 0)
        return;
    const TRef<IQuery> query = DefaultQuery(AEditor == sqlUpdateEditor || AEditor == sqlDeleteEditor);
    if (!query) return;
    const TSQLs sqls = query->SQLs();
    // Exactly one of these four tests matches, as CanUseDefaultSQL has already turned away foreign
    // editors.
    if (AEditor == sqlSelectEditor) TClassDesignerUtils::LoadEditorLines(AEditor, sqls.SelectSQL());
    if (AEditor == sqlInsertEditor) TClassDesignerUtils::LoadEditorLines(AEditor, sqls.InsertSQLs());
    if (AEditor == sqlUpdateEditor) TClassDesignerUtils::LoadEditorLines(AEditor, sqls.UpdateSQLs());
    if (AEditor == sqlDeleteEditor) TClassDesignerUtils::LoadEditorLines(AEditor, sqls.DeleteSQLs());
    // A reset is an edit of the class's texts.
    MarkDefaultLoaded(AEditor);
}

void TClassDesignerSQL::sqlPopupMenu_AllDefaultSQLs_OnClick(QsciScintilla* AEditor) {
    // The clicked editor matters only for this check; the command replaces the texts of all four.
    if (!CanUseDefaultSQL(AEditor)) return;
    if (ShowMessage(QStringLiteral("Reset all data class SQLs to default?"),
                    {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_QUESTION, 0, QString()) != 0)
        return;
    const TRef<IQuery> query = DefaultQuery(false);
    if (!query) return;
    TSQLs sqls = query->SQLs();
    // One query serves all four texts, so the order counts: select and insert are taken before
    // Where adds the ID condition, which stays in the query from then on.
    TClassDesignerUtils::LoadEditorLines(sqlSelectEditor, sqls.SelectSQL());
    TClassDesignerUtils::LoadEditorLines(sqlInsertEditor, sqls.InsertSQLs());
    query->Where(QStringLiteral("ID"), coEqual, TVariant(QStringLiteral(":ID")));
    // The statements are fetched again because the earlier set was taken before the ID condition
    // was added.
    sqls = query->SQLs();
    TClassDesignerUtils::LoadEditorLines(sqlUpdateEditor, sqls.UpdateSQLs());
    TClassDesignerUtils::LoadEditorLines(sqlDeleteEditor, sqls.DeleteSQLs());
    // With every editor marked, the next SqlEditor_Save writes all four texts.
    for (const QsciScintilla* editor : Editors)
        MarkDefaultLoaded(editor);
}
