// The rich text editor: a word-processor style control (a text edit with a toolbar, a popup menu
// and a status bar) whose Text is rich text markup, bound to a file through Path.
#include "desktop/ui/documents/UI.RichTextEditor.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.Settings.h"
#include "Common/Common.Stream.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// ReplaceOne puts the count in by a plain text replace of "%d", so the placeholder must stay
// spelled exactly so for the number to appear.
const QString SReplaced = QStringLiteral("Replaced %d occurances.");
const QString SNotFound = QStringLiteral("The search text is not found.");
// Both filters are in the "label|pattern" form and must pass through DialogFilter before a Qt file
// dialog can use them.
const QString SRtfFilter = QStringLiteral("Rich Text Files (*.RTF)|*.RTF");
const QString STxtFilter = QStringLiteral("Plain text (*.TXT)|*.TXT");

// A filter of the "label|pattern|label|pattern" form as the file dialogs take it.
QString DialogFilter(const QString& AFilter) {
    // The parts are taken in pairs, so a trailing label without a pattern is dropped and an empty
    // filter gives an empty string. "Plain text (*.TXT)|*.TXT;*.txt" becomes "Plain text (*.TXT)
    // (*.TXT *.txt)": Qt wants the patterns in brackets after the label, parted by spaces, and the
    // filters parted by ";;".
    const QStringList parts = AFilter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + parts[i + 1].trimmed().replace(u';', u' ') + u')';
    return filters.join(QStringLiteral(";;"));
}

// An information box with the caption "Information".
void Inform(const QString& AText) {
    // The active window is the parent, so the box opens over whichever window is in use, be it the
    // editor's or the find dialog.
    TMessageDialog dialog(QApplication::activeWindow());
    dialog.Prepare(AText, {QStringLiteral("OK")}, IDI_INFORMATION, 0, QString());
    dialog.setWindowTitle(QStringLiteral("Information"));
    dialog.exec();
}

// The font for the edit area. QFontInfo tells which family the system really matched, so a
// differing name means that Segoe UI is not installed and the application font is taken instead.
// Size and style are set after that choice, so they hold for either font.
QFont EditorFont() {
    QFont font(QStringLiteral("Segoe UI"));
    if (QFontInfo(font).family() != font.family()) font = QApplication::font();
    font.setPixelSize(13);
    font.setBold(false);
    font.setItalic(false);
    return font;
}

// Registration happens while the program's static data is initialised. The callback turns a bare
// TRichTextEditor into a working one by calling BuildForm; its static_cast relies on this resource
// name being used for no other class.
const bool SRegistered = [] {
    TVisualControl::RegisterResource(QStringLiteral("TRichTextEditor"), [](TVisualControl* AControl) {
        static_cast<TRichTextEditor*>(AControl)->BuildForm();
    });
    return true;
}();

} // namespace

// ---------------------------------------------------------------------------------------------
// TRichEditEx

TRichEditEx::TRichEditEx(QWidget* AParent) : QTextEdit(AParent) {
    setFrameShape(QFrame::NoFrame);
    // Tab is typed into the text instead of moving the focus to the next control.
    setTabChangesFocus(false);
    setAcceptRichText(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(2);
    setFont(EditorFont());
}

// ---------------------------------------------------------------------------------------------
// TRichTextFindDialog

TRichTextFindDialog::TRichTextFindDialog(TRichTextEditor* AEditor, bool AReplace) : TYRForm(AEditor) {
    // One class serves as both dialogs; AReplace decides the caption and which controls are shown.
    // All the controls are created either way, so FindOne and ReplaceOne can read them without
    // asking which dialog they got.
    setWindowTitle(AReplace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    // Not modal, so the text can still be edited and the caret moved while the dialog stays open.
    setModal(false);
    auto* grid = new QGridLayout(this);
    FindEdit = new QLineEdit(this);
    ReplaceEdit = new QLineEdit(this);
    MatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    WholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    Up = new QRadioButton(QStringLiteral("&Up"), direction);
    Down = new QRadioButton(QStringLiteral("&Down"), direction);
    Down->setChecked(true);
    auto* directions = new QHBoxLayout(direction);
    directions->addWidget(Up);
    directions->addWidget(Down);
    FindNextButton = new QPushButton(QStringLiteral("&Find Next"), this);
    ReplaceButton = new QPushButton(QStringLiteral("&Replace"), this);
    ReplaceAllButton = new QPushButton(QStringLiteral("Replace &All"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    grid->addWidget(new QLabel(QStringLiteral("Fi&nd what:"), this), 0, 0);
    grid->addWidget(FindEdit, 0, 1);
    grid->addWidget(FindNextButton, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Re&place with:"), this), 1, 0);
    grid->addWidget(ReplaceEdit, 1, 1);
    grid->addWidget(ReplaceButton, 1, 2);
    grid->addWidget(MatchCase, 2, 0, 1, 2);
    grid->addWidget(ReplaceAllButton, 2, 2);
    grid->addWidget(WholeWord, 3, 0, 1, 2);
    grid->addWidget(cancel, 3, 2);
    grid->addWidget(direction, 4, 0, 1, 2);
    // The "Replace with" label has no member of its own, so it is fetched from its grid cell, row
    // 1 and column 0. Moving the label in the grid means changing this too.
    for (QWidget* replaceOnly : std::initializer_list<QWidget*>{ReplaceEdit, ReplaceButton, ReplaceAllButton,
                                                                grid->itemAtPosition(1, 0)->widget()})
        replaceOnly->setVisible(AReplace);
    // The replace dialog searches forward: FindOne ignores Up when it is not visible, so hiding
    // the group also switches the direction off.
    direction->setVisible(!AReplace);
    FindNextButton->setDefault(true);
    // The buttons hand the dialog itself to the editor, which reads the search text and the
    // options from it at each click. With AEditor as the context object the connections end when
    // the editor is destroyed.
    connect(FindNextButton, &QPushButton::clicked, AEditor, [this, AEditor] { AEditor->FindOne(*this, false); });
    connect(ReplaceButton, &QPushButton::clicked, AEditor, [this, AEditor] { AEditor->ReplaceOne(*this, false); });
    connect(ReplaceAllButton, &QPushButton::clicked, AEditor, [this, AEditor] { AEditor->ReplaceOne(*this, true); });
    // Cancel hides the dialog without destroying it, so the search text and options are still
    // there when FindDialog or ReplaceDialog shows it again.
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
}

// ---------------------------------------------------------------------------------------------
// TRichTextEditor

TRichTextEditor::TRichTextEditor(QWidget* AParent) : TVisualControl(AParent) {
    (void)SRegistered;
    // No child widget exists yet at this point; BuildForm makes them. Methods that reach for
    // Editor, the toolbar or the status panels therefore need BuildForm to have run.
    setWindowTitle(QStringLiteral("Text Editor"));
    resize(640, 480);
}

TRichTextEditor::~TRichTextEditor() {
    // Editor is a child widget, so it is destroyed by the base class after this destructor has
    // finished. Cutting its signals here keeps its teardown from calling EditorChange or
    // EditorSelectionChange on an object that is already half gone. Editor is null if BuildForm
    // did not run.
    if (Editor) disconnect(Editor, nullptr, this, nullptr);
}

// Builds the control from top to bottom: toolbar, text area, status bar, popup menu. The signals
// are connected after that, because their handlers use widgets from all of these parts, and the
// last two calls bring the display in line with the empty document.
void TRichTextEditor::BuildForm() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QColor face = TStyleColors::ToQColor(TStyleColors::EffectiveStyleColor(SystemColor(15)));

    MainToolBar = new QToolBar(this);
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    MainToolBar->setIconSize(QSize(24, 24));
    // The bar paints its palette's Window colour itself with this set; without it the face colour
    // given below might not show. The status bar is treated alike.
    MainToolBar->setAutoFillBackground(true);
    QPalette bar = MainToolBar->palette();
    bar.setColor(QPalette::Window, face);
    MainToolBar->setPalette(bar);
    layout->addWidget(MainToolBar);

    // A button of the toolbar: its theme icon, or a short caption where the desktop has none.
    const auto button = [this](QToolButton*& AButton, const char* AName, const QString& AHint, const char* AIcon,
                               const QString& AShort, bool ACheckable = false) {
        // AButton is a reference to the member pointer, so the call both creates the button and
        // fills in the member.
        AButton = new QToolButton(MainToolBar);
        AButton->setObjectName(QLatin1String(AName));
        AButton->setToolTip(AHint);
        AButton->setMinimumSize(31, 30);
        AButton->setCheckable(ACheckable);
        // A click must not take the focus from the text, so that typing goes on at the caret right
        // after a format button is used.
        AButton->setFocusPolicy(Qt::NoFocus);
        const QIcon icon = QIcon::fromTheme(QLatin1String(AIcon));
        // A caption may need more room than an icon, so a text button is limited in height and may
        // grow in width, while an icon button is fixed at 31 by 30.
        if (icon.isNull()) {
            AButton->setText(AShort);
            AButton->setMaximumHeight(30);
            AButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        } else {
            AButton->setIcon(icon);
            AButton->setFixedSize(31, 30);
        }
        MainToolBar->addWidget(AButton);
        return AButton;
    };
    button(Toolbar_Open, "Toolbar_Open", QStringLiteral("Open"), "document-open", QStringLiteral("Open"));
    button(ToolButton_Save, "ToolButton_Save", QStringLiteral("Save"), "document-save", QStringLiteral("Save"));
    button(ToolButton_SaveAs, "ToolButton_SaveAs", QStringLiteral("Save as..."), "document-save-as",
           QStringLiteral("As"));
    SaveAsPopupMenu = new QMenu(this);
    QAction* saveRtf = SaveAsPopupMenu->addAction(QStringLiteral("Rich text format (.rtf)"));
    QAction* saveTxt = SaveAsPopupMenu->addAction(QStringLiteral("Plain text (.txt)"));
    ToolButton_SaveAs->setMenu(SaveAsPopupMenu);
    // The button itself has no action: a click opens the menu at once, and the two entries choose
    // the format for SaveFile.
    ToolButton_SaveAs->setPopupMode(QToolButton::InstantPopup);
    button(ToolButton_Print, "ToolButton_Print", QStringLiteral("Print"), "document-print", QStringLiteral("Print"));
    MainToolBar->addSeparator();
    button(ToolButton_Cut, "ToolButton_Cut", QStringLiteral("Cut (Ctrl+X)"), "edit-cut", QStringLiteral("Cut"));
    button(ToolButton_Copy, "ToolButton_Copy", QStringLiteral("Copy (Ctrl+C)"), "edit-copy", QStringLiteral("Copy"));
    button(ToolButton_Paste, "ToolButton_Paste", QStringLiteral("Paste (Ctrl+P)"), "edit-paste",
           QStringLiteral("Paste"));
    button(ToolButton_SelectAll, "ToolButton_SelectAll", QStringLiteral("Select All (Ctrl+A)"), "edit-select-all",
           QStringLiteral("All"));
    button(ToolButton_InsertImage, "ToolButton_InsertImage", QStringLiteral("Insert Image"), "insert-image",
           QStringLiteral("Img"));
    MainToolBar->addSeparator();
    ToolbarFontNameCombo = new QFontComboBox(MainToolBar);
    ToolbarFontNameCombo->setObjectName(QStringLiteral("ToolbarFontNameCombo"));
    ToolbarFontNameCombo->setFocusPolicy(Qt::ClickFocus);
    ToolbarFontNameCombo->setMaximumWidth(150);
    MainToolBar->addWidget(ToolbarFontNameCombo);
    ToolberFontSizeCombo = new QComboBox(MainToolBar);
    ToolberFontSizeCombo->setObjectName(QStringLiteral("ToolberFontSizeCombo"));
    // Editable, so a size outside the list can be typed in; FontSizeChange checks what was
    // entered.
    ToolberFontSizeCombo->setEditable(true);
    ToolberFontSizeCombo->setFocusPolicy(Qt::ClickFocus);
    for (const int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        ToolberFontSizeCombo->addItem(QString::number(size));
    ToolberFontSizeCombo->addItem(QString());
    ToolberFontSizeCombo->setCurrentText(QStringLiteral("10"));
    MainToolBar->addWidget(ToolberFontSizeCombo);
    ToolbarFontColorBox = new QComboBox(MainToolBar);
    ToolbarFontColorBox->setObjectName(QStringLiteral("ToolbarFontColorBox"));
    ToolbarFontColorBox->setFocusPolicy(Qt::ClickFocus);
    // The colour is stored as item data next to its name. The activated handler reads it from
    // there, and EditorSelectionChange finds the entry again by the colour at the caret.
    for (const char* name : {"black", "maroon", "green", "olive", "navy", "purple", "teal", "gray", "silver",
                             "red", "lime", "yellow", "blue", "fuchsia", "aqua", "white"}) {
        const QColor color(QString::fromLatin1(name));
        QPixmap swatch(12, 12);
        swatch.fill(color);
        ToolbarFontColorBox->addItem(QIcon(swatch), QLatin1String(name), color);
    }
    MainToolBar->addWidget(ToolbarFontColorBox);
    MainToolBar->addSeparator();
    button(ToolButton_Bold, "ToolButton_Bold", QStringLiteral("Bold (Ctrl+B)"), "format-text-bold",
           QStringLiteral("B"), true);
    button(ToolButton_Italic, "ToolButton_Italic", QStringLiteral("Italic (Ctrl+I)"), "format-text-italic",
           QStringLiteral("I"), true);
    button(ToolButton_Underline, "ToolButton_Underline", QStringLiteral("Underline (Ctrl+U)"),
           "format-text-underline", QStringLiteral("U"), true);
    button(ToolButton_Bullets, "ToolButton_Bullets", QStringLiteral("Bulleted"), "format-list-unordered",
           QStringLiteral("\u2022"), true);
    button(ToolButton_Indent, "ToolButton_Indent", QStringLiteral("Indent"), "format-indent-more",
           QStringLiteral("\u2192"));
    button(ToolButton_Outdent, "ToolButton_Outdent", QStringLiteral("Outdent"), "format-indent-less",
           QStringLiteral("\u2190"));
    button(ToolButton_Superscript, "ToolButton_Superscript", QStringLiteral("Superscript (Ctrl+'+')"),
           "format-text-superscript", QStringLiteral("x\u00B2"), true);
    button(ToolButton_Subscript, "ToolButton_Subscript", QStringLiteral("Supbscript (Ctrl+'=')"),
           "format-text-subscript", QStringLiteral("x\u2082"), true);
    MainToolBar->addSeparator();
    button(ToolButton_AlignLeft, "ToolButton_AlignLeft", QStringLiteral("Align Left (Ctrl+L)"),
           "format-justify-left", QStringLiteral("\u2261L"), true);
    button(ToolButton_AlignCenter, "ToolButton_AlignCenter", QStringLiteral("Align Center (Ctrl+E)"),
           "format-justify-center", QStringLiteral("\u2261C"), true);
    button(ToolButton_AlignRight, "ToolButton_AlignRight", QStringLiteral("Align Right (Ctrl+R)"),
           "format-justify-right", QStringLiteral("\u2261R"), true);
    MainToolBar->addSeparator();
    button(ToolButton_Find, "ToolButton_Find", QStringLiteral("Find in text... (Ctrl+F)"), "edit-find",
           QStringLiteral("Find"));
    button(ToolButton_Replace, "ToolButton_Replace", QStringLiteral("Replace in text..."), "edit-find-replace",
           QStringLiteral("Repl"));
    button(ToolButton_Delete, "ToolButton_Delete", QStringLiteral("Delete selected"), "edit-delete",
           QStringLiteral("Del"));
    button(ToolButton_Undo, "ToolButton_Undo", QStringLiteral("Undo (Ctrl+Z)"), "edit-undo", QStringLiteral("Undo"));
    // A widget added to a QToolBar is shown and hidden through the action that the toolbar made
    // for it; hiding the button itself would not last. The three hidden buttons still exist, and
    // other methods go on enabling and disabling them.
    for (QAction* action : MainToolBar->actions())
        if (MainToolBar->widgetForAction(action) == ToolButton_SelectAll ||
            MainToolBar->widgetForAction(action) == ToolButton_Delete ||
            MainToolBar->widgetForAction(action) == ToolButton_Undo)
            action->setVisible(false);

    Editor = new TRichEditEx(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    layout->addWidget(Editor, 1);
    setTabOrder(Editor, ToolbarFontNameCombo);

    StatusBar = new QWidget(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setAutoFillBackground(true);
    QPalette status = StatusBar->palette();
    status.setColor(QPalette::Window, face);
    StatusBar->setPalette(status);
    auto* panels = new QHBoxLayout(StatusBar);
    panels->setContentsMargins(2, 1, 2, 1);
    const int widths[] = {70, 90, 70};
    // Starting texts. The calls at the end of BuildForm replace them: the first two get the real
    // caret position and the third is emptied.
    const QString texts[] = {QStringLiteral("Line: 0"), QStringLiteral("Column: 0"), QStringLiteral("Modified")};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(texts[i], StatusBar);
        StatusPanels[i]->setFixedWidth(widths[i]);
        panels->addWidget(StatusPanels[i]);
    }
    panels->addStretch(1);
    layout->addWidget(StatusBar);

    PopupMenu = new QMenu(this);
    connect(PopupMenu->addAction(QStringLiteral("Cut")), &QAction::triggered, Editor, &QTextEdit::cut);
    connect(PopupMenu->addAction(QStringLiteral("Copy")), &QAction::triggered, Editor, &QTextEdit::copy);
    connect(PopupMenu->addAction(QStringLiteral("Paste")), &QAction::triggered, Editor, &QTextEdit::paste);
    PopupMenu->addSeparator();
    connect(PopupMenu->addAction(QStringLiteral("Font")), &QAction::triggered, this, [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, Editor->currentFont(), this);
        if (!ok) return;
        // setFont puts all the properties of the chosen font into the format, so family, size,
        // weight and style are applied together, unlike the toolbar buttons, which change one
        // property each.
        QTextCharFormat format;
        format.setFont(font);
        ApplyCharFormat(format);
    });
    connect(PopupMenu->addAction(QStringLiteral("Bullets")), &QAction::triggered, this, [this] {
        // toggle() flips the button without emitting clicked, so the clicked handler of the
        // Bullets button does not run and ToggleBullets has to be called here.
        ToolButton_Bullets->toggle();
        ToggleBullets(ToolButton_Bullets->isChecked());
    });

    // Text, caret, selection and format changes all lead to a refresh of the toolbar. EditorChange
    // also looks after the modified state, the Undo button and OnChange.
    connect(Editor, &QTextEdit::textChanged, this, &TRichTextEditor::EditorChange);
    connect(Editor, &QTextEdit::cursorPositionChanged, this, &TRichTextEditor::EditorSelectionChange);
    connect(Editor, &QTextEdit::selectionChanged, this, &TRichTextEditor::EditorSelectionChange);
    connect(Editor, &QTextEdit::currentCharFormatChanged, this, &TRichTextEditor::EditorSelectionChange);
    // Two filters are needed because key presses arrive at the text edit itself, while mouse
    // presses arrive at its viewport.
    Editor->installEventFilter(this);
    Editor->viewport()->installEventFilter(this);

    // The lambda drops the checked flag that clicked carries; the empty name makes OpenFile ask
    // for a file.
    connect(Toolbar_Open, &QToolButton::clicked, this, [this] { OpenFile(QString()); });
    connect(ToolButton_Save, &QToolButton::clicked, this, &TRichTextEditor::ToolButton_SaveClick);
    connect(saveRtf, &QAction::triggered, this, [this] { SaveFile(true, false); });
    connect(saveTxt, &QAction::triggered, this, [this] { SaveFile(true, true); });
    connect(ToolButton_Print, &QToolButton::clicked, this, [this] {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted) return;
        printer.setDocName(QString());
        Editor->document()->print(&printer);
    });
    connect(ToolButton_Cut, &QToolButton::clicked, Editor, &QTextEdit::cut);
    connect(ToolButton_Copy, &QToolButton::clicked, Editor, &QTextEdit::copy);
    connect(ToolButton_Paste, &QToolButton::clicked, Editor, &QTextEdit::paste);
    connect(ToolButton_SelectAll, &QToolButton::clicked, Editor, &QTextEdit::selectAll);
    // textCursor() returns a copy, but the removal acts on the document that the copy belongs to,
    // so it need not be set back.
    connect(ToolButton_Delete, &QToolButton::clicked, this, [this] { Editor->textCursor().removeSelectedText(); });
    connect(ToolButton_Undo, &QToolButton::clicked, Editor, &QTextEdit::undo);
    connect(ToolButton_InsertImage, &QToolButton::clicked, this, [this] { InsertImage(); });
    connect(ToolbarFontNameCombo, &QFontComboBox::currentFontChanged, this, [this](const QFont& AFont) {
        // EditorSelectionChange moves this combo to the font at the caret. Applying that font
        // again would turn a mere caret move into an edit.
        if (fUpdating) return;
        QTextCharFormat format;
        format.setFontFamilies({AFont.family()});
        ApplyCharFormat(format);
    });
    // textActivated comes when the user picks an entry or presses Enter, not at each typed digit,
    // so typing 12 does not apply size 1 on the way.
    connect(ToolberFontSizeCombo, &QComboBox::textActivated, this, &TRichTextEditor::FontSizeChange);
    connect(ToolbarFontColorBox, &QComboBox::activated, this, [this](int AIndex) {
        if (fUpdating) return;
        QTextCharFormat format;
        format.setForeground(ToolbarFontColorBox->itemData(AIndex).value<QColor>());
        ApplyCharFormat(format);
    });
    // Connects a checkable button to one character property. By the time clicked is emitted the
    // button has already changed, so isChecked() is the wanted new state. The format starts empty
    // and ASet fills in one property, so merging it leaves the rest of the text's format alone:
    // Bold on italic text gives bold italic.
    const auto style = [this](QToolButton* AButton, const std::function<void(QTextCharFormat&, bool)>& ASet) {
        connect(AButton, &QToolButton::clicked, this, [this, AButton, ASet] {
            QTextCharFormat format;
            ASet(format, AButton->isChecked());
            ApplyCharFormat(format);
        });
    };
    style(ToolButton_Bold, [](QTextCharFormat& F, bool On) { F.setFontWeight(On ? QFont::Bold : QFont::Normal); });
    style(ToolButton_Italic, [](QTextCharFormat& F, bool On) { F.setFontItalic(On); });
    style(ToolButton_Underline, [](QTextCharFormat& F, bool On) { F.setFontUnderline(On); });
    // Superscript and subscript are values of the same property, so switching one on replaces the
    // other, and switching either off returns to normal alignment.
    style(ToolButton_Superscript, [](QTextCharFormat& F, bool On) {
        F.setVerticalAlignment(On ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal);
    });
    style(ToolButton_Subscript, [](QTextCharFormat& F, bool On) {
        F.setVerticalAlignment(On ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal);
    });
    connect(ToolButton_Bullets, &QToolButton::clicked, this, [this](bool AOn) { ToggleBullets(AOn); });
    connect(ToolButton_Indent, &QToolButton::clicked, this, [this] { ChangeIndent(10); });
    connect(ToolButton_Outdent, &QToolButton::clicked, this, [this] { ChangeIndent(-10); });
    connect(ToolButton_AlignLeft, &QToolButton::clicked, this, [this] { SetAlignment(Qt::AlignLeft); });
    connect(ToolButton_AlignCenter, &QToolButton::clicked, this, [this] { SetAlignment(Qt::AlignHCenter); });
    connect(ToolButton_AlignRight, &QToolButton::clicked, this, [this] { SetAlignment(Qt::AlignRight); });
    connect(ToolButton_Find, &QToolButton::clicked, this, [this] {
        // The selection is dropped with the caret left in place, so the search begins at the caret
        // and not at the edge of a selection.
        QTextCursor cursor = Editor->textCursor();
        cursor.clearSelection();
        Editor->setTextCursor(cursor);
        FindDialog()->show();
    });
    connect(ToolButton_Replace, &QToolButton::clicked, this, [this] {
        // With nothing selected, the first press of Replace just finds a match, because ReplaceOne
        // replaces the selected text if it equals the search text.
        QTextCursor cursor = Editor->textCursor();
        cursor.clearSelection();
        Editor->setTextCursor(cursor);
        ReplaceDialog()->show();
    });

    // The document starts unmodified, which also empties the third status panel and disables Save.
    SetModified(false);
    EditorSelectionChange();
}

// Settings are kept apart for each application: in one named "Notes", "openSaveDir" is stored as
// "Notes.RichEditView.openSaveDir". Without a tag or an application a common prefix is used.
// Changing either form cuts the control off from values already stored.
QString TRichTextEditor::SettingsKey(const QString& AIdent) const {
    TApplication* app = fTag ? fTag->App() : nullptr;
    return (app ? app->GetName() + QStringLiteral(".RichEditView.") : QStringLiteral("RichTextEditor")) + AIdent;
}

TVariant TRichTextEditor::GetSettingValue(const QString& AIdent, const TVariant& ADefault) {
    return Settings()->ValueDefault(SettingsKey(AIdent), ADefault);
}

void TRichTextEditor::SetSettingValue(const QString& AIdent, const TVariant& AValue) {
    Settings()->SetValue(SettingsKey(AIdent), AValue);
}

void TRichTextEditor::RememberFolder(const QString& AFileName) {
    // The folder is stored, not the file; OpenFile and SaveFile start their dialogs there.
    SetSettingValue(QStringLiteral("openSaveDir"), QFileInfo(AFileName).absolutePath());
}

// Column and line count from 0 here and in the setters, while the status bar shows them from 1.
int32_t TRichTextEditor::EditorCol() const {
    return Editor->textCursor().positionInBlock();
}

void TRichTextEditor::SetEditorCol(int32_t AValue) {
    QTextCursor cursor = Editor->textCursor();
    const QTextBlock block = cursor.block();
    // A block's length counts its paragraph separator, hence the 1 taken off: "abc" has length 4
    // and allows columns 0 to 3, where 3 is behind the last letter. Values outside are moved to
    // the nearest end.
    cursor.setPosition(block.position() + std::clamp(AValue, 0, block.length() - 1));
    Editor->setTextCursor(cursor);
}

int32_t TRichTextEditor::EditorLine() const {
    return Editor->textCursor().blockNumber();
}

void TRichTextEditor::SetEditorLine(int32_t AValue) {
    // A line number out of range goes to the first or last line. A document has at least one
    // block, so the upper bound is not negative.
    const QTextBlock block = Editor->document()->findBlockByNumber(
        std::clamp(AValue, 0, Editor->document()->blockCount() - 1));
    QTextCursor cursor = Editor->textCursor();
    // The column is kept where the new line is long enough. From column 12 to a line of five
    // characters (length 6) the caret lands at column 5. EditorCol still reads the old position,
    // since the editor's cursor is not set until the next statement.
    cursor.setPosition(block.position() + std::min(EditorCol(), block.length() - 1));
    Editor->setTextCursor(cursor);
}

// Replaces the whole content, in the format that fPlainText names. It does not settle the modified
// state: replacing the text runs EditorChange, which copies the document's own flag, so callers
// set the state they want after this returns.
void TRichTextEditor::Load(const QByteArray& AContent) {
    // While the count is above 0 EditorChange does not raise OnChange, so owners hear of edits but
    // not of loading. It is a count and not a flag, so that loads may nest.
    ++fLoading;
    {
        // If the conversion throws, the guard lowers the count; otherwise OnChange would stay
        // silent from then on. On success it is dismissed, and the count is lowered once, after
        // the caret has been moved.
        TScopeGuard undo([&] { --fLoading; });
        if (fPlainText)
            Editor->setPlainText(QString::fromUtf8(AContent));
        else
            RichTextToDocument(AContent, *Editor->document());
        undo.Dismiss();
    }
    Editor->moveCursor(QTextCursor::Start);
    --fLoading;
}

QString TRichTextEditor::Text() const {
    if (fPlainText) return Editor->toPlainText();
    // The rich text arrives as bytes, and Latin-1 maps each byte to one character, so nothing is
    // decoded here.
    return QString::fromLatin1(DocumentToRichText(*Editor->document()));
}

void TRichTextEditor::SetText(const QString& AValue) {
    Load(AValue.toUtf8());
    // Must follow Load, as replacing the content may itself have marked the document as modified.
    SetModified(false);
}

void TRichTextEditor::SetPath(const QString& AValue) {
    // Setting the same path again does nothing: the file is not read a second time, and edits made
    // meanwhile are kept.
    if (AValue == fPath) return;
    fPath = AValue;
    // An empty path, a missing file or a folder gives an empty document. The path is kept all the
    // same, so a later Save creates the file there.
    if (!fPath.isEmpty() && QFileInfo(fPath).isFile())
        Load(TFileStream(fPath, fmOpenRead).ReadAll());
    else
        MakeNewDocument();
    SetModified(false);
}

bool TRichTextEditor::ReadOnly() const {
    return Editor->isReadOnly();
}

void TRichTextEditor::SetReadOnly(bool AValue) {
    Editor->setReadOnly(AValue);
}

bool TRichTextEditor::ShowToolbar() const {
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // window around it is not shown yet, and the property would then read back wrongly.
    return !MainToolBar->isHidden();
}

void TRichTextEditor::SetShowToolbar(bool AValue) {
    MainToolBar->setVisible(AValue);
}

bool TRichTextEditor::ShowStatus() const {
    return !StatusBar->isHidden();
}

void TRichTextEditor::SetShowStatus(bool AValue) {
    StatusBar->setVisible(AValue);
}

bool TRichTextEditor::Modified() const {
    return Editor->document()->isModified();
}

// Sets three things together: the document's flag, the third status panel and the Save button.
// Changing the document's flag directly would let the other two fall behind.
void TRichTextEditor::SetModified(bool AValue) {
    Editor->document()->setModified(AValue);
    StatusPanels[2]->setText(AValue ? QStringLiteral("Modified") : QString());
    ToolButton_Save->setEnabled(AValue);
}

void TRichTextEditor::MakeNewDocument() {
    // Clearing counts as loading, so OnChange is not raised. The path is left as it is.
    ++fLoading;
    Editor->clear();
    --fLoading;
    SetModified(false);
}

void TRichTextEditor::ShowItems(bool AValue) {
    // Showing needs no work here, because EditorSelectionChange fills in line and column at the
    // next caret move.
    if (AValue) return;
    for (QLabel* panel : StatusPanels)
        panel->clear();
}

void TRichTextEditor::OpenFile(const QString& AFileName) {
    QString file = AFileName;
    if (file.isEmpty()) {
        file = QFileDialog::getOpenFileName(
            this, QString(), V2Str(GetSettingValue(QStringLiteral("openSaveDir"), TVariant(QString()))),
            DialogFilter(QStringLiteral("Rich Text Files (*.RTF)|*.RTF;*.rtf|Plain text (*.TXT)|*.TXT;*.txt|"
                                        "All Files ( *.*)|*")));
        if (file.isEmpty()) return;
    }
    // The file decides: rich text when it starts as rich text, else plain text.
    const bool plain = std::exchange(fPlainText, false);
    {
        const TScopeGuard restore([&] { fPlainText = plain; });
        Load(TFileStream(file, fmOpenRead).ReadAll());
    }
    // The opened file is not made the Path: its content counts as an unsaved change to the present
    // document, and Save writes it to the old Path.
    SetModified(true);
    RememberFolder(file);
}

// Returns false if the user leaves the file dialog without a name. A plain save with no path
// writes nothing and still returns true. Saving under another name changes neither Path nor the
// modified state, so it acts as an export.
bool TRichTextEditor::SaveFile(bool ASaveAs, bool APlainText) {
    // Must be set before the content is taken, since Text chooses between plain and rich text by
    // this flag.
    fPlainText = APlainText;
    const QString filter = APlainText ? STxtFilter : SRtfFilter;
    const auto content = [this] { return Text().toUtf8(); };
    const auto write = [&content](const QString& AFile) {
        TFileStream out(AFile, fmCreate);
        const QByteArray bytes = content();
        out.WriteBuffer(bytes.constData(), bytes.size());
    };
    if (ASaveAs) {
        QString file = QFileDialog::getSaveFileName(
            this, QString(), V2Str(GetSettingValue(QStringLiteral("openSaveDir"), TVariant(QString()))),
            DialogFilter(filter));
        if (file.isEmpty()) return false;
        // An ending is added if the name has none: "notes" becomes "notes.txt" or "notes.RTF",
        // while "notes.old" stays as typed.
        if (QFileInfo(file).suffix().isEmpty()) file += APlainText ? QStringLiteral(".txt") : QStringLiteral(".RTF");
        write(file);
        RememberFolder(file);
        return true;
    }
    if (!fPath.isEmpty()) {
        write(fPath);
        SetModified(false);
    }
    return true;
}

void TRichTextEditor::ToolButton_SaveClick() {
    // Shared by the Save button and Ctrl+S. OnSave is raised whatever SaveFile returned, and also
    // when there is no Path and nothing was written, so the handler must not take the call as
    // proof that a file exists.
    bool canClose = SaveFile(false, false);
    if (OnSave) OnSave(this, canClose);
}

TQuerySave TRichTextEditor::QuerySaveFile() {
    const int8_t answer = ShowMessage(QStringLiteral("Save changes?"),
                                      {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("&Cancel")},
                                      IDI_QUESTION, 0, QString());
    // The answer is the index of the button in the list above, so the order of the captions
    // matters. Any value but 0 and 1 counts as Cancel, the choice that loses nothing.
    if (answer == 0) return TQuerySave::Yes;
    if (answer == 1) return TQuerySave::No;
    return TQuerySave::Cancel;
}

void TRichTextEditor::EditorChange() {
    EditorSelectionChange();
    // The document already knows whether it differs from the saved state; passing its flag through
    // SetModified updates the status panel and the Save button. Undoing back to the saved state
    // clears both again, and OnChange is then not raised.
    SetModified(Editor->document()->isModified());
    ToolButton_Undo->setEnabled(Editor->document()->isUndoAvailable());
    if (fLoading == 0 && Modified() && OnChange) OnChange(this);
}

// Makes the toolbar and the status bar show what is at the caret. It reads from the document and
// writes to the controls, and must not cause an edit in turn.
void TRichTextEditor::EditorSelectionChange() {
    if (!Editor || fUpdating) return;
    // Setting the controls can lead back here or into the combo handlers. This flag stops both,
    // and the blockers below keep the three combos from sending signals at all.
    fUpdating = true;
    const QSignalBlocker names(ToolbarFontNameCombo), sizes(ToolberFontSizeCombo), colors(ToolbarFontColorBox);
    const QTextCursor cursor = Editor->textCursor();
    StatusPanels[0]->setText(QString::asprintf(" Line: %3d ", cursor.blockNumber() + 1));
    StatusPanels[1]->setText(QString::asprintf(" Col: %3d ", cursor.positionInBlock() + 1));
    const bool selected = cursor.hasSelection();
    ToolButton_Copy->setEnabled(selected);
    ToolButton_Cut->setEnabled(selected);
    ToolButton_Delete->setEnabled(selected);
    ToolButton_Paste->setEnabled(Editor->canPaste());
    // Outdent has an effect while there is a left margin to take away; ChangeIndent stops at 0.
    ToolButton_Outdent->setEnabled(cursor.blockFormat().leftMargin() > 0);
    const QTextCharFormat format = Editor->currentCharFormat();
    // The size is 0 when the format has none in points, as with text in the default font, which is
    // sized in pixels. The box then shows 10.
    const double points = format.fontPointSize();
    ToolberFontSizeCombo->setCurrentText(points > 0 ? QString::number(qRound(points)) : QStringLiteral("10"));
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty()) ToolbarFontNameCombo->setCurrentFont(QFont(families.first()));
    // NoBrush means that the format names no colour. In that case, and for a colour that is not in
    // the list, the combo keeps its last entry.
    if (format.foreground().style() != Qt::NoBrush) {
        const int at = ToolbarFontColorBox->findData(format.foreground().color());
        if (at >= 0) ToolbarFontColorBox->setCurrentIndex(at);
    }
    // setChecked does not emit clicked, so the style handlers do not run. The comparison also
    // counts weights heavier than Bold as bold.
    ToolButton_Bold->setChecked(format.fontWeight() >= QFont::Bold);
    ToolButton_Italic->setChecked(format.fontItalic());
    ToolButton_Underline->setChecked(format.fontUnderline());
    ToolButton_Bullets->setChecked(cursor.currentList() != nullptr);
    const Qt::Alignment align = cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    // Left is the remaining case: it is checked when the paragraph is neither centred nor
    // right-aligned, so also for justified text or when no alignment is set.
    ToolButton_AlignLeft->setChecked(!(align & (Qt::AlignHCenter | Qt::AlignRight)));
    ToolButton_AlignCenter->setChecked(align & Qt::AlignHCenter);
    ToolButton_AlignRight->setChecked(align & Qt::AlignRight);
    ToolButton_Superscript->setChecked(format.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    ToolButton_Subscript->setChecked(format.verticalAlignment() == QTextCharFormat::AlignSubScript);
    fUpdating = false;
}

void TRichTextEditor::ApplyCharFormat(const QTextCharFormat& AFormat) {
    // With a selection the format goes onto the selected text; without one it applies to what is
    // typed next. Properties that AFormat does not set stay as they are.
    Editor->mergeCurrentCharFormat(AFormat);
}

void TRichTextEditor::FontSizeChange(const QString& AText) {
    if (fUpdating) return;
    // Not a number: the conversion's error, as a typed size always raised.
    bool ok = false;
    // Blanks around the number are accepted and fractions are not: " 12 " gives 12 points, "10.5"
    // raises the error.
    const int size = AText.trimmed().toInt(&ok);
    if (!ok) throw EConvertError(Format("'%s' is not a valid integer value", AText));
    QTextCharFormat format;
    format.setFontPointSize(size);
    ApplyCharFormat(format);
}

void TRichTextEditor::SetAlignment(Qt::Alignment AAlignment) {
    Editor->setAlignment(AAlignment);
    // Each alignment button toggles by itself when clicked, so clicking the active one would leave
    // none checked. The refresh sets all three from the paragraph again.
    EditorSelectionChange();
}

void TRichTextEditor::ChangeIndent(double ADelta) {
    QTextCursor cursor = Editor->textCursor();
    QTextBlockFormat format = cursor.blockFormat();
    // The margin does not go below 0: from 10, one Outdent gives 0, and a margin of 4 also ends at
    // 0 and not at -6.
    format.setLeftMargin(std::max(0.0, format.leftMargin() + ADelta));
    cursor.setBlockFormat(format);
    EditorSelectionChange();
}

void TRichTextEditor::ToggleBullets(bool AOn) {
    QTextCursor cursor = Editor->textCursor();
    if (AOn) {
        // A paragraph that is already in a list is left alone, so a second call does not start a
        // new list inside it.
        if (!cursor.currentList()) cursor.createList(QTextListFormat::ListDisc);
    } else if (QTextList* list = cursor.currentList()) {
        list->remove(cursor.block());
        // Removing a block from a list passes the list's indent on to the block, so the text would
        // stay shifted to the right. The format is therefore read after the removal and its indent
        // set to 0.
        QTextBlockFormat format = cursor.blockFormat();
        format.setIndent(0);
        cursor.setBlockFormat(format);
    }
    EditorSelectionChange();
}

void TRichTextEditor::InsertImage(const QString& AFileName) {
    QString file = AFileName;
    if (file.isEmpty()) {
        QStringList patterns;
        // Offers what the installed image plugins can read: with png and jpg the filter is
        // "Pictures (*.png *.jpg)".
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            patterns << QStringLiteral("*.") + QString::fromLatin1(format);
        file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                            QStringLiteral("Pictures (%1)").arg(patterns.join(u' ')));
        if (file.isEmpty()) return;
    }
    const QImage image(file);
    // Checked before the document is touched, so an unreadable file leaves the text as it was.
    if (image.isNull()) throw EReadError(QStringLiteral("The picture \"%1\" cannot be read").arg(file));
    // The name is a key inside the document, not a file. The time in milliseconds keeps pictures
    // inserted one after another apart.
    const QUrl name(QStringLiteral("picture-%1").arg(QDateTime::currentMSecsSinceEpoch()));
    // The picture is registered first, because the image format refers to it by name and the
    // layout looks that name up once the image is inserted.
    Editor->document()->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    format.setWidth(image.width());
    format.setHeight(image.height());
    Editor->textCursor().insertImage(format);
}

bool TRichTextEditor::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == Editor->viewport() && AEvent->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(AEvent);
        if (mouse->button() == Qt::RightButton) {
            // The press is swallowed, so the right click does not move the caret and the selection
            // is still there for Cut, Copy or Font.
            PopupMenu->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    if (AWatched != Editor || AEvent->type() != QEvent::KeyPress) return TVisualControl::eventFilter(AWatched, AEvent);
    auto* key = static_cast<QKeyEvent*>(AEvent);
    // Ctrl must be the sole modifier: Ctrl+Shift+B passes by. Returning false hands the key to the
    // text edit, which handles ordinary typing and its own shortcuts such as copy, paste and undo.
    if (key->modifiers() != Qt::ControlModifier) return false;
    const auto toggle = [](QToolButton* AButton) {
        // toggle() emits no clicked signal, so it is sent by hand with the new state; that runs
        // the same handler as a mouse click. The result true tells Qt that the key has been dealt
        // with.
        AButton->toggle();
        emit AButton->clicked(AButton->isChecked());
        return true;
    };
    switch (key->key()) {
    case Qt::Key_B:
        return toggle(ToolButton_Bold);
    case Qt::Key_I:
        return toggle(ToolButton_Italic);
    case Qt::Key_U:
        return toggle(ToolButton_Underline);
    case Qt::Key_F:
        // Going through the button gives the same steps as a click: the selection is dropped
        // first, then the dialog is shown.
        ToolButton_Find->click();
        return true;
    case Qt::Key_O:
        OpenFile(QString());
        return true;
    case Qt::Key_S:
        ToolButton_SaveClick();
        return true;
    case Qt::Key_Tab:
        // A tab typed with Ctrl held is dropped.
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Find and replace

TRichTextFindDialog* TRichTextEditor::FindDialog() {
    // Made on first use and then kept, so the search text and options last from one search to the
    // next. The replace dialog is a separate one with its own text and options.
    if (!fFindDialog) fFindDialog = new TRichTextFindDialog(this, false);
    return fFindDialog;
}

TRichTextFindDialog* TRichTextEditor::ReplaceDialog() {
    if (!fReplaceDialog) fReplaceDialog = new TRichTextFindDialog(this, true);
    return fReplaceDialog;
}

// Selects the next match and returns whether there was one. The search runs from the caret to the
// end of the document, or to its start when going up, and does not wrap round. With AReplacingAll
// it stays silent, leaving focus, dialog and messages to ReplaceOne.
bool TRichTextEditor::FindOne(TRichTextFindDialog& ADialog, bool AReplacingAll) {
    const QString text = ADialog.FindEdit->text();
    QTextDocument::FindFlags flags;
    if (ADialog.MatchCase->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    if (ADialog.WholeWord->isChecked()) flags |= QTextDocument::FindWholeWords;
    const bool up = ADialog.Up->isVisible() && ADialog.Up->isChecked();
    if (up) flags |= QTextDocument::FindBackward;
    const QTextCursor from = Editor->textCursor();
    QTextCursor start(Editor->document());
    // Starts beyond the current selection, so that the last match is not found again. With
    // positions 4 to 7 selected, a search down starts at 7 and a search up at 4.
    start.setPosition(up ? from.selectionStart() : from.selectionEnd());
    TWaitCursor wait(!AReplacingAll);
    // An empty search text counts as not found; the null cursor leads to the same message as a
    // failed search.
    const QTextCursor found = text.isEmpty() ? QTextCursor() : Editor->document()->find(text, start, flags);
    wait.Restore();
    if (found.isNull()) {
        if (!AReplacingAll) Inform(SNotFound);
        return false;
    }
    Editor->setTextCursor(found);
    if (AReplacingAll) return true;
    Editor->setFocus();
    // The dialog moves off the caret: below it in the screen's upper half, above it otherwise.
    const QRect caret(Editor->viewport()->mapToGlobal(Editor->cursorRect().topLeft()), QSize(2, 20));
    if (ADialog.frameGeometry().intersects(caret)) {
        const QScreen* screen = ADialog.screen();
        const bool upper = screen && caret.top() < screen->geometry().center().y();
        // With the caret at y 300 on a screen whose middle is at 540, the dialog goes to 340. With
        // the caret at 800 and a dialog 180 high, it goes to 600 and ends 20 above the caret.
        ADialog.move(ADialog.x(), upper ? caret.top() + 40 : caret.top() - 20 - ADialog.frameGeometry().height());
    }
    return true;
}

// Each round replaces the selection if it is a match and then finds the next one. A single Replace
// does one round, so the first press may just select a match and the second replaces it. Replacing
// all in "cat cat" from the start takes three rounds: find at 0, replace and find at 4, replace
// and find nothing.
void TRichTextEditor::ReplaceOne(TRichTextFindDialog& ADialog, bool AAll) {
    const int start = Editor->textCursor().selectionStart();
    const Qt::CaseSensitivity sensitivity = ADialog.MatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int replaced = 0;
    // A match at the caret counts too: the search goes on while each match starts elsewhere than
    // the one before.
    int last = -1;
    TWaitCursor wait(AAll);
    for (;;) {
        QTextCursor cursor = Editor->textCursor();
        if (cursor.hasSelection() &&
            QString::compare(cursor.selectedText(), ADialog.FindEdit->text(), sensitivity) == 0) {
            cursor.insertText(ADialog.ReplaceEdit->text());
            // textCursor() gave a copy, so the new position must be handed back. The caret then
            // stands behind the inserted text and the next search starts there; replacing "a" with
            // "aa" therefore does not find its own result again.
            Editor->setTextCursor(cursor);
            ++replaced;
        }
        // The order matters: FindOne moves the selection, and its new start is compared with the
        // one before. In a single Replace the search still runs, so the next match is already
        // selected, or FindOne itself reports that there is none.
        if (!FindOne(ADialog, AAll) || !AAll || Editor->textCursor().selectionStart() == last) break;
        last = Editor->textCursor().selectionStart();
    }
    if (!AAll) return;
    wait.Restore();
    if (replaced > 0) {
        QTextCursor cursor = Editor->textCursor();
        // The replacements were all made at or after this position, so it is still valid and the
        // caret returns to where it was, or to the start of what was selected.
        cursor.setPosition(start);
        Editor->setTextCursor(cursor);
        Inform(QString(SReplaced).replace(QStringLiteral("%d"), QString::number(replaced)));
    } else {
        Inform(SNotFound);
    }
}
