// The layout designer's frame: its pages and their change, the palettes with their insertion,
// drag and drop, and the tools ("Add All Fields", "Reset Layout", read-only).
#include "desktop/ui/designer/UI.LayoutDesigner.h"

#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.UIObject.h"
#include "Client/script/Client.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The palette items carry their meaning in two data roles: the pk number, and the field as a raw
// pointer. The pointer is null for the fixed controls, and that is how the other methods tell the
// two sorts of item apart.
constexpr int KindRole = Qt::UserRole;
constexpr int FieldRole = Qt::UserRole + 1;
// Only drags with this format are accepted on the design surface. The data is "1" for the Fields
// palette and "0" for the Controls palette.
const QString SPaletteMime = QStringLiteral("application/x-quorvane-layout-palette");

// Describes one fixed control. Code is the text inserted on the "Code" page, while the "Designer"
// page goes by Kind through AddElement, so a new control needs both an entry in the table and a
// case there.
struct TPaletteEntry {
    const char* Caption;
    int32_t Kind;
    const char* Icon;
    const char* Code;
};
const TPaletteEntry SPaletteEntries[] = {
    {"Panel", TLayoutDesigner::pkPanel, "panel", "new AttributePanel( { attributes: [] } )"},
    {"Sheet", TLayoutDesigner::pkSheet, "close-all-tabs", "new AttributeSheet( { attributes: [] } )"},
    {"Split", TLayoutDesigner::pkSplit, "split-table", "new AttributeHorizontalSplit( { attributes: [] } )"},
    {"Space", TLayoutDesigner::pkSpace, "split-vertical", "new AttributeSpace( { text: '' } )"},
    {"Button", TLayoutDesigner::pkButton, "Button_50px", "new AttributeButton( { caption: '', icon: '' } )"},
    {"Image", TLayoutDesigner::pkImage, "image",
     "new AttributeImage( { image: '', imageKind: ImageKind.Base64, transparent: true, stretch: true, proportional: true } )"},
};

// True as soon as at least one visibility flag is set. A null field gives false.
bool HasVisibility(const TClassField* AField) {
    return AField && AField->VisibilityFlags() != TDataClassField::Visibility();
}

// The field's reference in stored code; a field without a script name is named by its quoted
// name, since the class's module has no member for it.
QString FieldReference(const QString& AClassJsName, const TClassField* AField) {
    const QString script = _calcFieldJSName(AField);
    if (AField->GetJavaScriptName().isEmpty() || script.isEmpty()) return QuotedJsString(_calcFieldName(AField));
    // Gives for example Customer.city, the form that PrepareLayoutCode looks for behind "name: ".
    return AClassJsName + u'.' + script;
}

bool IsBlank(const QString& AText) {
    return AText.trimmed().isEmpty();
}

TClassField* ItemField(const QListWidgetItem* AItem) {
    return static_cast<TClassField*>(AItem->data(FieldRole).value<void*>());
}

// The list's own dragging is off because StartPaletteDrag starts the drag from a timer, and the
// list takes no keyboard focus when it is clicked.
QListWidget* NewPalette(QWidget* AParent, const char* AName) {
    auto* palette = new QListWidget(AParent);
    palette->setObjectName(QLatin1String(AName));
    palette->setViewMode(QListView::ListMode);
    palette->setFocusPolicy(Qt::NoFocus);
    palette->setEditTriggers(QAbstractItemView::NoEditTriggers);
    palette->setSelectionMode(QAbstractItemView::SingleSelection);
    palette->setDragEnabled(false);
    return palette;
}

} // namespace

const QString TLayoutDesigner::SLayoutWarning = QStringLiteral(
    "Warning: The Layout Designer can corrupt custom layouts.\r\n\r\n"
    "Only layouts that were originally created using the Layout Designer are considered safe to edit with it.\r\n"
    "If you have manually modified the layout code, there is a high risk that opening or saving it in the Layout "
    "Designer will overwrite or break your changes.\r\n\r\nDo you want to continue?");

// Builds the two pages on the left and the tools with palettes and property grid on the right,
// then wires the events. No layout is loaded yet, which is left to Init.
TLayoutDesigner::TLayoutDesigner(QWidget* AOwner) : TVisualPanel(AOwner) {
    setObjectName(QStringLiteral("LayoutDesigner"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);

    LayoutPageControl = new TPageControlEx(splitter);
    LayoutPageControl->setObjectName(QStringLiteral("LayoutPageControl"));
    LayoutCodePage = new TTabSheetEx(LayoutPageControl);
    LayoutCodePage->setObjectName(QStringLiteral("LayoutCodePage"));
    LayoutCodePage->SetCaption(QStringLiteral("Code"));
    LayoutViewDesignerPage = new TTabSheetEx(LayoutPageControl);
    LayoutViewDesignerPage->setObjectName(QStringLiteral("LayoutViewDesignerPage"));
    LayoutViewDesignerPage->SetCaption(QStringLiteral("Designer"));

    auto* codeLayout = new QVBoxLayout(LayoutCodePage);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    LayoutCodeEditor = new QsciScintilla(LayoutCodePage);
    LayoutCodeEditor->setObjectName(QStringLiteral("LayoutCodeEditor"));
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    auto* lexer = new QsciLexerJavaScript(LayoutCodeEditor);
    lexer->setFont(font, -1);
    LayoutCodeEditor->setLexer(lexer);
    LayoutCodeEditor->setFont(font);
    LayoutCodeEditor->setEdgeMode(QsciScintilla::EdgeNone);
    LayoutCodeEditor->setTabWidth(3);
    // The texts inserted by the palettes and by "Add All Fields" use the same \r\n line ends.
    LayoutCodeEditor->setEolMode(QsciScintilla::EolWindows);
    // The gutter: the line numbers in grey, 1.3 times as wide as "999".
    fGutterWidth = int(std::lround(QFontMetrics(font).horizontalAdvance(QStringLiteral("999")) * 1.3));
    LayoutCodeEditor->setMarginType(0, QsciScintilla::NumberMargin);
    LayoutCodeEditor->setMarginWidth(0, fGutterWidth);
    LayoutCodeEditor->setMarginsForegroundColor(QColor(128, 128, 128));
    // Hides the editor's second margin, which is visible by default.
    LayoutCodeEditor->setMarginWidth(1, 0);
    codeLayout->addWidget(LayoutCodeEditor, 1);
    LayoutCodeError = new QPlainTextEdit(LayoutCodePage);
    LayoutCodeError->setObjectName(QStringLiteral("LayoutCodeError"));
    LayoutCodeError->setReadOnly(true);
    LayoutCodeError->setMaximumHeight(QFontMetrics(LayoutCodeError->font()).height() * 3);
    LayoutCodeError->setStyleSheet(QStringLiteral("color: maroon;"));
    // Mouse events of a text edit arrive at its viewport, so the filter that catches the double
    // click has to sit there and not on the widget itself.
    LayoutCodeError->viewport()->installEventFilter(this);
    codeLayout->addWidget(LayoutCodeError);

    auto* designerLayout = new QVBoxLayout(LayoutViewDesignerPage);
    designerLayout->setContentsMargins(0, 0, 0, 0);
    LayoutViewDesigner = new TAttributesMask(LayoutViewDesignerPage);
    LayoutViewDesigner->setObjectName(QStringLiteral("LayoutViewDesigner"));
    LayoutViewDesigner->SetIsDesigner(true);
    LayoutViewDesigner->setAcceptDrops(true);
    // Lets eventFilter see drags, drops and keys before the design surface does.
    LayoutViewDesigner->installEventFilter(this);
    LayoutViewDesigner->OnFocusView = [this](TAttributesMask*, TAttributesMask_BaseView* AView) {
        LayoutViewDesignerFocusView(AView);
    };
    LayoutViewDesigner->OnChange = [this](TAttributesMask*) { LayoutViewDesignerChange(); };
    designerLayout->addWidget(LayoutViewDesigner, 1);
    // Set before the page events are assigned, so this does not yet build a page.
    LayoutPageControl->SetActivePage(LayoutCodePage);

    auto* tools = new TVisualPanel(splitter);
    tools->setObjectName(QStringLiteral("ToolsPanel"));
    auto* toolsLayout = new QVBoxLayout(tools);
    toolsLayout->setContentsMargins(2, 2, 2, 2);
    btnResetLayout = new QPushButton(QStringLiteral("Reset Layout"), tools);
    btnResetLayout->setObjectName(QStringLiteral("btnResetLayout"));
    btnAddAllFieldsToLayout = new QPushButton(QStringLiteral("Add All Fields"), tools);
    btnAddAllFieldsToLayout->setObjectName(QStringLiteral("btnAddAllFieldsToLayout"));
    toolsLayout->addWidget(btnResetLayout);
    toolsLayout->addWidget(btnAddAllFieldsToLayout);
    connect(btnResetLayout, &QPushButton::clicked, this, [this] { btnResetLayoutClick(); });
    connect(btnAddAllFieldsToLayout, &QPushButton::clicked, this, [this] { btnAddAllFieldsToLayoutClick(); });

    LayoutPaletteStandardPageControl = new TPageControlEx(tools);
    LayoutPaletteStandardPageControl->setObjectName(QStringLiteral("LayoutPaletteStandardPageControl"));
    LayoutPaletteStandardPage = new TTabSheetEx(LayoutPaletteStandardPageControl);
    LayoutPaletteStandardPage->SetCaption(QStringLiteral("Controls"));
    LayoutPaletteFieldsPage = new TTabSheetEx(LayoutPaletteStandardPageControl);
    LayoutPaletteFieldsPage->SetCaption(QStringLiteral("Fields"));
    LayoutPaletteStandard = NewPalette(LayoutPaletteStandardPage, "LayoutPaletteStandard");
    (new QVBoxLayout(LayoutPaletteStandardPage))->addWidget(LayoutPaletteStandard);
    LayoutPaletteFields = NewPalette(LayoutPaletteFieldsPage, "LayoutPaletteFields");
    (new QVBoxLayout(LayoutPaletteFieldsPage))->addWidget(LayoutPaletteFields);
    LayoutPaletteStandardPageControl->SetActivePage(LayoutPaletteStandardPage);
    toolsLayout->addWidget(LayoutPaletteStandardPageControl, 1);

    FocusedViewName = new QLineEdit(tools);
    FocusedViewName->setObjectName(QStringLiteral("FocusedViewName"));
    FocusedViewName->setReadOnly(true);
    toolsLayout->addWidget(FocusedViewName);
    ViewPropertiesMask = new TAttributesMask(tools);
    ViewPropertiesMask->setObjectName(QStringLiteral("ViewPropertiesMask"));
    // Stays disabled until LayoutViewDesigner_Init enables it, because on the "Code" page there is
    // no focused element to edit.
    ViewPropertiesMask->setEnabled(false);
    ViewPropertiesMask->OnAttributeValueChange = [this](TAttributesMask*, IUIAttributes*, IUIAttribute* AProperty,
                                                        const TVariant&) {
        ViewPropertiesMaskAttributeValueChange(AProperty);
    };
    toolsLayout->addWidget(ViewPropertiesMask, 1);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    // A single press turns into a drag after 50 ms; a double click inserts.
    const auto wire = [this](QListWidget* APalette, QTimer*& ATimer) {
        // The timer must exist before the connections below are made, because two of the lambdas
        // copy the pointer as it is at that moment.
        ATimer = new QTimer(this);
        ATimer->setSingleShot(true);
        ATimer->setInterval(50);
        connect(ATimer, &QTimer::timeout, this, [this, APalette] { StartPaletteDrag(APalette); });
        connect(APalette, &QListWidget::itemPressed, this, [ATimer] { ATimer->start(); });
        connect(APalette, &QListWidget::itemDoubleClicked, this, [this, APalette, ATimer](QListWidgetItem* AItem) {
            // Stops a timer that a press of the double click may have started, so that no drag
            // begins beside the insertion.
            ATimer->stop();
            PaletteItemInsert(APalette, AItem);
        });
    };
    wire(LayoutPaletteStandard, LayoutPaletteStandardClickTimer);
    wire(LayoutPaletteFields, LayoutPaletteFieldsClickTimer);

    // Assigned last, since the handlers use the editor, the palettes and the property grid.
    // OnChanging stores the content of the page being left and can refuse the change. OnChange
    // then builds the page that has become active.
    LayoutPageControl->OnChanging = [this](QObject*, QWidget* ANext, bool& AAllow) {
        LayoutPageControlChanging(ANext, AAllow);
    };
    LayoutPageControl->OnChange = [this](QObject*) { LayoutPageControlChange(); };
    FillPalettes();
}

// The callbacks are cut first, because deleting the widgets could still call back into this half
// destroyed object. Both masks are deleted here and not by the parent widget's destructor, which
// runs only after the members of this class are gone.
TLayoutDesigner::~TLayoutDesigner() {
    fDestroying = true;
    LayoutPageControl->OnChanging = nullptr;
    LayoutPageControl->OnChange = nullptr;
    LayoutViewDesigner->OnFocusView = nullptr;
    LayoutViewDesigner->OnChange = nullptr;
    ViewPropertiesMask->OnAttributeValueChange = nullptr;
    delete LayoutViewDesigner;
    LayoutViewDesigner = nullptr;
    delete ViewPropertiesMask;
    ViewPropertiesMask = nullptr;
    // Released after the grid that displays the list has been deleted.
    fViewProperties = nullptr;
    fViewPropertiesObjects.clear();
}

// Does not rebuild a page. LayoutViewDesigner_Init loads nothing without a client, so the client
// has to be set before Init if the "Designer" page is to show a layout.
void TLayoutDesigner::SetClient(TYRClient* AClient) {
    fClient = AClient;
    LayoutViewDesigner->SetClient(AClient);
    ViewPropertiesMask->SetClient(AClient);
}

void TLayoutDesigner::SetIcons(TIconsImageList* AIcons) {
    fIcons = AIcons;
    LayoutViewDesigner->SetIcons(AIcons);
    ViewPropertiesMask->SetIcons(AIcons);
    // Items take their icon when they are created, so the palettes are filled again with the new
    // list.
    FillPalettes();
}

// Starts with a new class and its stored code: both the surface and the grid are emptied, then the
// active page is built. Unsaved changes are dropped, so a caller that wants to keep them must call
// GetLayoutCode first.
void TLayoutDesigner::Init(const QString& AJsName, TClassFields* AFields, const QString& ACode) {
    fDataClass_jsName = AJsName;
    fDataClass_NormalizedFields = AFields;
    fAttributesLayoutCode = ACode;
    LayoutViewDesigner->Clear();
    fLayoutViewDesigner_Initialized = false;
    fViewPropertiesObjects.clear();
    fViewProperties = nullptr;
    ViewPropertiesMask->Clear();
    FocusedViewName->clear();
    // Reset before the page is built, because the page builders pass this flag on to their editor.
    fIsModified = false;
    if (!fDestroying) LayoutPageControlChange();
}

// fIsModified stands for changes already taken over into the stored code, the other two for
// changes that still sit in an editor. An editor that is not initialized does not count, whatever
// its own flag says.
bool TLayoutDesigner::GetIsModified() const {
    return fIsModified || (fLayoutViewDesigner_Initialized && LayoutViewDesigner->GetModified()) ||
           (fLayoutCodeEditor_Initialized && LayoutCodeEditor->isModified());
}

void TLayoutDesigner::SetIsModified(bool AValue) {
    fIsModified = AValue;
    if (fLayoutViewDesigner_Initialized) LayoutViewDesigner->SetModified(AValue);
    if (fLayoutCodeEditor_Initialized) LayoutCodeEditor->setModified(AValue);
}

// Returns the code as it would be saved now without storing it or changing a page. Only a modified
// active page is read. Otherwise the stored text is returned unchanged, so an untouched layout is
// not written anew by the designer.
QString TLayoutDesigner::GetLayoutCode() {
    if (!fReadOnly) {
        QWidget* active = LayoutPageControl->ActivePage();
        if (active == LayoutCodePage && fLayoutCodeEditor_Initialized && LayoutCodeEditor->isModified())
            return LayoutCodeEditor->text();
        if (active == LayoutViewDesignerPage && fLayoutViewDesigner_Initialized && LayoutViewDesigner->GetModified())
            if (IUIAttributes* layout = LayoutViewDesigner->DesignLayout()) return ProcessLayoutCode(layout);
    }
    return fAttributesLayoutCode;
}

// Replaces the code from outside and marks it as changed. Both editors are uninitialized first, so
// that content made from the old code is neither counted as modified nor handed back on the next
// page change.
void TLayoutDesigner::SetLayoutCode(const QString& ACode) {
    fAttributesLayoutCode = ACode;
    if (fDestroying) return;
    fIsModified = true;
    LayoutCodeEditor_Uninit();
    LayoutViewDesigner_Uninit();
    LayoutPageControlChange();
}

bool TLayoutDesigner::FindNext(const QString& AText, bool AMatchCase) {
    // The leading :: selects the helper from the utilities. Without it the name would refer to
    // this method. The search covers the editor of the "Code" page even when the other page is
    // active.
    return ::FindNext(*LayoutCodeEditor, AText, AMatchCase);
}

bool TLayoutDesigner::FindPrev(const QString& AText, bool AMatchCase) {
    return ::FindPrev(*LayoutCodeEditor, AText, AMatchCase);
}

// Locks the surface, the grid, the tools and the editor. The pages can still be changed, and both
// GetLayoutCode and the page change then leave the stored code alone.
void TLayoutDesigner::SetReadOnly(bool AValue) {
    if (fReadOnly == AValue) return;
    fReadOnly = AValue;
    LayoutViewDesigner->SetReadOnly(AValue);
    ViewPropertiesMask->SetReadOnly(AValue);
    for (QWidget* control : std::initializer_list<QWidget*>{btnResetLayout, btnAddAllFieldsToLayout, FocusedViewName,
                                                            LayoutPaletteStandard, LayoutPaletteFields})
        control->setEnabled(!AValue);
    LayoutCodeEditor->setReadOnly(AValue);
    QPalette palette = ViewPropertiesMask->palette();
    // Gives the grid the window colour while it is locked and takes the input colour from the
    // application's palette when it is released.
    palette.setColor(QPalette::Base, AValue ? palette.color(QPalette::Window) : QApplication::palette().color(QPalette::Base));
    ViewPropertiesMask->setPalette(palette);
}

// ---------------------------------------------------------------------------------------------
// Pages

void TLayoutDesigner::LayoutPageControlChanging(QWidget* ANextPage, bool& AAllow) {
    (void)ANextPage;
    // The active page is still the one being left at this point.
    QWidget* leaving = LayoutPageControl->ActivePage();
    if (leaving == LayoutCodePage) {
        // Nothing was changed, so the stored code is already right and the change is allowed
        // without a check.
        if (!fLayoutCodeEditor_Initialized || !LayoutCodeEditor->isModified()) return;
        // Code that does not evaluate to a layout keeps the user on this page. CheckLayoutCode has
        // already shown the error.
        if (!CheckLayoutCode()) {
            AAllow = false;
            return;
        }
        if (!fReadOnly) {
            const QString text = LayoutCodeEditor->text();
            // The flag is never taken back here. It is set only if the text really differs, so an
            // edit that ends in the same text does not mark the layout as changed.
            fIsModified = fIsModified || text != fAttributesLayoutCode;
            fAttributesLayoutCode = text;
        }
        // Comes after the text has been read, since this clears the editor.
        LayoutCodeEditor_Uninit();
    } else if (leaving == LayoutViewDesignerPage) {
        if (!fLayoutViewDesigner_Initialized || !LayoutViewDesigner->GetModified()) return;
        // A surface without a layout list has nothing to hand back.
        if (!fReadOnly && LayoutViewDesigner->DesignLayout()) {
            try {
                // An exception from the conversion leaves the stored code as it was, because it is
                // assigned only after ProcessLayoutCode has returned.
                const QString code = ProcessLayoutCode(LayoutViewDesigner->DesignLayout());
                fIsModified = fIsModified || code != fAttributesLayoutCode;
                fAttributesLayoutCode = code;
            } catch (const std::exception& e) {
                const int8_t answer = ShowMessage(
                    QStringLiteral("Cannot convert the layout to code due to an error:\r\n") + QString::fromUtf8(e.what()) +
                        QStringLiteral("\r\n\r\nDiscard designer changes and revert to the previous code?"),
                    {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_ERROR, 0, QString());
                // The answer is the index of the button. 0 is "Yes": the page may be left and the
                // next one shows the previous code. With "No" the user stays in the designer.
                AAllow = answer == 0;
                return;
            }
        }
        LayoutViewDesigner_Uninit();
    }
}

// Builds the active page from the stored code. It runs after each page change and is also called
// by Init and SetLayoutCode, which replace the code without a page change.
void TLayoutDesigner::LayoutPageControlChange() {
    QWidget* active = LayoutPageControl->ActivePage();
    if (active == LayoutCodePage)
        LayoutCodeEditor_Init();
    else if (active == LayoutViewDesignerPage)
        LayoutViewDesigner_Init();
}

void TLayoutDesigner::LayoutCodeEditor_Init() {
    LayoutCodeEditor->clear();
    LayoutCodeEditor->setText(fAttributesLayoutCode);
    LayoutCodeEditor->setModified(fIsModified);
    FillPalettes();
    ViewPropertiesMask->setEnabled(false);
    fLayoutCodeEditor_Initialized = true;
}

// The error line is cleared as well, since its position refers to the text that is removed here.
void TLayoutDesigner::LayoutCodeEditor_Uninit() {
    LayoutCodeEditor->clear();
    LayoutCodeEditor->setModified(false);
    LayoutCodeError->clear();
    fLayoutCodeEditor_Initialized = false;
}

// Evaluates the stored code and loads the resulting list into the surface. A script error or a
// declined warning leads back to the "Code" page, and both leave the stored code untouched.
// Without fields or a client the surface stays empty.
void TLayoutDesigner::LayoutViewDesigner_Init() {
    LayoutViewDesigner->Clear();
    if (fDataClass_NormalizedFields && fClient) {
        TVariant result;
        TEvalResult error;
        bool succeeded = false;
        try {
            fClient->JSEval<TVariant>(
                PrepareLayoutCode(fAttributesLayoutCode), QStringLiteral("LayoutCode"),
                [&](const TVariant& AValue) {
                    result = AValue;
                    succeeded = true;
                    LayoutCodeError->clear();
                },
                [&](TErrorData* AError) {
                    error.Failed = true;
                    error.Message = AError && AError->_error ? QString::fromUtf16(AError->_error) : QString();
                    error.Line = AError ? AError->_line : 0;
                    error.Column = AError ? AError->_column : 0;
                });
        } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the layout stays empty
        }
        if (error.Failed) {
            // Activating "Code" builds its editor from the stored code.
            LayoutPageControl->SetActivePage(LayoutCodePage);
            // Must follow the page change: only then does the editor hold the stored code in which
            // the row is selected.
            ShowCodeError(error);
            return;
        }
        const auto describe = [this] {
            // Creates one design field for each class field. No pointer is kept here, and the rest
            // of the designer reaches the objects through DesignFieldInfos.
            for (TClassField* field : *fDataClass_NormalizedFields) new TAttributesMask_Field(LayoutViewDesigner, field);
        };
        TRef<IUIAttributes> list;
        // Blank code, a failed evaluation and a result that is no attribute list all go to the
        // other branch, which starts with a new empty list and shows no warning.
        if (succeeded && !IsBlank(fAttributesLayoutCode) && fClient->IsAttributesObject(result, list)) {
            // An answer other than 0 ("Yes") goes back to the code before a design field or a
            // layout has been created.
            if (ShowMessage(SLayoutWarning, {QStringLiteral("Yes"), QStringLiteral("Cancel")}, IDI_WARNING, 0,
                            QStringLiteral("LayoutDesigner.Warning")) != 0) {
                LayoutPageControl->SetActivePage(LayoutCodePage);
                return;
            }
            // The design fields are created before SetLayout, so that they are there when the
            // surface takes over the list.
            describe();
            LayoutViewDesigner->SetLayout(result);
        } else {
            describe();
            LayoutViewDesigner->SetLayout(UIScript::VariantOf(fClient->NewV8Object<TUIAttributes>().get()));
        }
        // Set after loading, so the flag reflects earlier unsaved changes and not the loading
        // itself. With such changes pending, GetLayoutCode takes the layout from the surface.
        LayoutViewDesigner->SetModified(fIsModified);
    }
    FillPalettes();
    ViewPropertiesMask->setEnabled(true);
    fLayoutViewDesigner_Initialized = true;
}

// The flag goes down along with the content, so GetIsModified and GetLayoutCode ignore the surface
// until it is built again.
void TLayoutDesigner::LayoutViewDesigner_Uninit() {
    LayoutViewDesigner->Clear();
    LayoutViewDesigner->SetModified(false);
    fLayoutViewDesigner_Initialized = false;
}

// ---------------------------------------------------------------------------------------------
// Palettes

QListWidgetItem* TLayoutDesigner::AddPaletteItem(QListWidget* APalette, const QString& ACaption, int32_t AKind,
                                                 const QString& AIcon, TClassField* AField) {
    // Creating the item with the list as its parent also appends it, and the list then owns it.
    auto* item = new QListWidgetItem(ACaption, APalette);
    item->setData(KindRole, AKind);
    item->setData(FieldRole, QVariant::fromValue<void*>(AField));
    // Without an icon list, or with a name that the list does not know, the item simply has no
    // icon.
    if (fIcons)
        if (const int index = fIcons->GetIndexByName(AIcon); index >= 0) item->setIcon(QIcon(fIcons->Pixmap(index)));
    return item;
}

void TLayoutDesigner::LayoutPaletteStandard_Init() {
    LayoutPaletteStandard->clear();
    for (const TPaletteEntry& entry : SPaletteEntries)
        AddPaletteItem(LayoutPaletteStandard, QLatin1String(entry.Caption), entry.Kind, QLatin1String(entry.Icon), nullptr);
}

bool TLayoutDesigner::PaletteContainsField(TClassField* AField) const {
    // Compares field pointers, not names. The fixed controls carry a null pointer and so match no
    // field.
    for (int i = 0; i < LayoutPaletteStandard->count(); ++i)
        if (ItemField(LayoutPaletteStandard->item(i)) == AField) return true;
    return false;
}

// Appends the fields with a visibility flag behind the fixed controls. It runs again after every
// change on the surface, so fields that are already listed are skipped. Nothing is removed here,
// which is left to LayoutPaletteStandard_Init.
void TLayoutDesigner::LayoutPaletteStandard_Update() {
    if (!fDataClass_NormalizedFields) return;
    for (TClassField* field : *fDataClass_NormalizedFields)
        if (HasVisibility(field) && !PaletteContainsField(field))
            AddPaletteItem(LayoutPaletteStandard, field->GetLabel() + QStringLiteral(" ${") + field->GetName() + u'}',
                           pkField, QStringLiteral("table"), field);
}

// Lists all fields of the class, with or without a visibility flag. A field city with the label
// City is shown as "City ${city}".
void TLayoutDesigner::LayoutPaletteFields_Init() {
    LayoutPaletteFields->clear();
    if (!fDataClass_NormalizedFields) return;
    for (TClassField* field : *fDataClass_NormalizedFields)
        AddPaletteItem(LayoutPaletteFields, field->GetLabel() + QStringLiteral(" ${") + field->GetName() + u'}', pkField,
                       QStringLiteral("table"), field);
}

// The order counts: the first call empties the Controls palette and the second appends to it.
void TLayoutDesigner::FillPalettes() {
    LayoutPaletteStandard_Init();
    LayoutPaletteStandard_Update();
    LayoutPaletteFields_Init();
}

// A field is tested first, because pkField has no entry in the table. For a field the text is for
// example "new Attribute( { name: Customer.city } )". A kind without an entry gives an empty
// string.
QString TLayoutDesigner::PaletteItemCode(QListWidgetItem* AItem) const {
    if (TClassField* field = ItemField(AItem))
        return QStringLiteral("new Attribute( { name: %1 } )").arg(FieldReference(fDataClass_jsName, field));
    const int32_t kind = AItem->data(KindRole).toInt();
    for (const TPaletteEntry& entry : SPaletteEntries)
        if (entry.Kind == kind) return QLatin1String(entry.Code);
    return QString();
}

void TLayoutDesigner::InsertIntoCode(const QString& AText) {
    if (IsBlank(LayoutCodeEditor->text())) {
        // Blank code first gets an array of three rows. The cursor goes to the empty row 1 between
        // the brackets, so the element lands inside the array.
        LayoutCodeEditor->setText(QStringLiteral("[\r\n\r\n]"));
        LayoutCodeEditor->setCursorPosition(1, 0);
    }
    LayoutCodeEditor->insert(AText);
    LayoutCodeEditor->update();
}

// Passes no target view, only the two flags. The place therefore comes from the view focused on
// the surface, which a caller has to set beforehand if it wants a certain one.
void TLayoutDesigner::AddElement(QListWidgetItem* AItem, bool ABefore, bool AsSibling) {
    if (TClassField* field = ItemField(AItem)) {
        LayoutViewDesigner->AddField(field, ABefore, AsSibling);
        return;
    }
    switch (AItem->data(KindRole).toInt()) {
    case pkPanel: LayoutViewDesigner->AddPanel(ABefore, AsSibling); break;
    case pkSheet: LayoutViewDesigner->AddSheet(ABefore, AsSibling); break;
    case pkSplit: LayoutViewDesigner->AddSplit(ABefore, AsSibling); break;
    case pkSpace: LayoutViewDesigner->AddSpace(ABefore, AsSibling); break;
    case pkButton: LayoutViewDesigner->AddButton(ABefore, AsSibling); break;
    case pkImage: LayoutViewDesigner->AddImage(ABefore, AsSibling); break;
    default: break;
    }
}

void TLayoutDesigner::PaletteItemInsert(QListWidget* APalette, QListWidgetItem* AItem) {
    // A double click on a disabled palette or in read-only mode does nothing.
    if (fReadOnly || !AItem || !APalette->isEnabled()) return;
    if (LayoutPageControl->ActivePage() == LayoutCodePage)
        InsertIntoCode(PaletteItemCode(AItem));
    else if (LayoutPageControl->ActivePage() == LayoutViewDesignerPage && fLayoutViewDesigner_Initialized)
        AddElement(AItem, false, false);
    APalette->setCurrentItem(nullptr);
    APalette->clearSelection();
}

// Runs when the press timer fires. The item can be gone by then, for example after an insertion
// cleared the selection, and in that case no drag starts.
void TLayoutDesigner::StartPaletteDrag(QListWidget* APalette) {
    QListWidgetItem* item = APalette->currentItem();
    if (!item || fReadOnly) return;
    auto* mime = new QMimeData();
    // Names only the palette. The dragged item is found again on the drop as that palette's
    // current item.
    mime->setData(SPaletteMime, QByteArray::number(APalette == LayoutPaletteFields ? 1 : 0));
    auto* drag = new QDrag(APalette);
    drag->setMimeData(mime);
    // Returns only when the drag has ended. The current item must not be cleared before that,
    // because eventFilter reads it during the drop.
    drag->exec(Qt::CopyAction);
    APalette->setCurrentItem(nullptr);
    APalette->clearSelection();
}

// Finds the view under the pointer, derives the place from the part of the view that was hit,
// moves the focus there and adds the element. False tells eventFilter not to accept the drop.
bool TLayoutDesigner::PaletteItemDrop(QListWidget* APalette, QListWidgetItem* AItem, const QPoint& APoint) {
    if (fReadOnly || !AItem || !fLayoutViewDesigner_Initialized) return false;
    TAttributesMaskHitTestInfo info;
    LayoutViewDesigner->View()->GetHitTestInfo(QApplication::keyboardModifiers(), TAttributesMaskRect::At(APoint.x(), APoint.y()),
                                               true, info);
    // A drop beside all views goes to the root. The area then stays vaNone, so both flags below
    // are false.
    TAttributesMask_BaseView* view = info.View ? info.View : LayoutViewDesigner->Root();
    TAttributesMask_ViewArea area = vaNone;
    if (view && view != LayoutViewDesigner->Root()) area = GetRectArea(view->Bounds(), APoint, true, true);
    // Left and top give before and sibling, right gives sibling only, and bottom gives neither. A
    // drop on the right edge thus adds the element after the view on the same level.
    const bool before = area == vaLeft || area == vaTop;
    const bool asSibling = area == vaLeft || area == vaTop || area == vaRight;
    if (APalette == LayoutPaletteStandard) {
        // Applies to the Controls palette only. The page is activated first, so that ActivePage
        // returns the page that was hit. If there is none, the sheet itself stays the target.
        if (auto* sheet = dynamic_cast<TAttributesMask_SheetView*>(view); sheet && area == vaBottom) {
            // The page under the pointer takes the element.
            const int32_t page = info.ActivePageIndex;
            LayoutViewDesigner->ActivatePage(sheet, page, false);
            if (TAttributesMask_BaseView* target = sheet->ActivePage()) view = target;
        }
        LayoutViewDesigner->SetFocusedView(view);
        // Above or below a split, or a view that stands in one, the place is taken from the parent
        // view instead of the view that was hit.
        if ((area == vaTop || area == vaBottom) && view->Parent() &&
            (dynamic_cast<TAttributesMask_HorizontalSplitView*>(view) ||
             dynamic_cast<TAttributesMask_HorizontalSplitView*>(view->Parent())))
            LayoutViewDesigner->SetFocusedView(view->Parent());
    } else {
        LayoutViewDesigner->SetFocusedView(view);
    }
    // Comes after the focus has been set, since AddElement goes by the focused view.
    AddElement(AItem, before, asSibling);
    APalette->setCurrentItem(nullptr);
    APalette->clearSelection();
    return true;
}

bool TLayoutDesigner::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == LayoutCodeError->viewport() && AEvent->type() == QEvent::MouseButtonDblClick) {
        LayoutCodeError_OnDblClick();
        return true;
    }
    if (AWatched == LayoutViewDesigner) {
        switch (AEvent->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events derive from the drop event in Qt, so one cast serves
            // both cases.
            auto* drag = static_cast<QDropEvent*>(AEvent);
            if (!fReadOnly && drag->mimeData()->hasFormat(SPaletteMime))
                drag->acceptProposedAction();
            else
                drag->ignore();
            // True keeps the surface from handling the event itself, also when the drag was
            // refused.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(AEvent);
            // Any data other than "1" selects the Controls palette. If that has no current item,
            // PaletteItemDrop returns false and the drop is not accepted.
            QListWidget* palette =
                drop->mimeData()->data(SPaletteMime) == "1" ? LayoutPaletteFields : LayoutPaletteStandard;
            if (PaletteItemDrop(palette, palette->currentItem(), drop->position().toPoint())) drop->acceptProposedAction();
            return true;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            // Alt and Return on the surface lead to the property grid. The modifiers must be
            // exactly Alt, so combinations with Ctrl or Shift go on to the surface.
            if (key->modifiers() == Qt::AltModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                ViewPropertiesMask->setFocus();
                return true;
            }
            break;
        }
        default: break;
        }
    }
    return TVisualPanel::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------------------------------------
// Tools

void TLayoutDesigner::btnAddAllFieldsToLayoutClick() {
    if (!fDataClass_NormalizedFields || fReadOnly) return;
    QWidget* active = LayoutPageControl->ActivePage();
    if (active == LayoutCodePage) {
        LayoutCodeEditor->beginUndoAction();
        if (IsBlank(LayoutCodeEditor->text())) {
            LayoutCodeEditor->setText(QStringLiteral("[\r\n\r\n]"));
            LayoutCodeEditor->setCursorPosition(1, 0);
        }
        int line = 0;
        int column = 0;
        LayoutCodeEditor->getCursorPosition(&line, &column);
        int inserted = 0;
        for (int i = fDataClass_NormalizedFields->Count() - 1; i >= 0; --i) {
            TClassField* field = fDataClass_NormalizedFields->Get(i);
            if (!HasVisibility(field)) continue;
            const QString entry =
                QStringLiteral("new Attribute( { name: %1 } ), ").arg(FieldReference(fDataClass_jsName, field));
            if (inserted == 0)
                LayoutCodeEditor->insertAt(entry, line, column);
            else
                LayoutCodeEditor->insertAt(entry + QStringLiteral("\r\n"), line + inserted, 0);
            ++inserted;
        }
        LayoutCodeEditor->endUndoAction();
        LayoutCodeEditor->update();
    } else if (active == LayoutViewDesignerPage && fLayoutViewDesigner_Initialized) {
        // Takes only fields that have a visibility flag and that the surface does not show yet, so
        // a second click adds no duplicates.
        for (TClassField* field : *fDataClass_NormalizedFields)
            if (HasVisibility(field) && !LayoutViewDesigner->Root()->Find(field))
                LayoutViewDesigner->AddField(field, false, false);
    }
}

void TLayoutDesigner::btnResetLayoutClick() {
    if (fReadOnly) return;
    if (ShowMessage(QStringLiteral("Reset Layout?"), {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_QUESTION, 0,
                    QString()) != 0)
        return;
    LayoutViewDesigner->Clear();
    // Tested before the code is cleared. Resetting a layout that has no stored code does not set
    // the flag here.
    if (!fAttributesLayoutCode.isEmpty()) fIsModified = true;
    fAttributesLayoutCode.clear();
    // With the code now blank, this starts from an empty list without showing the warning.
    LayoutViewDesigner_Init();
}

// Refreshes the values in the grid but keeps its property list, so a property being edited is not
// replaced by a new one. The list is rebuilt only when the focus changes.
void TLayoutDesigner::LayoutViewDesignerChange() {
    LayoutPaletteStandard_Update();
    ViewPropertiesMask_UpdateControl();
}

void TLayoutDesigner::LayoutViewDesignerFocusView(TAttributesMask_BaseView* AView) {
    // A click on a sheet's tab means the page behind it, so the grid shows the properties of the
    // page. A click elsewhere on the sheet shows those of the sheet.
    if (auto* sheet = dynamic_cast<TAttributesMask_SheetView*>(AView);
        sheet && LayoutViewDesigner->FocusedHitTest() == htSheetTab && sheet->ActivePage())
        AView = sheet->ActivePage();
    ViewPropertiesMask_InitControl(AView);
}
