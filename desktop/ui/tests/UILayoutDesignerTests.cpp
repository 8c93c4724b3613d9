// The class layout designer over a client of the recording session with the real engine: code
// prepared for evaluation and written back from the design surface with field references, the
// check of the "Code" page and its error line, the pages' change with the warning, the tools and
// palettes, and the element names of the property grid.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/tests/UIAttributesMaskRecordFixture.h"
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/designer/UI.LayoutDesigner.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include <Qsci/qsciscintilla.h>

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using namespace AttributesMaskTests;

// The names are chosen to collide: customer begins customerName, and CUST begins CUSTNAME, so a
// replacement that took the shorter one first would leave a stray "Name" behind. The apostrophe in
// "Cust's name" forces quoting in the script. NOTE has an empty visibility, so it separates the
// places that list every field (four) from those that list the visible ones (three).
const QString SDesigned = QStringLiteral(
    "<object version=\"4.0\" className=\"TClassDefinition\"><name>C</name><jsName>C</jsName><fields>"
    "<field0><name>CUST</name><jsName>customer</jsName><label>Customer</label><type>VarString</type><size>8</size>"
    "<visibility>[attribute]</visibility></field0>"
    "<field1><name>CUSTNAME</name><jsName>customerName</jsName><label>Cust's name</label><type>VarString</type>"
    "<size>64</size><visibility>[attribute]</visibility></field1>"
    "<field2><name>CITY</name><jsName>city</jsName><label>City</label><type>VarString</type><size>64</size>"
    "<visibility>[result]</visibility></field2>"
    "<field3><name>NOTE</name><jsName>note</jsName><label>Note</label><type>VarString</type><size>64</size>"
    "<visibility>[]</visibility></field3>"
    "</fields></object>");

// Each test gets a fresh designer working on the class C above. Designed holds the fields handed
// to Init, so it is declared before Designer and outlives it.
struct LayoutDesigner : AttributesMask {
    TClassDefinition Designed;
    std::unique_ptr<TLayoutDesigner> Designer;

    void SetUp() override {
        AttributesMask::SetUp();
        // A fatal assertion in the base SetUp ends just that function, not this one. Without this
        // test the code below would go on with a client that may not exist.
        if (HasFatalFailure()) return;
        Designed.FromString(SDesigned);
        Designer = std::make_unique<TLayoutDesigner>();
        Designer->SetClient(Client.get());
        Designer->resize(900, 700);
    }
    void TearDown() override {
        // The designer was given the bare pointer of Client, so it has to be gone before the base
        // fixture takes the session down.
        Designer.reset();
        AttributesMask::TearDown();
    }
    // Init receives the class name as well as the fields, because the code refers to fields by it:
    // C.city is a reference, D.city is not.
    void Start(const QString& ACode) { Designer->Init(QStringLiteral("C"), Designed.GetFields(), ACode); }
    TVariant Eval(const QString& ACode) {
        return Client->JSEval<TVariant>(ACode, QStringLiteral("test.js"));
    }
    // Runs the call; a message box it shows is answered with the button of that index. Returns
    // the message, empty when none was shown.
    QString Answering(const std::function<void()>& ACall, int AButton) {
        // Declared before the timer because the handler writes to it by reference; the timer, and
        // with it the connection, is destroyed first on return.
        QString asked;
        QTimer poll;
        poll.setInterval(5);
        // A modal dialog blocks ACall in an event loop of its own, so nothing after the call could
        // press its button. The timer keeps firing inside that loop and clicks from there. If the
        // call shows several messages one after another, all get the same button and the last text
        // is the one returned.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* message = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget())) {
                asked = message->MessageLabel()->text();
                message->Buttons().value(AButton)->click();
            }
        });
        poll.start();
        // The call has to show its dialog before it returns. A message that is merely queued would
        // appear after the timer is gone and stay unanswered.
        ACall();
        return asked;
    }
    // Index 0 accepts the warning about custom layouts. The message is dropped, so a test that
    // cares whether it was shown calls Answering itself.
    void ToDesigner(int AButton = 0) {
        Answering([&] { Designer->LayoutPageControl->SetActivePage(Designer->LayoutViewDesignerPage); }, AButton);
    }
    QStringList Items(QListWidget* AList) {
        QStringList items;
        for (int i = 0; i < AList->count(); ++i) items << AList->item(i)->text();
        return items;
    }
};

TEST_F(LayoutDesigner, PreparingReplacesFieldReferencesByQuotedNamesAndLabelsTheLongerNameFirst) {
    Start(QString());
    // A bare reference such as C.city becomes the quoted field name plus a label, while
    // C.city.fieldLabel becomes the label's text alone. In the case with two labels the field's
    // own label is written first; in a script object the later of two equal keys wins, so the
    // explicit 'Cust\'s name' overrides 'Customer'. D.city stays as it is because D is not the
    // class being designed.
    const struct {
        const char* Stored;
        const char* Prepared;
    } cases[] = {
        {"new Attribute( { name: C.city } )", "new Attribute( { name: 'CITY', label: 'City' } )"},
        {"new AttributePanel( { caption: C.city.fieldLabel } )", "new AttributePanel( { caption: 'City' } )"},
        {"new AttributeSpace( { text: C.city.fieldLabel } )", "new AttributeSpace( { text: 'City' } )"},
        {"{ name: C.customerName }", "{ name: 'CUSTNAME', label: 'Cust\\'s name' }"},
        {"{ name: C.customer }", "{ name: 'CUST', label: 'Customer' }"},
        {"{ name: C.customer, label: C.customerName.fieldLabel }",
         "{ name: 'CUST', label: 'Customer', label: 'Cust\\'s name' }"},
        {"{ name: D.city }", "{ name: D.city }"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Designer->PrepareLayoutCode(QString::fromUtf8(c.Stored)), QString::fromUtf8(c.Prepared)) << c.Stored;
    // The label with its quote evaluates to itself.
    EXPECT_EQ(V2Str(Eval(Designer->PrepareLayoutCode(QStringLiteral("new Attribute( { name: C.customerName } ).label")))),
              QStringLiteral("Cust's name"));
}

TEST_F(LayoutDesigner, TheDesignerWritesFieldReferencesAndLabelsThatEvaluateToThemselves) {
    // The written code uses L as a template tag, so the engine needs such a function to evaluate
    // it again; one that already exists is kept. This one joins the text pieces with the values
    // between them. A label with no inserted value arrives as a single piece and is returned
    // unchanged, with its escapes already resolved.
    Eval(QStringLiteral("if (typeof L === 'undefined') globalThis.L = (s, ...v) => s.reduce((a, x, i) => a + x + "
                        "(i < v.length ? v[i] : ''), '')"));
    // One field with its own label, one emptied, one with a label full of script syntax, and a
    // panel captioned like a field's label.
    Start(QStringLiteral("[\r\n"
                         "  new Attribute( { name: C.city } ), \r\n"
                         "  new Attribute( { name: C.customer, label: '' } ), \r\n"
                         "  new Attribute( { name: C.customerName, label: 'a`b ${x} it\\'s' } ), \r\n"
                         "  new AttributePanel( { caption: C.city.fieldLabel, attributes: [] } )\r\n"
                         "]"));
    // The page change itself raises the warning, so it has to run inside Answering. Button 0 goes
    // on and builds the surface from the code.
    const QString asked = Answering(
        [&] { Designer->LayoutPageControl->SetActivePage(Designer->LayoutViewDesignerPage); }, 0);
    EXPECT_TRUE(asked.startsWith(QStringLiteral("Warning: The Layout Designer can corrupt custom layouts."))) << asked.toStdString();
    ASSERT_TRUE(Designer->ViewDesignerInitialized());
    // This counts the fields of the class, not the four elements in the code above: the test with
    // empty code expects 4 as well.
    ASSERT_EQ(Designer->LayoutViewDesigner->DesignFieldInfos().Count(), 4);
    // Nothing was edited on the surface; the flag alone stands for a change. What is compared
    // below is therefore the plain conversion of the loaded layout.
    Designer->LayoutViewDesigner->SetModified(true);
    const QString code = Designer->GetLayoutCode();
    // The label 'City' was added while preparing the code. It equals the field's own label, so it
    // is left out again when writing.
    EXPECT_TRUE(code.contains(QStringLiteral("new Attribute( { name: C.city } )"))) << code.toStdString();
    // An emptied label must not fall back to the field's label "Customer", which is what leaving
    // it out would mean. It is written as false instead.
    EXPECT_TRUE(code.contains(QStringLiteral("new Attribute( { name: C.customer, label: false } )"))) << code.toStdString();
    // Inside a template literal the backquote would end the text and ${ would start an expression,
    // so both are escaped. With the C++ escapes removed, the expected text is L`a\`b \${x} it\'s`.
    EXPECT_TRUE(code.contains(QStringLiteral("name: C.customerName, label: L`a\\`b \\${x} it\\'s`"))) << code.toStdString();
    // The surface was built from prepared code that held just the text 'City'. The writer
    // recognises it as the label of a field and turns it back into a reference.
    EXPECT_TRUE(code.contains(QStringLiteral("caption: C.city.fieldLabel"))) << code.toStdString();
    EXPECT_FALSE(code.contains(QStringLiteral("REMOVELABEL")));
    // The elements are separated by a comma, a space and a CRLF line end, as in the code the test
    // started with.
    EXPECT_TRUE(code.contains(QStringLiteral(", \r\n")));
    // The written code, prepared again, gives the same labels back.
    const QString labels = V2Str(Eval(Designer->PrepareLayoutCode(code) +
                                      QStringLiteral(".map(a => String(a.label) + '|' + String(a.caption)).join('#')")));
    EXPECT_TRUE(labels.contains(QStringLiteral("a`b ${x} it's"))) << labels.toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("City"))) << labels.toStdString();
    // The stored code is unchanged until the page is left; leaving it takes the conversion over.
    EXPECT_FALSE(Designer->StoredCode().contains(QStringLiteral("label: false")));
    // The code was fetched above while the surface was still active, so the comparisons below show
    // that leaving the page stores and displays the same text.
    Designer->LayoutPageControl->SetActivePage(Designer->LayoutCodePage);
    EXPECT_EQ(Designer->StoredCode(), code);
    EXPECT_TRUE(Designer->GetIsModified());
    EXPECT_EQ(Designer->LayoutCodeEditor->text(), code);
}

TEST_F(LayoutDesigner, TheCheckRefusesCodeThatIsNoAttributeArrayAndMarksTheErrorLine) {
    Start(QString());
    ASSERT_EQ(Designer->LayoutPageControl->ActivePage(), Designer->LayoutCodePage);
    // Text of nothing but white space counts as an empty layout and passes, although it evaluates
    // to no array.
    Designer->LayoutCodeEditor->setText(QStringLiteral("  \r\n "));
    EXPECT_TRUE(Designer->CheckLayoutCode());
    // This is valid script that runs without an error, so it is the kind of the result that is
    // refused. Such a refusal has no place in the code, which is why nothing gets selected in the
    // editor.
    Designer->LayoutCodeEditor->setText(QStringLiteral("42"));
    EXPECT_FALSE(Designer->CheckLayoutCode());
    EXPECT_EQ(Designer->LayoutCodeError->toPlainText(),
              QStringLiteral("Layout not evalueated to a valid array of Attribute objects"));
    EXPECT_FALSE(Designer->LayoutCodeEditor->hasSelectedText());
    Designer->LayoutCodeEditor->setText(QStringLiteral("[ new Attribute( { name: C.city } ) ]"));
    EXPECT_TRUE(Designer->CheckLayoutCode());

    // A syntax error on the third line keeps the page and names the place.
    Designer->LayoutCodeEditor->setText(QStringLiteral("[\r\n  new Attribute( { name: C.city } ),\r\n  )(\r\n]"));
    // The page change checks the code just when the editor is marked modified. The flag is set by
    // hand here; with it cleared, the broken code would not be held back at this point.
    Designer->LayoutCodeEditor->setModified(true);
    Designer->LayoutPageControl->SetActivePage(Designer->LayoutViewDesignerPage);
    EXPECT_EQ(Designer->LayoutPageControl->ActivePage(), Designer->LayoutCodePage);
    const QString error = Designer->LayoutCodeError->toPlainText();
    EXPECT_TRUE(error.startsWith(QStringLiteral("(3:"))) << error.toStdString();
    EXPECT_TRUE(error.endsWith(u' '));
    int line = -1;
    int column = -1;
    Designer->LayoutCodeEditor->getCursorPosition(&line, &column);
    EXPECT_EQ(line, 2);

    // The error line leads back to its place; line 0 only shows the page.
    QStringList text;
    // Every line gets its own number in the text, so the selection further down tells which line
    // was reached.
    for (int i = 1; i <= 14; ++i) text << QStringLiteral("line %1 of the code").arg(i);
    Designer->LayoutCodeEditor->setText(text.join(QStringLiteral("\r\n")));
    // Starting from the top makes sure that the position read afterwards comes from the double
    // click and not from the syntax error before.
    Designer->LayoutCodeEditor->setCursorPosition(0, 0);
    Designer->LayoutCodeError->setPlainText(QStringLiteral("(12:5): boom "));
    Designer->LayoutCodeError_OnDblClick();
    Designer->LayoutCodeEditor->getCursorPosition(&line, &column);
    EXPECT_EQ(line, 11);
    EXPECT_EQ(Designer->LayoutCodeEditor->selectedText(), QStringLiteral("line 12 of the code"));
    Designer->LayoutCodeEditor->setCursorPosition(0, 0);
    Designer->LayoutCodeError->setPlainText(QStringLiteral("(0:5): boom "));
    Designer->LayoutCodeError_OnDblClick();
    Designer->LayoutCodeEditor->getCursorPosition(&line, &column);
    EXPECT_EQ(line, 0);
    EXPECT_FALSE(Designer->LayoutCodeEditor->hasSelectedText());
}

TEST_F(LayoutDesigner, PagesOpenEmptyCodeWithoutAQuestionAndCancelReturnsToCode) {
    Start(QString());
    EXPECT_TRUE(Designer->CodeEditorInitialized());
    EXPECT_TRUE(Designer->LayoutCodeEditor->text().isEmpty());
    // An unmodified "Code" page is not checked; empty code opens without the warning.
    EXPECT_TRUE(Answering([&] { Designer->LayoutPageControl->SetActivePage(Designer->LayoutViewDesignerPage); }, 0)
                    .isEmpty());
    EXPECT_EQ(Designer->LayoutPageControl->ActivePage(), Designer->LayoutViewDesignerPage);
    EXPECT_TRUE(Designer->ViewDesignerInitialized());
    EXPECT_EQ(Designer->LayoutViewDesigner->DesignFieldInfos().Count(), 4);
    EXPECT_EQ(Designer->LayoutViewDesigner->Root()->ViewCount(), 0);
    EXPECT_TRUE(Designer->ViewPropertiesMask->isEnabled());
    // Opening the surface and building it is no change of the layout by itself.
    EXPECT_FALSE(Designer->GetIsModified());

    // Code of attributes asks; "Cancel" goes back to "Code" and builds nothing.
    Designer->LayoutPageControl->SetActivePage(Designer->LayoutCodePage);
    // Unlike the code passed to Init, code set this way marks the designer modified.
    Designer->SetLayoutCode(QStringLiteral("[ new Attribute( { name: C.city } ) ]"));
    EXPECT_TRUE(Designer->GetIsModified());
    // Button 1 is "Cancel" in this question.
    const QString asked = Answering(
        [&] { Designer->LayoutPageControl->SetActivePage(Designer->LayoutViewDesignerPage); }, 1);
    EXPECT_EQ(asked, TLayoutDesigner::SLayoutWarning);
    EXPECT_EQ(Designer->LayoutPageControl->ActivePage(), Designer->LayoutCodePage);
    // The surface had been built earlier in this test for the empty code. It must not count as
    // built for the new code, or the next visit could show the old layout.
    EXPECT_FALSE(Designer->ViewDesignerInitialized());
    EXPECT_EQ(Designer->LayoutCodeEditor->text(), QStringLiteral("[ new Attribute( { name: C.city } ) ]"));
}

TEST_F(LayoutDesigner, AddAllFieldsWritesTheVisibleFieldsInReverseAndAddsOnlyMissingOnesOnTheSurface) {
    Start(QString());
    // The class order is CUST, CUSTNAME, CITY, so the expected text runs from city back to
    // customer; NOTE has no visibility and is left out. The comma before the closing bracket is
    // harmless, since a trailing comma adds no element to a script array.
    Designer->btnAddAllFieldsToLayoutClick();
    EXPECT_EQ(Designer->LayoutCodeEditor->text(),
              QStringLiteral("[\r\nnew Attribute( { name: C.city } ), \r\nnew Attribute( { name: C.customerName } ), "
                             "\r\nnew Attribute( { name: C.customer } ), \r\n]"));
    // The code it wrote evaluates to the three fields.
    EXPECT_TRUE(Designer->CheckLayoutCode());

    // With the flag cleared, the text the button wrote is not taken over as the stored code when
    // the page changes. The stored code stays empty, and the reset at the end relies on that.
    Designer->LayoutCodeEditor->setModified(false);
    ToDesigner();
    ASSERT_TRUE(Designer->ViewDesignerInitialized());
    // CITY is put on the surface first, so the next call has just CUST and CUSTNAME to add, and
    // the call after it nothing: three elements, not four or six.
    Designer->LayoutViewDesigner->AddField(Designed.GetFields()->ByName(QStringLiteral("CITY")), false, false);
    Designer->btnAddAllFieldsToLayoutClick();
    Designer->btnAddAllFieldsToLayoutClick();
    EXPECT_EQ(Designer->LayoutViewDesigner->Root()->ViewCount(), 3);

    // "Reset Layout" of an empty stored code leaves the mark alone.
    Designer->LayoutViewDesigner->SetModified(false);
    EXPECT_EQ(Answering([&] { Designer->btnResetLayoutClick(); }, 0), QStringLiteral("Reset Layout?"));
    EXPECT_EQ(Designer->LayoutViewDesigner->Root()->ViewCount(), 0);
    EXPECT_FALSE(Designer->GetIsModified());
}

TEST_F(LayoutDesigner, ResetOfStoredCodeMarksTheDesignerModified) {
    // Code given to Init is the starting state and not a change, so the designer is unmodified
    // until the reset removes that code.
    Start(QStringLiteral("[ new Attribute( { name: C.city } ) ]"));
    EXPECT_FALSE(Designer->GetIsModified());
    EXPECT_EQ(Answering([&] { Designer->btnResetLayoutClick(); }, 0), QStringLiteral("Reset Layout?"));
    EXPECT_TRUE(Designer->StoredCode().isEmpty());
    EXPECT_TRUE(Designer->GetIsModified());
}

TEST_F(LayoutDesigner, PalettesListTheElementsAndFieldsAndReadOnlyDisablesThem) {
    Start(QString());
    // Six fixed elements come first, followed by the fields with a visibility. Each field shows
    // its label and then its name in ${}.
    EXPECT_EQ(Items(Designer->LayoutPaletteStandard),
              (QStringList{"Panel", "Sheet", "Split", "Space", "Button", "Image", "Customer ${CUST}",
                           "Cust's name ${CUSTNAME}", "City ${CITY}"}));
    // This palette lists all fields of the class, so NOTE, which the standard palette leaves out,
    // appears here.
    EXPECT_EQ(Items(Designer->LayoutPaletteFields),
              (QStringList{"Customer ${CUST}", "Cust's name ${CUSTNAME}", "City ${CITY}", "Note ${NOTE}"}));
    // A double click inserts into an empty editor inside the brackets.
    Designer->PaletteItemInsert(Designer->LayoutPaletteStandard, Designer->LayoutPaletteStandard->item(3));
    EXPECT_EQ(Designer->LayoutCodeEditor->text(), QStringLiteral("[\r\nnew AttributeSpace( { text: '' } )\r\n]"));
    // The palette shows the field as CUST, but the code refers to it by its script name, customer.
    // The editor already holds an element, so the text is searched and not compared as a whole.
    Designer->PaletteItemInsert(Designer->LayoutPaletteFields, Designer->LayoutPaletteFields->item(0));
    EXPECT_TRUE(Designer->LayoutCodeEditor->text().contains(QStringLiteral("new Attribute( { name: C.customer } )")));

    Designer->SetReadOnly(true);
    for (QWidget* control : std::initializer_list<QWidget*>{Designer->LayoutPaletteStandard, Designer->LayoutPaletteFields,
                                                            Designer->btnResetLayout, Designer->btnAddAllFieldsToLayout})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    const QString before = Designer->LayoutCodeEditor->text();
    // The insert is called directly and so gets past the disabled list. The designer has to refuse
    // it on its own, and the text must stay the same.
    Designer->PaletteItemInsert(Designer->LayoutPaletteStandard, Designer->LayoutPaletteStandard->item(0));
    EXPECT_EQ(Designer->LayoutCodeEditor->text(), before);

    // Without a class both palettes hold no field.
    Designer->SetReadOnly(false);
    Designer->Init(QString(), nullptr, QString());
    EXPECT_EQ(Designer->LayoutPaletteStandard->count(), 6);
    EXPECT_EQ(Designer->LayoutPaletteFields->count(), 0);
}

TEST_F(LayoutDesigner, AControlDroppedOnASheetsLowerHalfLandsInThePageUnderThePointer) {
    Start(QString());
    // The drop is decided by coordinates, so the widget has to be shown for its elements to get
    // real bounds.
    Designer->show();
    ToDesigner();
    TAttributesMask* surface = Designer->LayoutViewDesigner;
    surface->AddSheet(false, false);
    // The new sheet has no usable bounds until the display is updated and the pending layout
    // events have run.
    surface->UpdateDisplay();
    QCoreApplication::processEvents();
    TAttributesMask_BaseView* sheet = surface->Root()->GetView(0);
    ASSERT_TRUE(sheet && sheet->IsSheetView() && sheet->ViewCount() > 0);
    TAttributesMask_BaseView* page = sheet->GetView(0);
    const TAttributesMaskRect bounds = sheet->Bounds();
    // The drop point lies 2 above the bottom edge. With a height above 4 that is below the middle:
    // at height 5 it is 3 from the top, past 2.5.
    ASSERT_GT(bounds.Bottom - bounds.Top, 4);
    const QPoint point((bounds.Left + bounds.Right) / 2, bounds.Bottom - 2);
    QListWidgetItem* panel = Designer->LayoutPaletteStandard->item(0);
    ASSERT_EQ(panel->text(), QStringLiteral("Panel"));
    // The point is taken from the sheet's own bounds, so it is in the coordinates of the surface.
    ASSERT_TRUE(Designer->PaletteItemDrop(Designer->LayoutPaletteStandard, panel, point));
    ASSERT_EQ(page->ViewCount(), 1);
    EXPECT_EQ(TLayoutDesigner::ViewKindName(page->GetView(0)), QStringLiteral("AttributePanel"));
    EXPECT_EQ(surface->Root()->ViewCount(), 1) << "nothing lands beside the sheet";

    // Read-only refuses a drop.
    Designer->SetReadOnly(true);
    // The same item at the same point was accepted a moment ago, so the refusal can come from
    // read-only alone.
    EXPECT_FALSE(Designer->PaletteItemDrop(Designer->LayoutPaletteStandard, panel, point));
    EXPECT_EQ(page->ViewCount(), 1);
}

TEST_F(LayoutDesigner, TheFocusedElementIsNamedByItsKind) {
    Start(QString());
    ToDesigner();
    TAttributesMask* surface = Designer->LayoutViewDesigner;
    surface->AddSheet(false, false);
    TAttributesMask_BaseView* sheet = surface->Root()->GetView(0);
    ASSERT_TRUE(sheet && sheet->IsSheetView());
    EXPECT_EQ(TLayoutDesigner::ViewKindName(sheet), QStringLiteral("AttributeSheet"));
    ASSERT_GT(sheet->ViewCount(), 0);
    EXPECT_EQ(TLayoutDesigner::ViewKindName(sheet->GetView(0)), QStringLiteral("AttributePage"));
    // The focus decides where new elements go. Moving it back to the root puts the panel beside
    // the sheet, where the loop at the end looks for it, and not into the sheet's page.
    surface->FocusView(surface->Root(), 0, true);
    surface->AddPanel(false, false);
    surface->AddField(Designed.GetFields()->ByName(QStringLiteral("CITY")), false, false);
    // The field is looked up by its definition and not by position, so the test does not depend on
    // where the surface placed it.
    TAttributesMask_BaseView* field = surface->Root()->Find(Designed.GetFields()->ByName(QStringLiteral("CITY")));
    ASSERT_TRUE(field);
    EXPECT_EQ(TLayoutDesigner::ViewKindName(field), QStringLiteral("Attribute(CITY)"));
    // Adding the field also focused it, and the name shown above the properties follows the focus
    // without further calls.
    EXPECT_EQ(Designer->FocusedViewName->text(), QStringLiteral("Attribute(CITY)"));
    bool panel = false;
    for (int32_t i = 0; i < surface->Root()->ViewCount(); ++i)
        panel = panel || TLayoutDesigner::ViewKindName(surface->Root()->GetView(i)) == QStringLiteral("AttributePanel");
    EXPECT_TRUE(panel);
}

} // namespace

namespace {

using namespace AttributesMaskTests;

// Field elements declare a Boolean, an Integer kept in a global, a setter that refuses, a hidden
// one, their name and a width.
const char* SDesignProperties =
    "Object.defineProperty(Attribute.prototype, 'count', { configurable: true, get() { return globalThis.countValue ?? 5 }, "
    "  set(v) { globalThis.countValue = v } });"
    "Object.defineProperty(Attribute.prototype, 'strict', { configurable: true, get() { return '' }, "
    "  set(v) { throw new Error('refused ' + v) } });"
    "Attribute.prototype.__designProperties = function() { return ["
    "  new DesignProperty('readOnly', DesignPropertyValueType.Boolean, this.readOnly),"
    "  new DesignProperty('count', DesignPropertyValueType.Integer, this.count),"
    "  new DesignProperty('strict', DesignPropertyValueType.String, ''),"
    "  new DesignProperty('_inner', DesignPropertyValueType.String, ''),"
    "  new DesignProperty('unknown', DesignPropertyValueType.Unknown),"
    "  new DesignProperty('name', DesignPropertyValueType.String, this.name),"
    "  new DesignProperty('width', DesignPropertyValueType.Integer, 0) ] }; 'ok'";

// Adds access to the rows of the property grid, which is itself an attributes mask: each property
// of the focused element is one attribute of ViewPropertiesMask.
struct LayoutDesignerGrid : LayoutDesigner {
    // Looks the row up by its exact name. The result is null when the grid has no rows, no row of
    // that name, or a row of another kind. The pointer is handed out bare while the local
    // reference ends here, so it is good as long as the grid keeps its rows.
    IUIAttribute* Property(const char* AName) {
        IUIAttributes* list = Designer->ViewPropertiesMask->Attributes();
        for (int32_t i = 0; list && i < list->Count(); ++i) {
            const TRef<IAttribute> element = list->Get(i);
            if (element->GetName() == QLatin1String(AName)) return dynamic_cast<IUIAttribute*>(element.get());
        }
        return nullptr;
    }
    // The labels of the choices in their order; a property without a list of choices gives an
    // empty list.
    QStringList Labels(IUIAttribute* AProperty) {
        QStringList labels;
        const TRef<IUIAttributeValues> values = AProperty->GetPossibleValues();
        for (int32_t i = 0; values && i < values->Count(); ++i) labels << values->Get(i)->GetLabel();
        return labels;
    }
    // The grid's edit of the property, with the queued write run.
    void Edit(IUIAttribute* AProperty, const TVariant& AValue) {
        // Setting the value changes the grid's attribute alone. The handler called next passes the
        // edit on to the element, but through the event queue, so a result checked before the wait
        // would still be the old one.
        AProperty->SetValue(AValue);
        Designer->ViewPropertiesMask->OnAttributeValueChange(Designer->ViewPropertiesMask,
                                                             Designer->ViewPropertiesMask->Attributes(), AProperty, AValue);
        QTest::qWait(20);
    }
};

TEST_F(LayoutDesignerGrid, TheGridShowsTheDeclaredPropertiesAndWritesEditsIntoTheElement) {
    // The script declarations go onto the prototype before any element exists, so the field added
    // below already answers with them.
    Eval(QString::fromUtf8(SDesignProperties));
    Start(QString());
    ToDesigner();
    Designer->LayoutViewDesigner->AddField(Designed.GetFields()->ByName(QStringLiteral("CITY")), false, false);
    EXPECT_EQ(Designer->FocusedViewName->text(), QStringLiteral("Attribute(CITY)"));
    ASSERT_TRUE(Property("readOnly"));
    EXPECT_EQ(Labels(Property("readOnly")), (QStringList{"Yes", "No"}));
    // A name that begins with an underscore is kept out of the grid, and so is a property of type
    // Unknown.
    EXPECT_FALSE(Property("_inner"));
    EXPECT_FALSE(Property("unknown"));
    ASSERT_TRUE(Property("name"));
    // The name property offers the fields of the class as its choices, including NOTE, which has
    // no visibility.
    EXPECT_EQ(Labels(Property("name")), (QStringList{"CUST", "CUSTNAME", "CITY", "NOTE"}));
    ASSERT_TRUE(Property("width"));
    EXPECT_FALSE(Property("width")->GetVisible()) << "a field outside a split has no width";

    // A text that is no number writes 0.
    Edit(Property("count"), TVariant(QStringLiteral("abc")));
    EXPECT_EQ(V2Str(Eval(QStringLiteral("String(globalThis.countValue)"))), QStringLiteral("0"));
    Edit(Property("count"), TVariant(QStringLiteral("12")));
    EXPECT_EQ(V2Str(Eval(QStringLiteral("String(globalThis.countValue)"))), QStringLiteral("12"));

    // A setter that raises shows its message.
    QString warned;
    QTimer poll;
    poll.setInterval(5);
    // The queued write raises the message while Edit waits for events, so the answer has to come
    // from a timer that runs during that wait.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* message = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget())) {
            warned = message->MessageLabel()->text();
            message->Buttons().value(0)->click();
        }
    });
    poll.start();
    Edit(Property("strict"), TVariant(QStringLiteral("x")));
    // Leaves time for a message that comes after the wait inside Edit; the timer is stopped
    // afterwards so it cannot answer anything later.
    QTest::qWait(50);
    poll.stop();
    EXPECT_TRUE(warned.contains(QStringLiteral("refused x"))) << warned.toStdString();

    // Choosing another field rebinds the element.
    Property("name")->SetValue(TVariant(QStringLiteral("CUST")));
    // The new field is bound through the event queue, so the focused view is read after the wait
    // and not before.
    QTest::qWait(20);
    ASSERT_TRUE(Designer->LayoutViewDesigner->FocusedFieldView());
    EXPECT_EQ(Designer->LayoutViewDesigner->FocusedFieldView()->Field()->Name(), QStringLiteral("CUST"));
}

TEST_F(LayoutDesignerGrid, AnElementWhosePropertyFunctionGivesNoArrayShowsItsOwnAccessors) {
    // The function adds the accessor to the element itself, not to the prototype, and then returns
    // a text where an array is expected. It may be called more than once; defining the same
    // accessor again with new functions would throw, hence the check for an existing one.
    Eval(QStringLiteral("Attribute.prototype.__designProperties = function() {"
                        "  if (!Object.getOwnPropertyDescriptor(this, 'shade'))"
                        "    Object.defineProperty(this, 'shade', { get() { return 'dark' }, set(v) {} });"
                        "  return 'none' }; 'ok'"));
    Start(QString());
    ToDesigner();
    Designer->LayoutViewDesigner->AddField(Designed.GetFields()->ByName(QStringLiteral("CITY")), false, false);
    EXPECT_EQ(Designer->FocusedViewName->text(), QStringLiteral("Attribute(CITY)"));
    ASSERT_TRUE(Property("shade"));
    EXPECT_EQ(V2Str(Property("shade")->GetValue()), QStringLiteral("dark"));
}

// The element's own rows in developer mode: its margins and font are objects of their own, whose
// rows nest below theirs (the font's style one level deeper); an edit there writes into the
// element's object, counts as a change of the layout, and the layout's code holds it.
struct LayoutDesignerSubProperties : LayoutDesignerGrid {
    void PrepareClasses() override { Client->Session()->fIsDeveloperMode = true; }
    // Accepts a null owner and then gives null, so lookups can be nested, as in Sub(Sub(font,
    // "style"), "bold"), and a missing level ends in null and not in a crash.
    static IUIAttribute* Sub(IUIAttribute* AOwner, const char* AName) {
        const TRef<IUIAttributes> subs = AOwner ? AOwner->GetSubAttributes() : TRef<IUIAttributes>();
        for (int32_t i = 0; subs && i < subs->Count(); ++i) {
            const TRef<IAttribute> element = subs->Get(i);
            if (element->GetName() == QLatin1String(AName)) return dynamic_cast<IUIAttribute*>(element.get());
        }
        return nullptr;
    }
    // Gives the rows in their displayed order; a null owner or one without rows gives an empty
    // list.
    static QStringList Names(IUIAttribute* AOwner) {
        QStringList names;
        const TRef<IUIAttributes> subs = AOwner ? AOwner->GetSubAttributes() : TRef<IUIAttributes>();
        for (int32_t i = 0; subs && i < subs->Count(); ++i)
            names << subs->Get(i)->GetName();
        return names;
    }
};

TEST_F(LayoutDesignerSubProperties, AnElementsFontAndMarginsNestTheirRowsAndAnEditThereIsSaved) {
    // The colour choices the desktop's library gives the colour rows.
    Eval(QStringLiteral("globalThis.__colors = []; 'ok'"));
    Start(QString());
    ToDesigner();
    Designer->LayoutViewDesigner->AddField(Designed.GetFields()->ByName(QStringLiteral("CITY")), false,
                                           false);
    IUIAttribute* margins = Property("margins");
    IUIAttribute* font = Property("font");
    ASSERT_TRUE(margins && font);
    EXPECT_EQ(Names(margins), (QStringList{"left", "top", "right", "bottom"}));
    EXPECT_EQ(Names(font), (QStringList{"name", "size", "style"}));
    EXPECT_EQ(Names(Sub(font, "style")), (QStringList{"bold", "italic", "underline", "strikethrough"}));
    EXPECT_EQ(Labels(Sub(Sub(font, "style"), "bold")), (QStringList{"Yes", "No"}));
    // The grid offers them to expand, and expanded shows their rows.
    TAttributesMask_BaseView* shown = Designer->ViewPropertiesMask->Root()->Find(margins);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->Expandable());
    // The nested rows get their views by expanding, so the row "left" is searched for after this
    // step.
    shown->SetExpanded(true);
    EXPECT_TRUE(Designer->ViewPropertiesMask->Root()->Find(Sub(margins, "left")));

    // Adding the field already marked the layout as changed. The mark is cleared so that the next
    // edit has to set it again.
    Designer->SetIsModified(false);
    // The value is entered as text but reaches the element as a number: the code further down
    // holds left: 7 without quotes.
    Edit(Sub(margins, "left"), TVariant(QStringLiteral("7")));
    EXPECT_TRUE(Designer->GetIsModified()) << "an edit below the element changes the layout";
    Edit(Sub(font, "size"), TVariant(QStringLiteral("14")));
    Edit(Sub(Sub(font, "style"), "bold"), TVariant(true));
    EXPECT_EQ(V2Str(Sub(margins, "left")->GetValue()), QStringLiteral("7"))
        << "the row reads the object back";
    const QString code = Designer->GetLayoutCode();
    // Margins are written whole, with 0 for the three sides nobody touched.
    EXPECT_TRUE(code.contains(QStringLiteral("margins: { left: 7, top: 0, right: 0, bottom: 0 }")))
        << code.toStdString();
    // The font is written with just the parts that were set: size and bold are there, while the
    // name and the other three styles are left out.
    EXPECT_TRUE(code.contains(QStringLiteral("font: { size: 14, style: { bold: true } }")))
        << code.toStdString();
}

} // namespace
