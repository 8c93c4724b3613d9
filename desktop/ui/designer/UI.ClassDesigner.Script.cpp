// The class designer's Script tab: the class script in a code editor and, beside it, the members
// a script may override (the constructor, a property per field of the class and of each base class,
// the two command lists); a double click or Enter on a member inserts its template or goes to its
// code.
#include "desktop/ui/designer/UI.ClassDesigner.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include "Client/model/Client.DataClass.h"

#include "Common/Common.ClassFields.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>

namespace {

// Nodes with these texts carry no field pointer, so ScriptEditorOverrides_OnDblClick tells them
// apart by comparing the node text with these same constants.
const QString SConstructor = QStringLiteral("constructor()");
const QString SCommands = QStringLiteral("commands");
const QString SFileCommands = QStringLiteral("fileCommands");

// FieldJSName is a placeholder that the caller replaces wherever it occurs, also inside longer
// names: for Price, #get_FieldJSName becomes #get_Price. A calculated field gets stub bodies, any
// other forwards to the private accessors.
QString ThisFieldTemplate(bool ACalculated) {
    return ACalculated ? QStringLiteral("  get FieldJSName() {\n    return \"calculate the value\";\n  }\n"
                                        "  set FieldJSName(value) {\n    //do somethin with the value;\n  }\n")
                       : QStringLiteral("  get FieldJSName() {\n    return this.#get_FieldJSName();\n  }\n"
                                        "  set FieldJSName(value) {\n    this.#set_FieldJSName(value);\n  }\n");
}

const QString SInheritedFieldTemplate = QStringLiteral("  get FieldJSName() {\n    return super.FieldJSName;\n  }\n"
                                                       "  set FieldJSName(value) {\n    super.FieldJSName = value;\n  }\n");

// The empty last entry makes join() end with a line break after the closing brace. The caller adds
// one more, which leaves a blank line before the script that follows.
QStringList CommandsTemplate(bool AFileCommands) {
    QStringList lines{AFileCommands ? QStringLiteral("  get fileCommands() {") : QStringLiteral("  get commands() {"),
                      QStringLiteral("    return [{ "), QStringLiteral("      label: L`comand1`,")};
    if (!AFileCommands) lines << QStringLiteral("      group: ${DATACLASSJS}.dataClass?.classLabel,");
    lines << QStringLiteral("      visible?: true,") << QStringLiteral("      enabled?: true,")
          << QStringLiteral("      checked?: false,") << QStringLiteral("      command: ()=> {},")
          << QStringLiteral("      commands?: []") << QStringLiteral("    }];") << QStringLiteral("  }") << QString();
    return lines;
}

// The node's field, when it stands for one.
TClassField* NodeField(const QTreeWidgetItem* ANode) {
    // The tree keeps a raw pointer it doesn't own, so its nodes must not outlive the fields. The
    // constructor, command and base class nodes store null here.
    return static_cast<TClassField*>(ANode->data(0, Qt::UserRole).value<void*>());
}

} // namespace

void TClassDesigner::BuildScriptTab() {
    auto* layout = new QVBoxLayout(tsScript);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, tsScript);
    layout->addWidget(splitter);
    ScriptEditor = new QsciScintilla(splitter);
    ScriptEditor->setObjectName(QStringLiteral("ScriptEditor"));
    auto* lexer = new QsciLexerJavaScript(ScriptEditor);
    lexer->setFont(font(), -1);
    ScriptEditor->setLexer(lexer);
    // Matches the line ends that ScriptEditor_Init and the templates use, so typed and inserted
    // lines end alike.
    ScriptEditor->setEolMode(QsciScintilla::EolUnix);
    ScriptEditor->setEdgeMode(QsciScintilla::EdgeNone);
    ScriptEditor->setTabWidth(3);
    ScriptEditor->setTabIndents(false);
    // Stays so until ScriptEditor_Init sets it from the editing state.
    ScriptEditor->setReadOnly(true);
    ScriptEditorOverrides = new QTreeWidget(splitter);
    ScriptEditorOverrides->setObjectName(QStringLiteral("ScriptEditorOverrides"));
    ScriptEditorOverrides->setHeaderHidden(true);
    ScriptEditorOverrides->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ScriptEditorOverrides->setSelectionBehavior(QAbstractItemView::SelectRows);
    ScriptEditorOverrides->setRootIsDecorated(true);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({600, 200});
    // The handler reads the tree's current item instead of the clicked one, so it can also run
    // without a mouse event.
    connect(ScriptEditorOverrides, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem*, int) { ScriptEditorOverrides_OnDblClick(); });
}

// Loads once; further calls do nothing until ScriptEditor_Uninit resets the flag. A null class
// empties both panes but leaves the flag unset, so a later call with a class still loads.
void TClassDesigner::ScriptEditor_Init(TDataClass* ADataClass) {
    if (fScriptEditor_Initialized) return;
    ScriptEditor->clear();
    if (ADataClass) {
        ScriptEditor->setText(QString(ADataClass->GetScript()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // Setting the text counts as a change, so without this ScriptModified would report an edit
        // right after loading.
        ScriptEditor->setModified(false);
        fScriptEditor_Initialized = true;
    }
    ScriptEditor->setReadOnly(!IsEditing());
    ScriptEditor_OverridesInit(ADataClass);
}

void TClassDesigner::ScriptEditor_OverridesInit(TDataClass* ADataClass) {
    ScriptEditorOverrides->setUpdatesEnabled(false);
    ScriptEditorOverrides->clear();
    if (ADataClass) _LoadClassFields(nullptr, ADataClass, true, true);
    ScriptEditorOverrides->expandAll();
    ScriptEditorOverrides->setUpdatesEnabled(true);
}

// A null AParent stands for the designed class: its fields come from fClassDefinition and its base
// from fBaseClass, while deeper levels ask AClass itself. With base B, whose base is C, the top
// level holds the constructor, the own fields, B and the two command lists; C sits inside B, after
// B's fields. The recursion ends at a class without a base.
void TClassDesigner::_LoadClassFields(QTreeWidgetItem* AParent, IDataClass* AClass, bool AWithConstructor,
                                      bool AWithCommands) {
    const auto add = [this, AParent](const QString& AText, const char* AIcon, TClassField* AField) {
        auto* node = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(ScriptEditorOverrides);
        node->setText(0, AText);
        // Must be stored as void*, the type NodeField reads back.
        node->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(AField)));
        if (fIcons) {
            const int image = fIcons->GetIndexByName(QLatin1String(AIcon));
            if (image >= 0) node->setIcon(0, QIcon(fIcons->Pixmap(image)));
        }
        return node;
    };
    if (AWithConstructor) add(SConstructor, "sugar-cube", nullptr);
    TClassFields* fields = AParent ? AClass->GetFields() : fClassDefinition->GetFields();
    for (TClassField* field : *fields)
        if (!field->GetJavaScriptName().isEmpty()) add(field->GetJavaScriptName(), "sugar-cube", field);
    // The designed class's base is the one the Class tab shows.
    const TRef<IDataClass> base = AParent ? AClass->GetBaseClass() : fBaseClass;
    if (base)
        _LoadClassFields(add(QStringLiteral("%1 (%2)").arg(base->GetJSName(), base->GetName()), "data-sheet", nullptr),
                         base.get(), false, false);
    if (AWithCommands) {
        add(SCommands, "sugar-cube", nullptr);
        add(SFileCommands, "sugar-cube", nullptr);
    }
}

// Drops the text without saving it. The nodes go too, and with them their raw field pointers.
void TClassDesigner::ScriptEditor_Uninit() {
    ScriptEditor->clear();
    ScriptEditor->setModified(false);
    ScriptEditorOverrides->clear();
    fScriptEditor_Initialized = false;
}

bool TClassDesigner::ScriptModified() const {
    return fScriptEditor_Initialized && ScriptEditor->isModified();
}

// Returns the first zero-based line that contains the text, or -1. The match is exact and
// case-sensitive within one line, so callers must spell the text as the templates write it.
int TClassDesigner::_Exists(const QString& AText) const {
    for (int line = 0; line < ScriptEditor->lines(); ++line)
        if (ScriptEditor->text(line).contains(AText)) return line;
    return -1;
}

QString TClassDesigner::ScriptClassJSName() const {
    return fDataClass ? fDataClass->GetJSName() : QString();
}

// Each kind of member follows the same three steps: go to its code if the script has it, only
// place the caret when not editing, otherwise insert the template and put the caret in its body.
void TClassDesigner::ScriptEditorOverrides_OnDblClick() {
    QTreeWidgetItem* node = ScriptEditorOverrides->currentItem();
    if (!node || !fDataClass) return;
    const bool readOnly = !IsEditing();
    const QString classJS = ScriptClassJSName();
    // Inserting keeps the editor's own read-only state out of the way.
    const bool editorReadOnly = ScriptEditor->isReadOnly();
    ScriptEditor->setReadOnly(false);
    // Groups the inserts below, so one undo takes back both the added line break and the template.
    // Every way out must end the group and restore the read-only state.
    ScriptEditor->beginUndoAction();
    int caretLine = 0, caretColumn = 0;
    if (TClassField* field = NodeField(node)) {
        // Only fields of the designed class sit at the top level; inherited ones have a base class
        // node as parent.
        const bool own = node->parent() == nullptr;
        const QString js = field->GetJavaScriptName();
        // The bracket keeps Price from matching PriceList. The setter is tried only when there is
        // no getter.
        int found = _Exists(QStringLiteral("get %1(").arg(js));
        if (found < 0) found = _Exists(QStringLiteral("set %1(").arg(js));
        // Column 4 is the start of the body. Column 24 lies beyond "    return super.", which
        // takes 17 characters; for Price the line has 23, so the caret ends up at its end.
        caretColumn = own ? 4 : 24;
        if (found >= 0) {
            caretLine = found + 1;
        } else if (readOnly) {
            caretLine = 1;
        } else {
            const QString text = own ? ThisFieldTemplate(field->GetKind() == TDataClassField::Calculated)
                                     : SInheritedFieldTemplate;
            // The getter starts on the line after the script's last one.
            const QString script = ScriptEditor->text();
            const int start = script.isEmpty() ? 0 : ScriptEditor->lines() - (script.endsWith(u'\n') ? 1 : 0);
            if (!script.isEmpty() && !script.endsWith(u'\n')) ScriptEditor->append(QStringLiteral("\n"));
            ScriptEditor->append(QString(text).replace(QStringLiteral("FieldJSName"), js));
            caretLine = start + 1;
        }
    } else if (node->text(0) == SConstructor) {
        const int found = _Exists(QStringLiteral("constructor(dataClass = %1.#dataClass)").arg(classJS));
        caretColumn = 4;
        if (found >= 0) {
            caretLine = found + 1;
        } else if (readOnly) {
            caretLine = 0;
        } else {
            ScriptEditor->insertAt(QStringLiteral("  constructor(dataClass = %1.#dataClass) {\n    super(dataClass);\n  }\n\n")
                                       .arg(classJS),
                                   0, 0);
            caretLine = 1;
        }
    } else if (node->text(0) == SCommands || node->text(0) == SFileCommands) {
        const bool files = node->text(0) == SFileCommands;
        // "get commands()" doesn't occur in "get fileCommands()", so the two lists can't be
        // mistaken for each other.
        const int found = _Exists(files ? QStringLiteral("get fileCommands()") : QStringLiteral("get commands()"));
        caretColumn = 15;
        if (found >= 0) {
            caretLine = found + 2;
        } else if (readOnly) {
            caretLine = 1;
        } else {
            ScriptEditor->insertAt(
                CommandsTemplate(files).join(u'\n').replace(QStringLiteral("${DATACLASSJS}"), classJS) + u'\n', 0, 0);
            caretLine = 2;
        }
    } else {
        // A base class node has no code of its own: caret and focus stay where they are.
        ScriptEditor->endUndoAction();
        ScriptEditor->setReadOnly(editorReadOnly);
        return;
    }
    ScriptEditor->endUndoAction();
    ScriptEditor->setReadOnly(editorReadOnly);
    // A column past the line's end stays at its end.
    caretLine = std::clamp(caretLine, 0, std::max(0, ScriptEditor->lines() - 1));
    // The editor returns the line with its line break, which must not count, or the caret could
    // land behind it.
    QString line = ScriptEditor->text(caretLine);
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    ScriptEditor->setCursorPosition(caretLine, std::min(caretColumn, int(line.size())));
    ScriptEditor->setFocus();
}
