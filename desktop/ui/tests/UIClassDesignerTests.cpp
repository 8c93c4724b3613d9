// The class designer over data classes made in memory on the client model's recording session: the
// helpers' composed names, reserved-field texts, format check, statement loading and file filters;
// the window's loading, tabs and enabled states; the field tree with base classes and lookups, and
// adding and deleting fields with the real message dialogs answered in turn.
#include "desktop/ui/tests/UIClassDesignerTestSupport.h"
#include "desktop/ui/tests/UIAttributesMaskTestSupport.h"

#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"
#include "desktop/ui/designer/UI.LayoutDesigner.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.RegularExpressionEditorDlg.h"
#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"

#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UIView.h"
#include "Client/tests/ClientRelationsTestSupport.h"

#include "Common/Common.ClassIndices.h"
#include "Common/Common.Settings.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTest>
#include <QToolBar>
#include <Qsci/qsciscintilla.h>

namespace ClassDesignerTests {
namespace {

using ClientRelationsTests::Definition;
using ClientRelationsTests::RelationFixture;

// Builds one field's XML from its name alone: the label keeps the first letter and lowers the
// rest, and the script name is all lower case, so ADDRESS gets the label "Address" and the script
// name "address". AName must not be empty, since its first character is read. AMore is extra XML
// for the field, such as a kind or a lookup.
QString Field(int AIndex, const QString& AName, const QString& AType, int ASize, const QString& AMore = {}) {
    return FieldXml(AIndex, AName, AName.at(0) + AName.mid(1).toLower(), AName.toLower(), AType, ASize, AMore);
}

// The recording session's CUSTOMER and ORDERS, and beside them SYS$DATA, a shop on CUSTOMER
// (SHOP → CUSTOMER → SYS$DATA) with a lookup ADDRESS of PLACE, which has no ZIP, and a log class.
class ClassDesignerTest : public RelationFixture {
public:
    // The order matters here. The dependency row goes in before the base fixture's SetUp, the
    // classes are made once that has set up the session, bases come before the classes that name
    // them, and the designer window is shown last, when the session already holds everything it
    // may list.
    void SetUp() override {
        // CUSTOMER's NAME is what ORDERS looks up.
        server->DependantRows << TVariantArray{QStringLiteral("CUSTOMER"), QStringLiteral("NAME"),
                                               QStringLiteral("ORDERS"), QStringLiteral("CUSTNAME"),
                                               QStringLiteral("Orders"), QStringLiteral("Orders"),
                                               int32_t(TDataClassTypes::LookupDependency), int32_t(1)};
        // From here on session and customer can be used; the lines below depend on both.
        RelationFixture::SetUp();
        // SYS$DATA is the root of the chain. Its single field CLS lets tests check that lookups by
        // name and the field tree reach two levels up from SHOP.
        Make(QStringLiteral("SYS$DATA"), QString(), 0, Field(0, QStringLiteral("CLS"), "VarString", 100));
        // The base is given by name. CUSTOMER comes from the recording session rather than from
        // Make, so its base has to be set afterwards.
        customer->SetValueQuietly(customer->DataClass()->fidx_Base, QStringLiteral("SYS$DATA"));
        // Occupies the name FIELD_1 in CUSTOMER. A class derived from it must then skip that
        // number when the designer names new fields, and the field also shows up as the last child
        // under CUSTOMER's header in the field tree.
        customer->GetDefinition()->GetFields()->Add(QStringLiteral("FIELD_1"), QString(), QString(),
                                                    TDataClassField::Data, dtVarString, TVariant(), 10, 0, false,
                                                    false);
        // PLACE is the target of SHOP's lookup. It has STREET, which the lookup does not carry,
        // and lacks ZIP, which the lookup does carry, so the lookup and its target differ in both
        // directions.
        Make(QStringLiteral("PLACE"), QString(), 0,
             Field(0, QStringLiteral("ID"), "FixString", 32) + Field(1, QStringLiteral("CITY"), "VarString", 50) +
                 Field(2, QStringLiteral("STREET"), "VarString", 50));
        // A class whose name starts with LOG$, without fields, so that the log class box has an
        // entry that comes from the session.
        Make(QStringLiteral("LOG$SHOP"), QString(), 0, QString());
        // The lookup lists its own key field ID among its fields, next to CITY and ZIP. That gives
        // one sub-field for each mark the tree can show: ID is redundant as the key, CITY is
        // plain, and ZIP is missing from PLACE. OUSR at the end serves as the system field.
        shop = Make(QStringLiteral("SHOP"), QStringLiteral("CUSTOMER"), 0,
                    Field(0, QStringLiteral("TITLE"), "VarString", 100) +
                        Field(1, QStringLiteral("ADDRESS"), "FixString", 32,
                              QStringLiteral("<kind>LookUp</kind><lookUp><dataClass>PLACE</dataClass><type>list</type>"
                                             "<keyField>ID</keyField><fields>") +
                                  Field(0, QStringLiteral("ID"), "FixString", 32) +
                                  Field(1, QStringLiteral("CITY"), "VarString", 50) +
                                  Field(2, QStringLiteral("ZIP"), "VarString", 10) +
                                  QStringLiteral("</fields></lookUp>")) +
                        Field(2, QStringLiteral("OUSR"), "FixString", 32));
        // SHOP and CUSTOMER share one category that is not built in, so that a category box filled
        // from the session's classes could show it twice if it did not filter duplicates.
        shop->SetValueQuietly(shop->DataClass()->fidx_Category, QStringLiteral("Shops"));
        customer->SetValueQuietly(customer->DataClass()->fidx_Category, QStringLiteral("Shops"));
        designer = ShownDesigner();
    }
    // Takes things down in the reverse order of use: the window first, because it may still show
    // one of the classes, then the references to the classes, then the session in the base
    // fixture. The classes were constructed on the session, so they are let go while it still
    // exists.
    void TearDown() override {
        designer.reset();
        extra.clear();
        // The pointer owned nothing; its class was held by extra, so it is cleared together with
        // it.
        shop = nullptr;
        RelationFixture::TearDown();
    }
    // Makes a class record, describes it from generated XML, names its base if there is one, and
    // appends it to the session's classes. The returned pointer is borrowed: extra keeps a
    // reference until TearDown. AFields is the joined output of Field, or empty for a class
    // without fields.
    TDataClass* Make(const QString& AName, const QString& ABase, int32_t AFlags, const QString& AFields) {
        TRef<TDataClass> cls(new TDataClass(session.get(), session->GetChickenEggDataClass(), nullptr));
        // The identifier is "d" and the running number padded with zeros to 31 digits, 32
        // characters together; the first class gets thirty zeros and a 1. It stays unique because
        // each class made here is also pushed into extra, which raises the count for the next one.
        Describe(cls.get(), QStringLiteral("d%1").arg(extra.size() + 1, 31, 10, QLatin1Char('0')), AName, AFlags,
                 Definition(AName, AName.toLower(), AFields));
        // An empty name leaves the base unset, which makes a root class.
        if (!ABase.isEmpty()) cls->SetValueQuietly(cls->DataClass()->fidx_Base, ABase);
        session->GetDataClasses()->Append(cls.get(), false, false, false);
        extra.push_back(cls);
        return cls.get();
    }
    // A class that was never saved: the designer edits it at once.
    TDataClass* MakeNew(const QString& AName, const QString& AFields) {
        // Made like the others with no base and no flags. A test that needs a base or a flag sets
        // it quietly on the result before handing the class to the designer.
        TDataClass* cls = Make(AName, QString(), 0, AFields);
        // The status is what puts the designer into edit mode, so it has to be set before
        // SetDataClass loads the class.
        cls->SetStatus(usNew);
        return cls;
    }
    // Searches by the text of the name column. Sub-fields of a lookup are found under their
    // composed names, so "ADDRESS_CITY" is SHOP's lookup sub-field while "CITY" is the field of
    // the base class CUSTOMER. The result is null when no row has the name, which the deletion
    // tests rely on.
    TClassFieldsModel::TNode* Node(const QString& AName) {
        return designer->FieldsModel->FindNode(TClassFieldsModel::colName, AName);
    }
    // Makes the row current, which also makes its field the focused and shown one. The class must
    // be loaded already. A failed assertion here leaves just this helper, not the test that called
    // it, so a wrong name shows as a failure followed by checks against the previously focused
    // field.
    void Focus(const QString& AName, int AColumn = TClassFieldsModel::colName) {
        TClassFieldsModel::TNode* node = Node(AName);
        ASSERT_TRUE(node) << AName.toStdString();
        designer->tlFields->setFocus();
        designer->tlFields->setCurrentIndex(designer->FieldsModel->IndexOf(node, AColumn));
    }
    // Reads the definition the designer is working on, not the one in the class record, and goes
    // through the class's own fields: names from base classes and lookup sub-fields do not appear.
    // A class must be loaded.
    QStringList OwnNames() {
        QStringList names;
        for (TClassField* field : *designer->ClassDefinition()->GetFields())
            names << field->GetName();
        return names;
    }

    // Borrowed from extra, which holds the reference; set by SetUp and valid until TearDown.
    TDataClass* shop = nullptr;
    // Holds the classes made by Make for the whole test. Its size also numbers the next class, so
    // entries must not be taken out in the middle of a test.
    std::vector<TRef<TDataClass>> extra;
    // Rebuilt for each test, so tabs, focus and confirmed questions do not carry over through the
    // window.
    std::unique_ptr<TClassDesigner> designer;
};

// ---------------------------------------------------------------------------------------------
// The helpers

TEST_F(ClassDesignerTest, ComposedNamesWalkOutThroughTheLookups) {
    TClassField* address = shop->GetDefinition()->GetFields()->ByName(QStringLiteral("ADDRESS"));
    TClassField* city = address->GetLookUp()->GetFields()->ByName(QStringLiteral("CITY"));
    // One more level: ORDER carries ADDRESS, which carries CITY.
    TClassField order(nullptr);
    // The name, script name and label are set by hand because this field stands alone and belongs
    // to no class; all three are parts of the composed texts checked below.
    order.SetName(QStringLiteral("ORDER"));
    order.SetJavaScriptName(QStringLiteral("order"));
    order.SetLabel(QStringLiteral("Order"));
    order.SetKind(TDataClassField::LookUp);
    // Add returns a field of its own: city, taken from the address passed in, still composes to
    // ADDRESS_CITY after this line, while the CITY under inner composes to ORDER_ADDRESS_CITY. The
    // two have separate parent chains, which is why deepCity must be fetched from inner.
    TClassField* inner = order.GetLookUp()->GetFields()->Add(address);
    TClassField* deepCity = inner->GetLookUp()->GetFields()->ByName(QStringLiteral("CITY"));
    // Names are joined with an underscore and labels with a slash. In script names the parts after
    // the first start with a capital, so order, address and city give orderAddressCity. The
    // relative name is the whole name less the prefix of the given ancestor.
    const struct {
        TClassField* Field;
        const char *Name, *Relative, *JSName, *Label;
    } cases[] = {
        {address, "ADDRESS", "ADDRESS", "address", "Address"},
        {city, "ADDRESS_CITY", "CITY", "addressCity", "Address/City"},
        {deepCity, "ORDER_ADDRESS_CITY", "CITY", "orderAddressCity", "Order/Address/City"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_calcFieldName(c.Field), QLatin1String(c.Name));
        // The ancestor passed is the direct parent, so one level remains: CITY for both
        // sub-fields. ADDRESS is a top-level field without a parent, and there the relative name
        // equals the full one.
        EXPECT_EQ(_calcRelativeFieldName(c.Field, c.Field->GetParentField()), QLatin1String(c.Relative));
        EXPECT_EQ(_calcFieldJSName(c.Field), QLatin1String(c.JSName));
        EXPECT_EQ(_calcFieldLabel(c.Field), QLatin1String(c.Label));
    }
    // An ancestor that is not on the chain leaves the whole name.
    EXPECT_EQ(_calcRelativeFieldName(city, &order), QStringLiteral("ADDRESS_CITY"));
}

// The texts depend on the exact name and on whether the class holds files. The name is compared
// with case, so "ousr" has no text although OUSR has one, and VER counts as reserved just for a
// class with files. An empty expected text in the table means that no message may come back.
TEST(ClassDesignerUtils, ReservedFieldTexts) {
    const struct {
        const char* Name;
        bool HasFiles;
        const char* Starts;
    } cases[] = {
        {"OUSR", false, "OUSR is reserved field name and represents record's Owner.\r\n"},
        {"ousr", false, ""},
        {"CLS", false, "CLS is reserved field name and represents record's Data Class.\r\n"},
        {"VER", false, ""},
        {"VER", true, "VER is reserved field name and represents document's Version ID.\r\n"},
        {"WVERD", true, "WVERD is reserved field name and represents document's Working Version Date.\r\n"},
        {"RHASH", false, "RHASH is reserved field name and represents record's Hash value.\r\n"},
        {"NAME", true, ""},
    };
    for (const auto& c : cases) {
        const QString text = _ifAutoSystemFieldMessage(QStringLiteral("SHOP"), c.HasFiles, QLatin1String(c.Name));
        // The empty expectation needs a check of its own, because each string starts with the
        // empty string and startsWith would let a wrong message pass.
        if (!*c.Starts)
            EXPECT_TRUE(text.isEmpty()) << c.Name;
        else
            EXPECT_TRUE(text.startsWith(QLatin1String(c.Starts))) << c.Name << ": " << text.toStdString();
    }
    // The message for CLS names the class passed as the first argument, which shows that the text
    // is composed for the class and is not a constant.
    EXPECT_TRUE(_ifAutoSystemFieldMessage(QStringLiteral("SHOP"), false, QStringLiteral("CLS"))
                    .endsWith(QStringLiteral("initializes the field to SHOP")));
}

// The check goes by data type. The first list must be refused with a message made of the type's
// own name, the second accepted. One field object is reused, with its type changed before each
// call.
TEST(ClassDesignerUtils, FormatsAreRefusedByTheTypesWithoutThem) {
    TClassField field(nullptr);
    for (TDataClassField::DataType type : {dtPassword, dtHyperLink, dtMemo, dtRichText, dtBlob, dtImage}) {
        field.SetDataType(type);
        try {
            TClassDesignerUtils::CheckClassFieldFormatting(&field, QStringLiteral("x"));
            // Reached when the call returned without throwing. The failure is recorded and not
            // thrown, so the handler below does not swallow it, and the loop goes on to the next
            // type.
            ADD_FAILURE() << "accepted " << int(type);
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), DataTypeToStr(type) + QStringLiteral(" does not support formatting"));
        }
    }
    field.SetDataType(dtRichText);
    // Even an empty format is refused for a rich text, so the type alone decides and a caller
    // cannot clear a format through this check.
    EXPECT_THROW(TClassDesignerUtils::CheckClassFieldFormatting(&field, {}), Exception);
    // The same "##" passes for a date, a text and an object field alike: for these types the check
    // does not judge whether the mask makes sense.
    for (TDataClassField::DataType type : {dtInteger, dtDate, dtVarString, dtObject, dtSpec}) {
        field.SetDataType(type);
        EXPECT_NO_THROW(TClassDesignerUtils::CheckClassFieldFormatting(&field, QStringLiteral("##")));
    }
    // That the call throws was asserted above. This part pins the message as a literal, because
    // the loop built its expectation with DataTypeToStr and would follow a change of that wording.
    try {
        field.SetDataType(dtRichText);
        TClassDesignerUtils::CheckClassFieldFormatting(&field, {});
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Large rich text does not support formatting"));
    }
}

TEST(ClassDesignerUtils, StatementsLoadWithTheirSeparatorLines) {
    QsciScintilla editor;
    // Two statements become six editor lines: separator, statement, blank line, then the second
    // separator, its statement, and the empty line the editor counts after the last line break. A
    // single statement gets no separator; its trailing line breaks shrink to one, while the space
    // before them stays. An empty list leaves one empty line.
    const struct {
        QStringList Statements;
        QStringList Lines;
    } cases[] = {
        {{QStringLiteral("select 1"), QStringLiteral("select 2")},
         {QStringLiteral("--SQL 1 (don't remove this separator line)"), QStringLiteral("select 1"), QString(),
          QStringLiteral("--SQL 2 (don't remove this separator line)"), QStringLiteral("select 2"), QString()}},
        {{QStringLiteral("select 1 \r\n\r\n")}, {QStringLiteral("select 1 "), QString()}},
        {{}, {QString()}},
    };
    for (const auto& c : cases) {
        // Set on purpose, so that the check for an unmodified editor below proves that loading
        // resets the flag and not that it was clear from the start.
        editor.setModified(true);
        TClassDesignerUtils::LoadEditorLines(&editor, c.Statements);
        QStringList lines;
        // The editor returns a line together with its line break, so the break is removed before
        // comparing. A carriage return would remain and fail the comparison, which means the
        // loaded text must use bare newlines.
        for (int i = 0; i < editor.lines(); ++i)
            lines << editor.text(i).remove(u'\n');
        EXPECT_EQ(lines, c.Lines);
        EXPECT_FALSE(editor.isModified());
    }
    // The overload that takes one text. Two line breaks of different kinds give "a", "b" and the
    // empty line after the last break, three in all.
    TClassDesignerUtils::LoadEditorLines(&editor, QStringLiteral("a\r\nb\n"));
    EXPECT_EQ(editor.lines(), 3);
}

// Filters are written as "caption|mask" and turned into the form that Qt's file dialogs read,
// "caption (mask)". An entry without a bar gives an empty string and is not dropped, so positions
// in the result match positions in the input; PreferredFilter returns such a position.
TEST(ClassDesignerUtils, FileFiltersAndThePreferredType) {
    const QStringList filters{QStringLiteral("Field|*.field"), QStringLiteral("Fields|*.fields"),
                              QStringLiteral("no mask here")};
    EXPECT_EQ(TClassDesignerUtils::NameFilters(filters),
              (QStringList{QStringLiteral("Field (*.field)"), QStringLiteral("Fields (*.fields)"), QString()}));
    // The preferred type may be given as an extension with or without its dot, in any case, or as
    // the whole filter entry. "fields" selects 1 and not 0, so the extension must match completely
    // and not just begin alike. A mask such as "*.fields" or an empty text selects nothing, which
    // is -1.
    const struct {
        const char* Preferred;
        int Selected;
    } cases[] = {{"fields", 1}, {".fields", 1}, {"FIELD", 0}, {"*.fields", -1}, {"", -1},
                 {"Fields|*.fields", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(TClassDesignerUtils::PreferredFilter(filters, QLatin1String(c.Preferred)), c.Selected)
            << c.Preferred;
}

// The search ignores case and climbs the chain: title is SHOP's own, city belongs to CUSTOMER and
// cls to SYS$DATA two levels up. ZIP exists in this fixture just inside the ADDRESS lookup, and
// sub-fields of a lookup are not searched.
TEST_F(ClassDesignerTest, FindFieldGoesUpTheBaseClasses) {
    EXPECT_EQ(FindField(shop, QStringLiteral("title")), shop->GetDefinition()->GetFields()->ByName("TITLE"));
    EXPECT_EQ(FindField(shop, QStringLiteral("city")), customer->GetDefinition()->GetFields()->ByName("CITY"));
    EXPECT_TRUE(FindField(shop, QStringLiteral("cls")));
    EXPECT_FALSE(FindField(shop, QStringLiteral("ZIP")));
}

// ---------------------------------------------------------------------------------------------
// The window

TEST_F(ClassDesignerTest, LoadingTwiceKeepsEachCategoryAndLogClassOnce) {
    // A log class that the session has no class for. The box must still offer and show the stored
    // name, or opening the class would lose it.
    shop->GetDefinition()->SetLogClass(QStringLiteral("LOG$UNSEEN"));
    // Loaded twice in a row, because the boxes are refilled on each load and entries from the
    // first one must not be repeated by the second.
    designer->SetDataClass(shop, false);
    designer->SetDataClass(shop, false);
    // Counts exact matches by adding the comparison's result, 0 or 1, for each entry.
    const auto count = [](QComboBox* ACombo, const QString& AText) {
        int n = 0;
        for (int i = 0; i < ACombo->count(); ++i)
            n += ACombo->itemText(i) == AText;
        return n;
    };
    EXPECT_EQ(count(designer->cbCategory, QStringLiteral("Shops")), 1);
    EXPECT_EQ(count(designer->cbCategory, QStringLiteral("CRM")), 1);
    EXPECT_EQ(designer->cbCategory->currentText(), QStringLiteral("Shops"));
    // The built-in categories and one more: "Shops" comes once although SHOP and CUSTOMER both
    // carry it and the class was loaded twice.
    EXPECT_EQ(designer->cbCategory->count(), TClassDesigner::BuiltInCategories().size() + 1);
    EXPECT_EQ(count(designer->cbLogClass, QStringLiteral("LOG$SHOP")), 1);
    EXPECT_EQ(count(designer->cbLogClass, QStringLiteral("LOG$UNSEEN")), 1);
    EXPECT_EQ(designer->cbLogClass->currentText(), QStringLiteral("LOG$UNSEEN"));
    EXPECT_EQ(designer->edBaseClass->text(), QStringLiteral("CUSTOMER (Customer)"));
}

// The tab's index is kept in the ClassDesigner settings under ActivePage. Each case writes the
// index first and then loads a class, so what is tested is the reading of the setting and its
// limits for the class at hand.
TEST_F(ClassDesignerTest, AClassReopensOnItsLastTabWithinTheVisibleOnes) {
    TSettings* settings = Settings()->GetSettings(QStringLiteral("ClassDesigner"));
    // Loads the class and returns the caption of the tab that came up. The cast relies on the
    // pages of this control being TTabSheetEx.
    const auto opened = [this](TDataClass* ACls) {
        designer->SetDataClass(ACls, false);
        return static_cast<TTabSheetEx*>(designer->MainPageControl->ActivePage())->Text();
    };
    settings->SetValue(QStringLiteral("ActivePage"), 2);
    EXPECT_EQ(opened(shop), QStringLiteral("Indices"));
    settings->SetValue(QStringLiteral("ActivePage"), 9);
    EXPECT_EQ(opened(shop), QStringLiteral("Storages"));
    // A custom class has no DDL tab: nine visible tabs, the last index 8.
    TDataClass* custom = Make(QStringLiteral("CUSTOM"), QString(), DataClassFlags::CustomClass, QString());
    // Written again, so that this case starts from a stored 9 whatever opening the class before
    // may have left in the settings.
    settings->SetValue(QStringLiteral("ActivePage"), 9);
    EXPECT_EQ(opened(custom), QStringLiteral("Securty"));
    EXPECT_FALSE(designer->tsDDL->TabVisible());
    // A new class opens on "Class", and choosing a tab stores it.
    EXPECT_EQ(opened(MakeNew(QStringLiteral("FRESH"), QString())), QStringLiteral("Class"));
    designer->MainPageControl->SetActivePage(designer->tsScript);
    // Script has index 5. The default of -1 would show that choosing the tab stored nothing.
    EXPECT_EQ(settings->ValueDefault(QStringLiteral("ActivePage"), -1).AsInteger(), 5);
}

// Going forward from the last tab leads to the first, and back from the first to the last. The two
// key presses go to different controls, the field tree and the class name box, so the shortcut
// must work for the window and not for a single control.
TEST_F(ClassDesignerTest, CtrlTabWrapsRoundTheVisibleTabs) {
    designer->SetDataClass(shop, false);
    designer->MainPageControl->SetActivePage(designer->tsStorages);
    designer->tlFields->setFocus();
    QTest::keyClick(designer->tlFields, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(designer->MainPageControl->ActivePage(), designer->tsDataClassGeneral);
    // Qt reports Shift+Tab as the key Backtab, so the backward shortcut is Backtab with Ctrl and
    // Shift.
    QTest::keyClick(designer->edClassName, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(designer->MainPageControl->ActivePage(), designer->tsStorages);
}

// Tab and Shift+Tab walk the Class tab's boxes in their order, in edit mode and while reading,
// whatever a box's key filter lets through otherwise; the description box passes Tab on too.
TEST_F(ClassDesignerTest, TabAndShiftTabWalkTheClassTabsBoxes) {
    // Presses the key four times, each time on the widget that has the focus at that moment, and
    // joins the names of the widgets reached. If the focus is lost the walk ends early, and the
    // shorter list then fails the comparison.
    const auto walk = [this](Qt::Key AKey) {
        QStringList names;
        for (int i = 0; i < 4; ++i) {
            QWidget* from = QApplication::focusWidget();
            if (!from) break;
            QTest::keyClick(from, AKey, AKey == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* to = QApplication::focusWidget();
            // An editable combo box's line edit stands for the box.
            if (to && qobject_cast<QComboBox*>(to->parentWidget())) to = to->parentWidget();
            names << (to ? to->objectName() : QString());
        }
        return names.join(u',');
    };
    // The new class is edited and SHOP is just read. Read-only boxes must remain in the tab order,
    // so the same walk is expected for both.
    for (TDataClass* cls : {MakeNew(QStringLiteral("FRESH"), QString()), shop}) {
        const std::string state = cls == shop ? "reading" : "editing";
        designer->SetDataClass(cls, false);
        designer->MainPageControl->SetActivePage(designer->tsDataClassGeneral);
        designer->activateWindow();
        designer->edClassName->setFocus(Qt::OtherFocusReason);
        // The focus widget of the application is set once the window system has activated the
        // window, which may take a moment. The test waits up to two seconds and stops if it does
        // not happen, since the walk would start from the wrong place.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == designer->edClassName; }, 2000))
            << state;
        // The walk starts on the class name box and ends on the description, which is not counted
        // as a starting point. The walk back therefore begins at the description and ends on the
        // class name box again.
        EXPECT_EQ(walk(Qt::Key_Tab).toStdString(), "edJSName,edLabel,cbCategory,mmClassDesc") << state;
        EXPECT_EQ(walk(Qt::Key_Backtab).toStdString(), "cbCategory,edLabel,edJSName,edClassName") << state;
    }
    // The boxes walked are labelled as the designer's users know them.
    const auto caption = [this](QWidget* ABox) {
        // The tab may hold several form layouts. A form that does not contain the box returns no
        // label and the search goes on; an empty result means that the box has no label in any of
        // them.
        for (QFormLayout* form : designer->tsDataClassGeneral->findChildren<QFormLayout*>())
            if (auto* label = qobject_cast<QLabel*>(form->labelForField(ABox))) return label->text();
        return QString();
    };
    EXPECT_EQ(caption(designer->edClassName), QStringLiteral("Internal (DB) Name:"));
    EXPECT_EQ(caption(designer->edJSName), QStringLiteral("Javascript Name:"));
    EXPECT_EQ(caption(designer->edLabel), QStringLiteral("Name (Label):"));
}

TEST_F(ClassDesignerTest, TheEnabledStatesFollowEditingAndTheTab) {
    // Two independent rules are laid out here. Save, Import, the ID button and the editable boxes
    // follow the edit mode, while Add, Delete and Find follow the tab: reading on Fields gives
    // disabled and enabled, a new class on Storages gives the reverse.
    const struct {
        const char* State;
        // A function and not a pointer, so that the class is made when its row is run. The lambdas
        // capture nothing, which lets them convert to plain function pointers; the fixture is
        // handed in as the argument instead.
        TDataClass* (*Class)(ClassDesignerTest&);
        TTabSheetEx* TClassDesigner::*Tab;
        bool Save, SetID, AddDelete, Find;
    } cases[] = {
        {"empty", [](ClassDesignerTest&) -> TDataClass* { return nullptr; }, &TClassDesigner::tsFields, false, false,
         true, true},
        {"reading", [](ClassDesignerTest& T) { return T.shop; }, &TClassDesigner::tsFields, false, false, true, true},
        {"reading, general", [](ClassDesignerTest& T) { return T.shop; }, &TClassDesigner::tsDataClassGeneral, false,
         false, false, false},
        {"new", [](ClassDesignerTest& T) { return T.MakeNew(QStringLiteral("FRESH"), QString()); },
         &TClassDesigner::tsIndices, true, true, true, true},
        {"new, storages", [](ClassDesignerTest& T) { return T.MakeNew(QStringLiteral("FRESH2"), QString()); },
         &TClassDesigner::tsStorages, true, true, false, false},
    };
    for (const auto& c : cases) {
        designer->SetDataClass(c.Class(*this), false);
        // The table stores the tab as a pointer to member. The unique pointer has no operator for
        // that, so the raw pointer is used.
        designer->MainPageControl->SetActivePage(designer.get()->*c.Tab);
        // Brings the buttons up to date at once, so the checks do not depend on when the window
        // refreshes itself.
        designer->UpdateUI();
        EXPECT_EQ(designer->ToolButton_Save->isEnabled(), c.Save) << c.State;
        EXPECT_EQ(designer->ToolButton_Import->isEnabled(), c.Save) << c.State;
        EXPECT_EQ(designer->ToolButton_SetID->isVisible(), c.SetID) << c.State;
        EXPECT_EQ(designer->ToolButton_Add->isEnabled(), c.AddDelete) << c.State;
        EXPECT_EQ(designer->ToolButton_Delete->isEnabled(), c.AddDelete) << c.State;
        EXPECT_EQ(designer->ToolButton_Find->isEnabled(), c.Find) << c.State;
        // Edit, Export and Verify stay enabled in each of these states, even with no class loaded.
        EXPECT_TRUE(designer->ToolButton_Edit->isEnabled() && designer->ToolButton_Export->isEnabled() &&
                    designer->ToolButton_Verify->isEnabled())
            << c.State;
        EXPECT_EQ(designer->edClassName->isReadOnly(), !c.Save) << c.State;
    }
    // Off the Fields tab Add does nothing, also when called.
    TDataClass* fresh = MakeNew(QStringLiteral("FRESH3"), QString());
    designer->SetDataClass(fresh, false);
    designer->MainPageControl->SetActivePage(designer->tsStorages);
    // Called directly and not through the button, so the method has to check the tab itself. The
    // same call on the Fields tab then adds a field, which shows that the tab made the difference.
    designer->Add();
    EXPECT_TRUE(OwnNames().isEmpty());
    designer->MainPageControl->SetActivePage(designer->tsFields);
    designer->Add();
    EXPECT_EQ(OwnNames(), QStringList{QStringLiteral("FIELD_")});
    // A LOG$ class cannot switch change logging on.
    designer->edClassName->setText(QStringLiteral("LOG$FRESH3"));
    designer->UpdateUI();
    EXPECT_FALSE(designer->chkFlagLogChanges->isEnabled());
}

// Walks through the kinds of values a script can assign: a class, a text, an empty value, a new
// record of the class of classes, records that must be refused, and finally a stored record that
// stands for an existing class. The steps build on each other, because the same record is changed
// and assigned again.
TEST_F(ClassDesignerTest, TheSourceTakesOnlyDataClasses) {
    designer->SetSource(UIScript::VariantOf(shop));
    EXPECT_EQ(designer->DataClass(), shop);
    try {
        designer->SetSource(TVariant(QStringLiteral("SHOP")));
        ADD_FAILURE() << "a text was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("DataClassView.Source accepts only DataClass or RecordsView objects!"));
    }
    // An empty value is not an error: it clears the designer, and the field tree has no rows left.
    designer->SetSource(TVariant());
    EXPECT_EQ(designer->DataClass(), nullptr);
    EXPECT_EQ(designer->FieldsModel->rowCount(), 0);
    // A new record of the class of classes (a script's "new sysClass()") is a new class with the
    // record's values and open boxes; the same record once stored under a name the session has no
    // class of, or another class's record, is refused.
    TRef<TDataRecord> fresh(new TDataRecord(session.get(), session->GetChickenEggDataClass(), nullptr));
    // The name is set on the record before it is assigned, because the designer takes the record's
    // values over into the class it makes.
    fresh->SetValueByName(QStringLiteral("NAME"), TVariant(QStringLiteral("FRESHNEW")));
    designer->SetSource(UIScript::VariantOf(fresh.get()));
    ASSERT_NE(designer->DataClass(), nullptr);
    // The designer works on a class object of its own and not on the record that was assigned.
    EXPECT_NE(designer->DataClass(), fresh.get());
    EXPECT_TRUE(designer->DataClass()->IsNew());
    EXPECT_EQ(designer->edClassName->text(), QStringLiteral("FRESHNEW"));
    EXPECT_FALSE(designer->edClassName->isReadOnly());
    // Now the record counts as stored. FRESHNEW is not the name of a class in the session, so the
    // same record that was accepted above is refused from here on.
    fresh->SetStatus(usUnmodified);
    TRef<TDataRecord> other(new TDataRecord(session.get(), shop, nullptr));
    for (TDataRecord* refused : {fresh.get(), other.get()}) {
        // Starts empty for each record. If the source were accepted and nothing thrown, the text
        // would stay empty and the comparison would fail.
        QString message;
        try {
            designer->SetSource(UIScript::VariantOf(refused));
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, QStringLiteral("DataClassView.Source accepts only DataClass or RecordsView objects!"));
    }
    // A stored record of the class of classes, a row of a list of classes, is the session's class
    // of its name.
    fresh->SetValueByName(QStringLiteral("NAME"), TVariant(shop->GetName()));
    designer->SetSource(UIScript::VariantOf(fresh.get()));
    EXPECT_EQ(designer->DataClass(), shop);
}

TEST_F(ClassDesignerTest, ARecordsViewFeedsTheDesignerUntilAnotherSourceIsSet) {
    // Declared before the views that are given their addresses, and so destroyed after them, since
    // locals go in reverse order.
    AttributesMaskTests::TTestRecordsView first, second;
    const TRef<TUIView> firstView(new TUIView(nullptr, nullptr, session->GetUI()));
    firstView->Implementation(&first);
    const TRef<TUIView> secondView(new TUIView(nullptr, nullptr, session->GetUI()));
    secondView->Implementation(&second);
    // Assigning a view does not load a class. The designer enters itself among the view's targets
    // and from then on receives what the view focuses.
    designer->SetSource(UIScript::VariantOf(firstView.get()));
    ASSERT_EQ(first.Targets.size(), 1u);
    EXPECT_EQ(designer->DataClass(), nullptr) << "nothing until the view hands a class over";
    first.Focus(shop);
    EXPECT_EQ(designer->DataClass(), shop);
    EXPECT_EQ(designer->SchemaPromptTimer->isActive(), true) << "a saved class asks about its schema later";
    first.Focus(nullptr);
    EXPECT_EQ(designer->DataClass(), nullptr);
    // Changing the source must take the designer out of the first view's targets. Otherwise two
    // views would feed the same window.
    designer->SetSource(UIScript::VariantOf(secondView.get()));
    EXPECT_TRUE(first.Targets.empty());
    EXPECT_EQ(second.Targets.size(), 1u);
    // The view's end lets the designer go.
    second.Focus(shop);
    // The loop runs over a copy of the list, because disconnecting a target takes it out of the
    // view's own list while the loop is going on.
    for (IRecordTarget* target : std::vector<IRecordTarget*>(second.Targets))
        target->Disconnect();
    EXPECT_TRUE(second.Targets.empty());
    EXPECT_EQ(designer->DataClass(), nullptr);
    // With the class gone there is nothing left to ask about, so the pending question about the
    // schema must be stopped as well.
    EXPECT_FALSE(designer->SchemaPromptTimer->isActive());
}

// ---------------------------------------------------------------------------------------------
// The field tree

TEST_F(ClassDesignerTest, TheBaseChainShowsAsNestedReadOnlyHeaders) {
    designer->SetDataClass(shop, false);
    TClassFieldsModel* model = designer->FieldsModel;
    // Four roots: the header of the base class first, then SHOP's own three fields.
    ASSERT_EQ(model->Roots().size(), 4u);
    TClassFieldsModel::TNode* base = model->Roots()[0].get();
    EXPECT_EQ(base->Name, QStringLiteral("CUSTOMER (Customer)"));
    // A header is a node without a field, so code that walks the tree must expect a null field
    // here.
    EXPECT_EQ(base->Field, nullptr);
    // The base's children follow the same pattern one level down: the header of SYS$DATA, then
    // CUSTOMER's NAME, CITY, RANK and the FIELD_1 added in SetUp.
    ASSERT_EQ(base->Children.size(), 5u);
    EXPECT_EQ(base->Children[0]->Name, QStringLiteral("SYS$DATA (Sys$data)"));
    EXPECT_EQ(base->Children[0]->Children[0]->Name, QStringLiteral("CLS"));
    QStringList names;
    // Starts at 1 to pass over the nested header, which is not a field.
    for (size_t i = 1; i < base->Children.size(); ++i) {
        names << base->Children[i]->Name;
        EXPECT_TRUE(base->Children[i]->ReadOnly);
    }
    EXPECT_EQ(names, (QStringList{"NAME", "CITY", "RANK", "FIELD_1"}));
    EXPECT_TRUE(base->Children[0]->Children[0]->ReadOnly);
    EXPECT_EQ(model->Roots()[1]->Name, QStringLiteral("TITLE"));
    EXPECT_FALSE(model->Roots()[1]->ReadOnly);
    // Read-only rows take the read-only style.
    const QModelIndex city = model->IndexOf(base->Children[2].get());
    EXPECT_EQ(model->data(city, Qt::BackgroundRole).value<QColor>(), TStyleColors::ToQColor(TStyleColors::BtnFace));
    EXPECT_EQ(model->data(model->IndexOf(model->Roots()[1].get()), Qt::BackgroundRole).value<QColor>(),
              TStyleColors::ToQColor(TStyleColors::Window));
}

TEST_F(ClassDesignerTest, ALookupShowsItsFieldsWithTheirMarks) {
    designer->SetDataClass(shop, false);
    TClassFieldsModel::TNode* address = Node(QStringLiteral("ADDRESS"));
    ASSERT_TRUE(address);
    ASSERT_EQ(address->Children.size(), 3u);
    // One row for each mark. ID is the lookup's key field and is therefore redundant in its list,
    // CITY exists in PLACE and has no mark, and ZIP is not in PLACE. An empty hint in the table
    // means that no tooltip may be shown.
    const struct {
        const char* Name;
        int Status;
        QColor Text;
        const char* Hint;
    } cases[] = {
        {"ADDRESS_ID", TClassFieldsModel::lsRedundant, TStyleColors::ToQColor(TStyleColors::GrayText),
         "The field is obsolete."},
        {"ADDRESS_CITY", 0, TStyleColors::ToQColor(TStyleColors::WindowText), ""},
        {"ADDRESS_ZIP", TClassFieldsModel::lsMissing, QColor(Qt::red),
         "There is no field in the lookup class.\r\nThere is a chance this field will not be initialized on lookup "
         "value setting!"},
    };
    for (const auto& c : cases) {
        TClassFieldsModel::TNode* node = Node(QLatin1String(c.Name));
        ASSERT_TRUE(node) << c.Name;
        EXPECT_EQ(node->LookupStatus, c.Status) << c.Name;
        // Colour and tooltip are asked of the state icon's cell, where the marks show.
        const QModelIndex at = designer->FieldsModel->IndexOf(node, TClassFieldsModel::colStateIcon);
        EXPECT_EQ(designer->FieldsModel->data(at, Qt::ForegroundRole).value<QColor>(), c.Text) << c.Name;
        const QString hint = designer->FieldsModel->data(at, Qt::ToolTipRole).toString();
        if (*c.Hint)
            EXPECT_TRUE(hint.startsWith(QLatin1String(c.Hint))) << c.Name << ": " << hint.toStdString();
        else
            EXPECT_TRUE(hint.isEmpty()) << c.Name;
    }
    EXPECT_EQ(Node(QStringLiteral("ADDRESS_CITY"))->JSName, QStringLiteral("addressCity"));
    EXPECT_EQ(Node(QStringLiteral("ADDRESS_CITY"))->Label, QStringLiteral("Address/City"));
    // A key field that PLACE lacks too: the missing style wins and the hint holds both, missing first.
    TClassFieldLookupDefinition* lookup = shop->GetDefinition()->GetFields()->ByName("ADDRESS")->GetLookUp();
    // ZIP as the key field is both redundant and missing at once, which tests how the two marks
    // combine.
    lookup->SetKeyField(QStringLiteral("ZIP"));
    // The marks are worked out when the tree is filled, so the class is loaded again after the
    // change. This also replaces the nodes, and the old address pointer must not be used any more.
    designer->SetDataClass(shop, false);
    TClassFieldsModel::TNode* zip = Node(QStringLiteral("ADDRESS_ZIP"));
    // The status is a set of bits, so both marks are kept side by side.
    EXPECT_EQ(zip->LookupStatus, TClassFieldsModel::lsMissing | TClassFieldsModel::lsRedundant);
    const QModelIndex at = designer->FieldsModel->IndexOf(zip, TClassFieldsModel::colStateIcon);
    EXPECT_EQ(designer->FieldsModel->data(at, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    const QString hint = designer->FieldsModel->data(at, Qt::ToolTipRole).toString();
    EXPECT_TRUE(hint.startsWith(QStringLiteral("There is no field"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("\r\n\r\nThe field is obsolete."))) << hint.toStdString();
    // The reserved name has its text on the name cell; a sub-field's composed name never does.
    EXPECT_TRUE(Node(QStringLiteral("OUSR"))->AutoFilledSystemFieldMessage.startsWith(QStringLiteral("OUSR is")));
}

TEST_F(ClassDesignerTest, RefillingALookupKeepsItsExpandedState) {
    designer->SetDataClass(shop, false);
    TClassFieldsModel::TNode* address = Node(QStringLiteral("ADDRESS"));
    const QModelIndex at = designer->FieldsModel->IndexOf(address);
    // Both states are tried, because a refill that simply expanded or collapsed the row would
    // still be right for one of them.
    for (bool expanded : {true, false}) {
        designer->tlFields->setExpanded(at, expanded);
        designer->FillFieldNode(address, address->Field, false);
        // The index is asked for again after the refill and compared with the state set before it.
        // The three children must be there once and not be added to the old ones.
        EXPECT_EQ(designer->tlFields->isExpanded(designer->FieldsModel->IndexOf(address)), expanded);
        EXPECT_EQ(address->Children.size(), 3u);
    }
}

// New names are "FIELD_" first and then "FIELD_" with a number from 1 up, skipping names that are
// taken in the class or in its bases. Three presses of Insert give FIELD_, FIELD_1 and FIELD_2.
TEST_F(ClassDesignerTest, InsertAddsNumberedFieldsPastTheBaseClassNames) {
    TDataClass* fresh = MakeNew(QStringLiteral("FRESH"), QString());
    designer->SetDataClass(fresh, false);
    designer->MainPageControl->SetActivePage(designer->tsFields);
    designer->tlFields->setFocus();
    for (int i = 0; i < 3; ++i) {
        // The focus goes back to the tree before each key press, so that the test does not depend
        // on where adding a field leaves it.
        designer->tlFields->setFocus();
        QTest::keyClick(designer->tlFields, Qt::Key_Insert);
    }
    EXPECT_EQ(OwnNames(), (QStringList{"FIELD_", "FIELD_1", "FIELD_2"}));
    TClassField* last = designer->ClassDefinition()->GetFields()->ByName(QStringLiteral("FIELD_2"));
    EXPECT_EQ(last->DataType(), dtVarString);
    EXPECT_EQ(last->GetSize(), 100);
    // A new field starts as a text of 100 characters that is visible in results and attributes but
    // not in search.
    EXPECT_EQ(last->VisibilityFlags(),
              TDataClassField::VisibilityBit::inResult | TDataClassField::VisibilityBit::inAttribute);
    // The new field becomes both the focused one in the tree and the one shown in the property
    // grid; callers rely on this to edit the field right after adding it.
    EXPECT_EQ(designer->GetFocusedField(), last);
    EXPECT_EQ(designer->ShownField(), last);
    // A class whose base has FIELD_1 skips it.
    TDataClass* derived = MakeNew(QStringLiteral("DERIVED"), QString());
    // The base has to be set before the class is loaded, because the designer looks for taken
    // names along the base chain.
    derived->SetValueQuietly(derived->DataClass()->fidx_Base, QStringLiteral("CUSTOMER"));
    designer->SetDataClass(derived, false);
    // The first field takes FIELD_, which is free in both classes. For the second, FIELD_1 is
    // taken by CUSTOMER, so it becomes FIELD_2.
    designer->AddField();
    designer->AddField();
    EXPECT_EQ(OwnNames(), (QStringList{"FIELD_", "FIELD_2"}));
    // A class being read adds nothing.
    designer->SetDataClass(shop, false);
    designer->tlFields->setFocus();
    QTest::keyClick(designer->tlFields, Qt::Key_Insert);
    EXPECT_EQ(OwnNames(), (QStringList{"TITLE", "ADDRESS", "OUSR"}));
}

TEST_F(ClassDesignerTest, CtrlCCopiesTheFocusedCell) {
    TDataClass* fresh = MakeNew(QStringLiteral("FRESH"), QString());
    designer->SetDataClass(fresh, false);
    designer->MainPageControl->SetActivePage(designer->tsFields);
    designer->AddField();
    Focus(QStringLiteral("FIELD_"), TClassFieldsModel::colDataType);
    // Emptied first, so that a text left over from elsewhere cannot make the check pass.
    QApplication::clipboard()->clear();
    QTest::keyClick(designer->tlFields, Qt::Key_C, Qt::ControlModifier);
    // The copied text is what the cell displays, the caption of the type with the size in
    // brackets, and not the stored value of the type.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Variable length text(100)"));
}

TEST_F(ClassDesignerTest, DeletingAFieldAsksAndRefuses) {
    // SHOP counts as saved, and deleting needs edit mode, so its status is changed before it is
    // loaded.
    shop->SetStatus(usNew);
    designer->SetDataClass(shop, false);
    designer->MainPageControl->SetActivePage(designer->tsFields);
    // A system field: its own question, then the deletion question.
    Focus(QStringLiteral("OUSR"));
    // AnswerModals runs the call, presses the named buttons one after the other as dialogs appear,
    // and returns the texts of the dialogs it met. The comparison therefore checks both the
    // wording and the order of the questions.
    QStringList texts = AnswerModals([this] { QTest::keyClick(designer->tlFields, Qt::Key_Delete); },
                                     {QStringLiteral("Yes"), QStringLiteral("Yes")});
    EXPECT_EQ(texts, (QStringList{Lines("Field OUSR is a system field and should not be deleted.\r\nAre you sure?"),
                                  QStringLiteral("Delete field OUSR?")}));
    EXPECT_EQ(OwnNames(), (QStringList{"TITLE", "ADDRESS"}));
    EXPECT_FALSE(Node(QStringLiteral("OUSR")));
    // "No" keeps the field.
    Focus(QStringLiteral("TITLE"));
    texts = AnswerModals([this] { designer->DeleteField(); }, {QStringLiteral("No")});
    EXPECT_EQ(texts, QStringList{QStringLiteral("Delete field TITLE?")});
    EXPECT_EQ(OwnNames(), (QStringList{"TITLE", "ADDRESS"}));
    // A base-class field stays, and nothing is asked.
    Focus(QStringLiteral("CITY"));
    texts = AnswerModals([this] { designer->DeleteField(); }, {});
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_TRUE(customer->GetDefinition()->GetFields()->ByName(QStringLiteral("CITY")));
    // A lookup sub-field leaves the lookup's list.
    Focus(QStringLiteral("ADDRESS_ZIP"));
    // Of the lookup's three fields ID, CITY and ZIP two remain. ADDRESS itself and the class PLACE
    // are not touched.
    AnswerModals([this] { designer->DeleteField(); }, {QStringLiteral("Yes")});
    EXPECT_EQ(designer->ClassDefinition()->GetFields()->ByName("ADDRESS")->GetLookUp()->GetFields()->Count(), 2);
}

// The dependency row put in by SetUp says that ORDERS looks up CUSTOMER's NAME. The deletion is
// refused with an exception that names the dependent class, before any question is asked, and both
// the definition and the tree keep the field.
TEST_F(ClassDesignerTest, AFieldThatADependentClassLooksUpIsNotDeleted) {
    customer->SetStatus(usNew);
    designer->SetDataClass(customer.get(), false);
    designer->MainPageControl->SetActivePage(designer->tsFields);
    Focus(QStringLiteral("NAME"));
    try {
        designer->DeleteField();
        ADD_FAILURE() << "NAME was deleted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field NAME is used as lookup in class ORDERS"));
    }
    EXPECT_TRUE(designer->ClassDefinition()->GetFields()->ByName(QStringLiteral("NAME")));
    EXPECT_TRUE(Node(QStringLiteral("NAME")));
}

TEST_F(ClassDesignerTest, DescribedFieldsFromAScript) {
    // The existing field is called "code" in small letters, so that adding CODE below meets a name
    // that differs just in case.
    TDataClass* fresh = MakeNew(QStringLiteral("FRESH"), Field(0, QStringLiteral("code"), "VarString", 10));
    // Outside edit mode nothing is added.
    designer->SetDataClass(shop, false);
    designer->AddField(QStringLiteral("CODE"), {}, {}, {}, dtVarString, 10, 0, false, {}, {}, {}, nullptr);
    EXPECT_EQ(OwnNames(), (QStringList{"TITLE", "ADDRESS", "OUSR"}));

    designer->SetDataClass(fresh, false);
    // CODE clashes with code and becomes CODE1. The script name, label, description and must flag
    // are taken from the arguments as they are given.
    designer->AddField(QStringLiteral("CODE"), QStringLiteral("code2"), QStringLiteral("Code"),
                       QStringLiteral("the code"), dtVarString, 20, 0, true, {}, {}, {}, nullptr);
    // A field that refers to a class: the class name is stored as CUSTOMER although it was given
    // in small letters, and the type "Detail" ends as a lookup of the type "master" by reference,
    // with ID as the key.
    designer->AddField(QStringLiteral("OWNER"), {}, {}, {}, dtFixString, 32, 0, false, {},
                       QStringLiteral("customer"), QStringLiteral("Detail"), customer.get());
    designer->AddField(QStringLiteral("PLACE"), {}, {}, {}, dtFixString, 32, 0, false, {}, QStringLiteral("place"),
                       QStringLiteral("lookup"), nullptr);
    // A list of texts turns the field into a fixed lookup whose values are the positions in the
    // list. The stored values are numbers, so the field becomes an integer although a text type
    // was passed.
    designer->AddField(QStringLiteral("LEVEL"), {}, {}, {}, dtVarString, 5, 0, false,
                       {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {}, {}, nullptr);
    // An unknown lookup type makes no lookup and is no error: the field is added as plain data.
    designer->AddField(QStringLiteral("OTHER"), {}, {}, {}, dtInteger, 0, 0, false, {}, QStringLiteral("place"),
                       QStringLiteral("strange"), nullptr);
    EXPECT_EQ(OwnNames(), (QStringList{"code", "CODE1", "OWNER", "PLACE", "LEVEL", "OTHER"}));
    TClassFields* fields = designer->ClassDefinition()->GetFields();
    TClassField* code = fields->ByName(QStringLiteral("CODE1"));
    EXPECT_EQ(code->GetJavaScriptName(), QStringLiteral("code2"));
    EXPECT_EQ(code->GetDescription(), QStringLiteral("the code"));
    EXPECT_TRUE(code->IsMust());
    EXPECT_EQ(code->GetSize(), 20);
    TClassField* owner = fields->ByName(QStringLiteral("OWNER"));
    ASSERT_TRUE(owner->IsLookup());
    EXPECT_EQ(owner->GetLookUp()->GetDataClass(), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(owner->GetLookUp()->GetType(), QStringLiteral("master"));
    EXPECT_EQ(owner->GetLookUp()->GetKeyField(), QStringLiteral("ID"));
    EXPECT_TRUE(owner->GetLookUp()->GetByReference());
    EXPECT_EQ(fields->ByName(QStringLiteral("PLACE"))->GetLookUp()->GetType(), QStringLiteral("list"));
    EXPECT_EQ(fields->ByName(QStringLiteral("OTHER"))->GetKind(), TDataClassField::Data);
    TClassField* level = fields->ByName(QStringLiteral("LEVEL"));
    EXPECT_EQ(level->GetKind(), TDataClassField::StaticLookUp);
    EXPECT_EQ(level->DataType(), dtInteger);
    QStringList values;
    // Writes each entry as value=label. Reading the value as a number shows that the entries count
    // from 0.
    for (TClassFieldStaticLookupItem* item : *level->GetStaticLookUp()->GetValues())
        values << QStringLiteral("%1=%2").arg(item->GetValue().AsInteger()).arg(item->GetLabel());
    EXPECT_EQ(values, (QStringList{"0=a", "1=b", "2=c"}));
    // A new class's record gets the fields too.
    EXPECT_EQ(fresh->GetDefinition()->GetFields()->Count(), 6);
    EXPECT_EQ(designer->GetFocusedField(), fields->ByName(QStringLiteral("OTHER")));
}

TEST_F(ClassDesignerTest, UncheckingHasFilesMakesTheVersioningFieldsEditable) {
    TDataClass* letters = MakeNew(QStringLiteral("LETTERS"), Field(0, QStringLiteral("VER"), "FixString", 32) +
                                                                 Field(1, QStringLiteral("TITLE"), "VarString", 50));
    // The flag is set before loading, so the designer opens the class as one with files, and VER
    // is then one of the fields the system keeps.
    letters->SetValueQuietly(letters->DataClass()->fidx_Flags, TVariant(DataClassFlags::HasFiles));
    designer->SetDataClass(letters, false);
    EXPECT_TRUE(Node(QStringLiteral("VER"))->ReadOnly);
    EXPECT_FALSE(Node(QStringLiteral("TITLE"))->ReadOnly);
    EXPECT_FALSE(Node(QStringLiteral("VER"))->AutoFilledSystemFieldMessage.isEmpty());
    // The versioning fields are kept when unchecking, and added again when checking.
    AnswerModals([&] { designer->chkFlagHasFiles->setChecked(false); }, {QStringLiteral("No")});
    EXPECT_FALSE(Node(QStringLiteral("VER"))->ReadOnly);
    EXPECT_TRUE(Node(QStringLiteral("VER"))->AutoFilledSystemFieldMessage.isEmpty());
    // Checking the box again asks as well, and the answer is the caption of the button to press.
    // VER already exists here and turns read-only once more.
    AnswerModals([&] { designer->chkFlagHasFiles->setChecked(true); }, {QStringLiteral("Add versioning fields")});
    EXPECT_TRUE(Node(QStringLiteral("VER"))->ReadOnly);
}

// ---------------------------------------------------------------------------------------------
// The field rows' handlers

// A new class with a few fields, shown with FIELD_ focused.
class ClassDesignerFieldRowsTest : public ClassDesignerTest {
public:
    // ORDER is there as a name to clash with and OUSR as a system field. AddField comes last and
    // leaves FIELD_ focused, which the tests take as their starting point.
    void SetUp() override {
        ClassDesignerTest::SetUp();
        fresh = MakeNew(QStringLiteral("FRESH"), Field(0, QStringLiteral("ORDER"), "VarString", 10) +
                                                     Field(1, QStringLiteral("OUSR"), "FixString", 32));
        // The definition was made from XML by hand, so its default attributes are worked out
        // before the designer loads it.
        fresh->GetDefinition()->GetFields()->CalcDefaultFieldAttributes();
        designer->SetDataClass(fresh, false);
        designer->MainPageControl->SetActivePage(designer->tsFields);
        designer->AddField();
    }
    // Asks the designer each time, because the focused field changes with Focus, AddField and
    // loading a class. Keep the result in a variable if the field must stay the same over such a
    // call.
    TClassField* Focused() { return designer->GetFocusedField(); }
    TDataClass* fresh = nullptr;
};

TEST_F(ClassDesignerFieldRowsTest, NamesAreUniqueAndNeverReserved) {
    // Internal names are put into capitals first, and script names keep their case. "count"
    // becomes the reserved COUNT, which is told to the user and stored as COUNT1. "order" meets
    // the field ORDER and becomes ORDER1 without a message. For script names "delete" is reserved
    // but "Delete" is not.
    const struct {
        bool Script;
        const char* Typed;
        const char* Stored;
        bool Told;
    } cases[] = {
        {false, "count", "COUNT1", true}, {false, "date", "DATE", false},  {false, "order", "ORDER1", false},
        {true, "delete", "delete1", true}, {true, "Delete", "Delete", false}, {true, "owner", "owner", false},
    };
    for (const auto& c : cases) {
        // The answer is offered in each case, but it is used just when a message appears;
        // otherwise the list of texts stays empty, which is what the rows without a message check.
        const QStringList texts = AnswerModals(
            [&] {
                if (c.Script)
                    designer->vgFieldsJSName_OnEditValueChanged(TVariant(QLatin1String(c.Typed)));
                else
                    designer->vgFieldsName_OnEditValueChanged(TVariant(QLatin1String(c.Typed)));
            },
            {QStringLiteral("OK")});
        EXPECT_EQ(c.Script ? Focused()->GetJavaScriptName() : Focused()->GetName(), QLatin1String(c.Stored))
            << c.Typed;
        // The message quotes the name as it would have been stored: in capitals for an internal
        // name, as typed for a script name.
        if (c.Told)
            EXPECT_EQ(texts, QStringList{QStringLiteral("'%1' is reserved name and cannot be used as a field!")
                                             .arg(c.Script ? QLatin1String(c.Typed)
                                                           : QString::fromLatin1(c.Typed).toUpper())})
                << c.Typed;
        else
            EXPECT_TRUE(texts.isEmpty()) << c.Typed;
    }
    // A class with files refuses the documents' names too.
    AnswerModals([this] { designer->chkFlagHasFiles->setChecked(true); }, {QStringLiteral("Add versioning fields")});
    // Adding the versioning fields changes the field list, so the field is focused again under the
    // name the table's "order" row gave it. "owner", accepted above for a class without files, now
    // gets a number.
    Focus(QStringLiteral("ORDER1"));
    AnswerModals([this] { designer->vgFieldsJSName_OnEditValueChanged(TVariant(QStringLiteral("owner"))); },
                 {QStringLiteral("OK")});
    EXPECT_EQ(Focused()->GetJavaScriptName(), QStringLiteral("owner1"));
}

TEST_F(ClassDesignerFieldRowsTest, NamesCascadeIntoScriptNamesAndLabels) {
    // The focused field still has the name FIELD_ that AddField gave it, so a script name typed by
    // the user also sets the internal name, in capitals, and the label, with a capital first
    // letter.
    designer->vgFieldsJSName_OnEditValueChanged(TVariant(QStringLiteral("customerName")));
    EXPECT_EQ(Focused()->GetName(), QStringLiteral("CUSTOMERNAME"));
    EXPECT_EQ(Focused()->GetLabel(), QStringLiteral("CustomerName"));
    EXPECT_EQ(Node(QStringLiteral("CUSTOMERNAME"))->JSName, QStringLiteral("customerName")) << "the node is refilled";
    // FIELD_1 keeps its name.
    designer->AddField();
    designer->AddField();
    Focus(QStringLiteral("FIELD_1"));
    designer->vgFieldsJSName_OnEditValueChanged(TVariant(QStringLiteral("other")));
    EXPECT_EQ(Focused()->GetName(), QStringLiteral("FIELD_1"));
    // A renamed field without script name and label gets both.
    Focus(QStringLiteral("FIELD_"));
    // The other direction: the internal name fills in the script name and label as long as they
    // are empty.
    designer->vgFieldsName_OnEditValueChanged(TVariant(QStringLiteral("code")));
    EXPECT_EQ(Focused()->GetName(), QStringLiteral("CODE"));
    EXPECT_EQ(Focused()->GetJavaScriptName(), QStringLiteral("code"));
    EXPECT_EQ(Focused()->GetLabel(), QStringLiteral("Code"));
    designer->AddField();
    Focus(QStringLiteral("FIELD_"));
    // For the label the first letter is kept and the rest lowered, with the underscore left in
    // place, so CUSTOMER_NAME gives "Customer_name".
    designer->vgFieldsName_OnEditValueChanged(TVariant(QStringLiteral("CUSTOMER_NAME")));
    EXPECT_EQ(Focused()->GetLabel(), QStringLiteral("Customer_name"));
    EXPECT_TRUE(Node(QStringLiteral("CUSTOMER_NAME")));
}

TEST_F(ClassDesignerFieldRowsTest, ChangedLabelsKeepTheirFirstLabel) {
    // A first label on an empty one records nothing.
    designer->vgFieldsLabel_OnEditValueChanged(TVariant(QStringLiteral("City")));
    EXPECT_TRUE(designer->ChangedFieldLocalizations().isEmpty());
    // The label goes from City over Town to Place. The record keeps City, the label from which the
    // changes began, and maps it to the latest one, so Town does not appear.
    designer->vgFieldsLabel_OnEditValueChanged(TVariant(QStringLiteral("Town")));
    designer->vgFieldsLabel_OnEditValueChanged(TVariant(QStringLiteral("Place")));
    const QMap<QString, QString> expected{{QStringLiteral("City"), QStringLiteral("Place")}};
    EXPECT_EQ(designer->ChangedFieldLocalizations(), expected);
    EXPECT_EQ(Node(QStringLiteral("FIELD_"))->Label, QStringLiteral("Place"));
}

TEST_F(ClassDesignerFieldRowsTest, ASystemFieldIsChangedOnlyAfterTheQuestion) {
    Focus(QStringLiteral("OUSR"));
    TClassField* ousr = Focused();
    ASSERT_TRUE(ousr->IsSystem());
    const QString question = Lines("Field OUSR is a system field and should not be modified.\r\nAre you sure?");
    // Starts as true, so that the false checked below must come from the handler and not from the
    // variable's first value.
    bool changed = true;
    QStringList texts = AnswerModals(
        [&] { changed = designer->vgFieldsKind_OnEditValueChanged(TDataClassField::Calculated); },
        {QStringLiteral("No")});
    EXPECT_EQ(texts, QStringList{question});
    EXPECT_FALSE(changed);
    EXPECT_EQ(ousr->GetKind(), TDataClassField::Data);
    // A refusal is remembered as not allowed, yet the next change asks again. After "Yes" the
    // field stays open, and further changes ask nothing.
    EXPECT_FALSE(designer->IsFieldEditAlowed(QStringLiteral("OUSR")));
    texts = AnswerModals([&] { changed = designer->vgFieldsKind_OnEditValueChanged(TDataClassField::Calculated); },
                         {QStringLiteral("Yes")});
    EXPECT_EQ(texts, QStringList{question});
    EXPECT_TRUE(changed);
    EXPECT_EQ(ousr->GetKind(), TDataClassField::Calculated);
    texts = AnswerModals([&] { designer->vgFieldsKind_OnEditValueChanged(TDataClassField::Data); }, {});
    EXPECT_TRUE(texts.isEmpty()) << "asked once";
    EXPECT_EQ(ousr->GetKind(), TDataClassField::Data);
}

TEST_F(ClassDesignerFieldRowsTest, TypeChangesNarrowTheVisibility) {
    using V = TDataClassField::VisibilityBit;
    // The type decides which visibility may remain. A blob loses all of it, image and rich text
    // fall back to the attribute view if they were visible anywhere, and an integer keeps what it
    // had. The row with an invisible image shows that the fallback does not make a hidden field
    // visible.
    const struct {
        TDataClassField::DataType Type;
        TDataClassField::Visibility Before, After;
    } cases[] = {
        {dtBlob, V::inResult | V::inAttribute, {}},
        {dtImage, V::inSearch | V::inResult, V::inAttribute},
        {dtRichText, V::inSearch, V::inAttribute},
        {dtImage, {}, {}},
        {dtInteger, V::inSearch, V::inSearch},
    };
    for (const auto& c : cases) {
        // Back to a text before each row, so that the new type is a real change and the flags
        // under test are set on a type that allows them.
        Focused()->SetDataType(dtVarString);
        Focused()->SetVisibilityFlags(c.Before);
        designer->vgFieldsDataType_OnEditPropertiesChange(c.Type);
        EXPECT_EQ(Focused()->VisibilityFlags(), c.After) << int(c.Type);
    }
    Focused()->SetDefaultValue(TVariant(QStringLiteral("x")));
    // The change to a decimal number brings a size of 18 and a scale of 4, and drops the default
    // value "x", which belonged to the type before.
    designer->vgFieldsDataType_OnEditPropertiesChange(dtNumeric);
    EXPECT_EQ(Focused()->GetSize(), 18);
    EXPECT_EQ(Focused()->GetScale(), 4);
    EXPECT_TRUE(Focused()->GetDefaultValue().IsEmpty());
    // The tree row is refilled after the change and must still stand for the same field object.
    EXPECT_EQ(Node(QStringLiteral("FIELD_"))->Field, Focused());
}

TEST_F(ClassDesignerFieldRowsTest, OneCaptionFieldButABaseClassFieldKeepsItsFlag) {
    TDataClass* derived = MakeNew(QStringLiteral("DERIVED"), Field(0, QStringLiteral("TITLE"), "VarString", 10) +
                                                                 Field(1, QStringLiteral("CODE"), "VarString", 10));
    derived->SetValueQuietly(derived->DataClass()->fidx_Base, QStringLiteral("CUSTOMER"));
    TClassField* baseCity = customer->GetDefinition()->GetFields()->ByName(QStringLiteral("CITY"));
    // The base class already has a caption field of its own, which must survive when the derived
    // class chooses one.
    baseCity->SetCaptionField(true);
    designer->SetDataClass(derived, false);
    Focus(QStringLiteral("TITLE"));
    designer->vgFieldsCaptionField_OnEditValueChanged(true);
    Focus(QStringLiteral("CODE"));
    // Choosing CODE takes the flag from TITLE, so one of the class's own fields has it. The
    // clearing must stop at the class's own list: the base field belongs to an object that other
    // code shares.
    designer->vgFieldsCaptionField_OnEditValueChanged(true);
    TClassFields* own = designer->ClassDefinition()->GetFields();
    EXPECT_FALSE(own->ByName(QStringLiteral("TITLE"))->GetCaptionField());
    EXPECT_TRUE(own->ByName(QStringLiteral("CODE"))->GetCaptionField());
    EXPECT_TRUE(baseCity->GetCaptionField()) << "the base class's cached definition is left alone";
    // Handlers do nothing while the class is read.
    designer->SetDataClass(shop, false);
    Focus(QStringLiteral("TITLE"));
    // The handler is called directly while SHOP is just being read, so it has to check the edit
    // mode itself.
    designer->vgFieldsName_OnEditValueChanged(TVariant(QStringLiteral("OTHER")));
    EXPECT_EQ(Focused()->GetName(), QStringLiteral("TITLE"));
}

// Tests the rule for the grid's rows without the grid. FieldRowStates takes the field, whether it
// is read-only as a base-class field is, and whether the class is being edited, and returns one
// state per row, indexed by the row's number.
TEST_F(ClassDesignerTest, TheGridRowsFollowTheFieldKindAndPlace) {
    using R = TFieldRow;
    TClassField* address = shop->GetDefinition()->GetFields()->ByName(QStringLiteral("ADDRESS"));
    // The carrying field is visible in results and nowhere else, so its sub-field CITY may offer
    // the result row alone.
    address->SetVisibilityFlags(TDataClassField::VisibilityBit::inResult);
    TClassField* city = address->GetLookUp()->GetFields()->ByName(QStringLiteral("CITY"));
    TClassField calculated(nullptr);
    calculated.SetKind(TDataClassField::Calculated);
    calculated.SetDataType(dtInteger);
    TClassField text(nullptr);
    text.SetDataType(dtVarString);
    TClassField rich(nullptr);
    rich.SetDataType(dtRichText);
    const auto visible = [](const std::vector<TFieldRowState>& ARows, R ARow) { return ARows[size_t(ARow)].Visible; };
    // A calculated field has no must, unique or default value.
    std::vector<TFieldRowState> rows = FieldRowStates(&calculated, false, true);
    for (R each : {R::Must, R::Unique, R::DefaultValue})
        EXPECT_FALSE(visible(rows, each)) << int(each);
    EXPECT_TRUE(visible(rows, R::Name));
    EXPECT_FALSE(visible(rows, R::FormatDisplaying)) << "formats are for data fields only";
    // A lookup sub-field hides seven rows and shows only the visibility its carrying field has.
    rows = FieldRowStates(city, false, true);
    for (R each : {R::CaptionField, R::Must, R::Unique, R::DefaultValue, R::Overridden, R::Hint, R::Description})
        EXPECT_FALSE(visible(rows, each)) << int(each);
    EXPECT_FALSE(visible(rows, R::VisibilitySearch));
    EXPECT_TRUE(visible(rows, R::VisibilityResult));
    EXPECT_FALSE(visible(rows, R::VisibilityAttribute));
    // The name of a sub-field comes from the looked-up class and cannot be changed here, but its
    // visibility belongs to this lookup and can.
    EXPECT_TRUE(rows[size_t(R::Name)].ReadOnly);
    EXPECT_FALSE(rows[size_t(R::VisibilityResult)].ReadOnly);
    // A base-class field: every row read-only, no drop-down buttons.
    rows = FieldRowStates(&text, true, true);
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].Visible) {
            EXPECT_TRUE(rows[i].ReadOnly) << i;
        }
    for (R each : {R::Kind, R::DataType, R::Generator, R::FormatDisplaying})
        EXPECT_FALSE(rows[size_t(each)].Button) << int(each);
    // The format button only for the two text types of a field that is not read-only.
    EXPECT_TRUE(FieldRowStates(&text, false, true)[size_t(R::FormatEditing)].Button);
    EXPECT_FALSE(FieldRowStates(&calculated, false, true)[size_t(R::FormatEditing)].Button);
    // A rich text has neither a format nor a size, so these rows are hidden and not just locked.
    EXPECT_FALSE(visible(FieldRowStates(&rich, false, true), R::FormatDisplaying));
    EXPECT_FALSE(visible(FieldRowStates(&rich, false, true), R::Size));
    // Outside edit mode no drop-downs; without a field no rows.
    EXPECT_FALSE(FieldRowStates(&text, false, false)[size_t(R::Kind)].Button);
    for (const TFieldRowState& row : FieldRowStates(nullptr, false, true))
        EXPECT_FALSE(row.Visible);
}

TEST(ClassDesignerUtils, FixedLookupCaptionsAndFormatTexts) {
    // The last argument says whether the lookup is fixed. With it the caption is value, colon and
    // label, without it the value alone. An empty value leaves its place empty, so the caption
    // begins with the colon.
    EXPECT_EQ(StaticLookupCaption(TVariant(1), QStringLiteral("One"), true), QStringLiteral("1: One"));
    EXPECT_EQ(StaticLookupCaption(TVariant(1), QStringLiteral("One"), false), QStringLiteral("1"));
    EXPECT_EQ(StaticLookupCaption(TVariant(), QStringLiteral("None"), true), QStringLiteral(": None"));
    EXPECT_TRUE(FormatInfoText(dtDate, false).startsWith(
        QStringLiteral("Specify date format to customize date field display mask. Example: YYYY-MM-DD for date "
                       "2024-03-19\n")));
    EXPECT_TRUE(FormatInfoText(dtDate, true).startsWith(
        QStringLiteral("Specify date format to customize date field edit mask.")));
    // One line break means two lines of explanation for each of these types. The types in the loop
    // after this one have no explanation at all.
    for (TDataClassField::DataType type : {dtInteger, dtNumeric, dtFMTBcd, dtTime, dtDateTime, dtVarString})
        EXPECT_EQ(FormatInfoText(type, false).count(u'\n'), 1) << int(type);
    for (TDataClassField::DataType type : {dtBoolean, dtMemo, dtRichText, dtBlob, dtPassword})
        EXPECT_TRUE(FormatInfoText(type, false).isEmpty()) << int(type);
}

TEST_F(ClassDesignerFieldRowsTest, TheGridShowsTheFocusedFieldAndPostsItsEdits) {
    TFieldPropertyGrid* grid = designer->vgFields;
    EXPECT_EQ(grid->DisplayText(TFieldRow::Name), QStringLiteral("FIELD_"));
    EXPECT_EQ(grid->DisplayText(TFieldRow::Kind), QStringLiteral("Data"));
    EXPECT_EQ(grid->DisplayText(TFieldRow::DataType), QStringLiteral("Variable length text"));
    EXPECT_FALSE(grid->isRowHidden(int(TFieldRow::FormatDisplaying), {}));
    EXPECT_TRUE(grid->isRowHidden(int(TFieldRow::Generator), {}));
    // Typing into the Name row's editor renames the field.
    const QModelIndex name = grid->model()->index(int(TFieldRow::Name), 1);
    grid->setFocus();
    ASSERT_TRUE(grid->model()->flags(name) & Qt::ItemIsEditable);
    // Moving onto the row opens its editor.
    grid->setCurrentIndex(name);
    // The editor is looked up as a child of the viewport, where item views place their editors,
    // and is present without any double click or key press.
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    // The old text is selected so that typing replaces it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("order"));
    EXPECT_EQ(Focused()->GetName(), QStringLiteral("FIELD_")) << "a text is posted when its edit ends";
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets events that are still waiting after Return be handled, so that the editor is closed and
    // the value posted before the checks.
    QCoreApplication::processEvents();
    // The typed "order" becomes ORDER, which FRESH already has, and is stored as ORDER1. The grid
    // then shows the stored name and not the typed one.
    EXPECT_EQ(Focused()->GetName(), QStringLiteral("ORDER1"));
    EXPECT_EQ(grid->DisplayText(TFieldRow::Name), QStringLiteral("ORDER1"));
    EXPECT_EQ(grid->DisplayText(TFieldRow::FullName), QStringLiteral("ORDER1"));
    // A check row toggles in place; Ctrl+C copies the focused row's text.
    grid->model()->setData(grid->model()->index(int(TFieldRow::Must), 1), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(Focused()->IsMust());
    grid->FocusRow(TFieldRow::Label);
    QApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    // The label was not typed: it followed from the new name ORDER1.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Order1"));
    // Calculated hides must, unique and the default value.
    grid->PostValue(TFieldRow::Kind, TVariant(int32_t(TDataClassField::Calculated)));
    EXPECT_EQ(Focused()->GetKind(), TDataClassField::Calculated);
    for (TFieldRow row : {TFieldRow::Must, TFieldRow::Unique, TFieldRow::DefaultValue})
        EXPECT_TRUE(grid->isRowHidden(int(row), {})) << int(row);
}

TEST_F(ClassDesignerFieldRowsTest, FormatsAreCheckedAndExplainedInTheInfoPane) {
    TFieldPropertyGrid* grid = designer->vgFields;
    // The type comes first, because the explanation and the format check both depend on it.
    grid->PostValue(TFieldRow::DataType, TVariant(int32_t(dtDate)));
    grid->setFocus();
    // Moving to a row changes the info pane. The display and the edit format have different texts
    // for the same type, and a row such as Label shows its own description.
    grid->FocusRow(TFieldRow::FormatDisplaying);
    EXPECT_TRUE(designer->InfoPane->toPlainText().startsWith(QStringLiteral(
        "Specify date format to customize date field display mask. Example: YYYY-MM-DD for date 2024-03-19")))
        << designer->InfoPane->toPlainText().toStdString();
    grid->FocusRow(TFieldRow::FormatEditing);
    EXPECT_TRUE(designer->InfoPane->toPlainText().startsWith(
        QStringLiteral("Specify date format to customize date field edit mask.")));
    grid->FocusRow(TFieldRow::Label);
    EXPECT_EQ(designer->InfoPane->toPlainText(),
              QStringLiteral("User friendly name for AttributesView, RecordsView and QueryView."));
    grid->PostValue(TFieldRow::FormatDisplaying, TVariant(QStringLiteral("YYYY-MM-DD")));
    EXPECT_EQ(Focused()->GetFormatDisplay(), QStringLiteral("YYYY-MM-DD"));
    // A large rich text takes no format: refused, nothing stored.
    grid->PostValue(TFieldRow::DataType, TVariant(int32_t(dtRichText)));
    // Through the grid the refusal arrives as a message to confirm and not as an exception to the
    // caller, so it is answered like a dialog.
    const QStringList texts = AnswerModals(
        [grid] { grid->PostValue(TFieldRow::FormatEditing, TVariant(QStringLiteral("x"))); }, {QStringLiteral("OK")});
    EXPECT_EQ(texts, QStringList{QStringLiteral("Large rich text does not support formatting")});
    EXPECT_TRUE(Focused()->GetFormatEdit().isEmpty());
}

// The format rows' button opens the mask editor on the row's text; a confirmed mask is stored,
// a cancelled one changes nothing; only the text types of an editable field get the button.
TEST_F(ClassDesignerFieldRowsTest, TheFormatButtonsTakeAMaskFromTheMaskEditor) {
    TFieldPropertyGrid* grid = designer->vgFields;
    // Gives the row a mask, so that the test can see whether the editor opens on it.
    grid->PostValue(TFieldRow::FormatEditing, TVariant(QStringLiteral("[a-z]+")));
    // Runs the button while the mask editor answers: with a mask typed and OK, or cancelled.
    const auto press = [grid](TFieldRow ARow, const QString& AMask) {
        QString shown;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* editor = qobject_cast<TRegularExpressionEditor*>(QApplication::activeModalWidget());
            // The dialog may not be there yet, or not be shown yet; the next tick tries again.
            if (!editor || !editor->isVisible()) return;
            // Stopped before any button is clicked, so that the dialog is answered just once.
            poll.stop();
            shown = editor->cxEditMaskEdit->text();
            if (AMask.isEmpty()) {
                editor->CancelButton->click();
                return;
            }
            editor->cxEditMaskEdit->setText(AMask);
            editor->OKButton->click();
        });
        RunPolling(poll, [&] { grid->ClickButton(ARow, 0); });
        return shown;
    };
    EXPECT_EQ(press(TFieldRow::FormatEditing, QStringLiteral("[0-9]{3}")), QStringLiteral("[a-z]+"))
        << "the editor opens on the row's mask";
    EXPECT_EQ(Focused()->GetFormatEdit(), QStringLiteral("[0-9]{3}"));
    EXPECT_EQ(grid->DisplayText(TFieldRow::FormatEditing), QStringLiteral("[0-9]{3}"));
    // No mask is passed, so the editor is cancelled and the display format stays empty.
    press(TFieldRow::FormatDisplaying, QString());
    EXPECT_TRUE(Focused()->GetFormatDisplay().isEmpty()) << "cancelled";
    // (type, button shown)
    for (const auto& [type, button] : {std::pair{dtFixString, true}, std::pair{dtVarString, true},
                                       std::pair{dtInteger, false}, std::pair{dtDate, false}}) {
        grid->PostValue(TFieldRow::DataType, TVariant(int32_t(type)));
        for (TFieldRow row : {TFieldRow::FormatDisplaying, TFieldRow::FormatEditing})
            EXPECT_EQ(grid->Row(row).State.Button, button) << int(type);
    }
}

// The typed rows refuse what their masks do not take; the name row types in capitals.
TEST_F(ClassDesignerFieldRowsTest, TheTypedRowsTakeOnlyWhatTheirMasksAllow) {
    TFieldPropertyGrid* grid = designer->vgFields;
    // A decimal number shows both Size and Scale.
    grid->PostValue(TFieldRow::DataType, TVariant(int32_t(dtNumeric)));
    grid->setFocus();
    // Making the row current opens its editor. The result is null when the row has no line edit,
    // so the caller checks it before typing.
    const auto editorOf = [grid](TFieldRow ARow) {
        grid->setCurrentIndex(grid->RowIndex(ARow));
        return qobject_cast<QLineEdit*>(grid->indexWidget(grid->RowIndex(ARow)));
    };
    // (row, typed, the editor's text)
    const struct {
        TFieldRow Row;
        const char *Typed, *Shown;
    } cases[] = {
        {TFieldRow::Name, "ab-c$1 x", "ABC$1X"},  {TFieldRow::JSName, "a$b_1-c", "ab_1c"},
        {TFieldRow::Size, "1x2", "12"},           {TFieldRow::Scale, "-3", "3"},
        {TFieldRow::DisplayWidth, "12pxq", "12px"}, {TFieldRow::DisplayHeight, "2ch", "2ch"},
    };
    for (const auto& c : cases) {
        QLineEdit* editor = editorOf(c.Row);
        ASSERT_TRUE(editor) << int(c.Row);
        // The old text is removed through the editor first, so that each typed character is judged
        // against an empty field and not against the old value.
        editor->selectAll();
        editor->del();
        QTest::keyClicks(editor, QLatin1String(c.Typed));
        EXPECT_EQ(editor->text(), QLatin1String(c.Shown)) << int(c.Row);
        // Closed before the next row, so that no editor with half-typed text remains open while
        // the focus moves.
        grid->CloseEditor();
    }
    // Thirty characters at most.
    QLineEdit* editor = editorOf(TFieldRow::Name);
    ASSERT_TRUE(editor);
    editor->selectAll();
    editor->del();
    // Of 35 valid characters 30 remain, so the limit cuts off what is typed beyond it and does not
    // refuse the whole text.
    QTest::keyClicks(editor, QString(35, u'A'));
    EXPECT_EQ(editor->text().size(), 30);
}

TEST_F(ClassDesignerTest, ABaseClassFieldShowsEveryRowReadOnly) {
    // The class is in edit mode, so a locked row can have just one reason here: the field belongs
    // to the base class.
    shop->SetStatus(usNew);
    designer->SetDataClass(shop, false);
    Focus(QStringLiteral("CITY"));
    TFieldPropertyGrid* grid = designer->vgFields;
    EXPECT_EQ(grid->DisplayText(TFieldRow::Name), QStringLiteral("CITY"));
    for (int row = 0; row < int(TFieldRow::Count); ++row)
        if (!grid->isRowHidden(row, {})) {
            // Text rows are closed by the editable flag and check rows by the checkable flag, so
            // neither may be set on a visible row.
            EXPECT_FALSE(grid->model()->flags(grid->model()->index(row, 1)) &
                         (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))
                << row;
        }
    // The counterpart: in the same class and mode SHOP's own field can be edited.
    Focus(QStringLiteral("TITLE"));
    EXPECT_TRUE(grid->model()->flags(grid->model()->index(int(TFieldRow::Name), 1)) & Qt::ItemIsEditable);
}

TEST_F(ClassDesignerTest, AFieldThatDependentClassesUseIsEditedOnlyAfterTheWarning) {
    // CUSTOMER is put into edit mode, so that the lock on its fields comes from ORDERS using them
    // and not from reading.
    customer->SetStatus(usNew);
    designer->SetDataClass(customer.get(), false);
    designer->MainPageControl->SetActivePage(designer->tsFields);
    TFieldPropertyGrid* grid = designer->vgFields;
    // The Label row stands in for the field as a whole. Its flags are read anew on each call.
    const auto editable = [grid] {
        return bool(grid->model()->flags(grid->model()->index(int(TFieldRow::Label), 1)) & Qt::ItemIsEditable);
    };
    // ORDERS shows CUSTOMER's NAME and CITY through its lookup; RANK it does not.
    Focus(QStringLiteral("NAME"));
    EXPECT_FALSE(grid->isRowHidden(int(TFieldRow::UsageWarning), {}));
    EXPECT_EQ(grid->Row(TFieldRow::UsageWarning).Caption,
              QStringLiteral("Field NAME is used in dependant classes ORDERS.\r\nDouble click to modify."));
    EXPECT_FALSE(editable());
    // "No" leaves it locked, "Yes" opens it until another field is shown.
    QStringList texts = AnswerModals([this] { designer->vgFields_OnDblClick(); }, {QStringLiteral("No")});
    EXPECT_EQ(texts, QStringList{Lines("Changing this field may cause classes that depend on it to stop working!"
                                       "\r\nAre you sure?")});
    EXPECT_FALSE(editable());
    AnswerModals([this] { designer->vgFields_OnDblClick(); }, {QStringLiteral("Yes")});
    EXPECT_TRUE(editable());
    // Once unlocked the warning has done its work and its row is hidden.
    EXPECT_TRUE(grid->isRowHidden(int(TFieldRow::UsageWarning), {}));
    Focus(QStringLiteral("RANK"));
    EXPECT_TRUE(grid->isRowHidden(int(TFieldRow::UsageWarning), {}));
    EXPECT_TRUE(editable());
    // The "Yes" was given for NAME. CITY, which ORDERS uses too, still shows its own warning and
    // is locked.
    Focus(QStringLiteral("CITY"));
    EXPECT_FALSE(grid->isRowHidden(int(TFieldRow::UsageWarning), {}));
    EXPECT_FALSE(editable());
}

TEST_F(ClassDesignerFieldRowsTest, ASystemFieldLooksReadOnlyUntilItsFirstConfirmedChange) {
    TFieldPropertyGrid* grid = designer->vgFields;
    // Reads the background of the Label row's value cell, where the face colour of buttons marks a
    // row that looks read-only.
    const auto background = [grid] {
        return grid->model()->data(grid->model()->index(int(TFieldRow::Label), 1), Qt::BackgroundRole).value<QColor>();
    };
    Focus(QStringLiteral("OUSR"));
    EXPECT_EQ(background(), TStyleColors::ToQColor(TStyleColors::BtnFace));
    // The change is posted to the Kind row and confirmed, yet the Label row is the one compared:
    // the confirmation changes the look of the whole field.
    AnswerModals([grid] { grid->PostValue(TFieldRow::Kind, TVariant(int32_t(TDataClassField::Calculated))); },
                 {QStringLiteral("Yes")});
    EXPECT_EQ(Focused()->GetKind(), TDataClassField::Calculated);
    EXPECT_NE(background(), TStyleColors::ToQColor(TStyleColors::BtnFace));
    Focus(QStringLiteral("ORDER"));
    EXPECT_NE(background(), TStyleColors::ToQColor(TStyleColors::BtnFace));
}

TEST_F(ClassDesignerFieldRowsTest, FixedLookupEntriesAreListedUnderTheirRow) {
    designer->AddField(QStringLiteral("LEVEL"), {}, {}, {}, dtVarString, 5, 0, false,
                       {QStringLiteral("One"), QStringLiteral("Two")}, {}, {}, nullptr);
    TFieldPropertyGrid* grid = designer->vgFields;
    QAbstractItemModel* model = grid->model();
    // The entries are child rows of the fixed lookup's row, so its index serves as the parent when
    // they are counted and read.
    const QModelIndex entries = model->index(int(TFieldRow::StaticLookup), 0);
    const auto listed = [model, entries] {
        QStringList texts;
        for (int i = 0; i < model->rowCount(entries); ++i)
            texts << model->index(i, 0, entries).data().toString();
        return texts;
    };
    EXPECT_FALSE(grid->isRowHidden(int(TFieldRow::StaticLookup), {}));
    EXPECT_EQ(listed(), (QStringList{"0: One", "1: Two"}));
    // A definition that is not fixed lists the values alone.
    Focused()->GetStaticLookUp()->SetFixed(false);
    designer->ShowField(Focused());
    EXPECT_EQ(listed(), (QStringList{"0", "1"}));
    // Another field lists none, and the row is hidden.
    Focus(QStringLiteral("ORDER"));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(grid->isRowHidden(int(TFieldRow::StaticLookup), {}));
}

// ---------------------------------------------------------------------------------------------
// Saving: the checks before anything reaches the server

// A new class with its general properties filled, so that saving gets past them.
class ClassDesignerSaveTest : public ClassDesignerTest {
public:
    // Makes a new class, loads it and fills the category and both apps. The boxes are filled after
    // loading, since loading sets them from the class. Whatever the test gives as fields then
    // decides how far the save gets.
    TDataClass* Fresh(const QString& AName, const QString& AFields) {
        TDataClass* fresh = MakeNew(AName, AFields);
        designer->SetDataClass(fresh, false);
        designer->cbCategory->setCurrentIndex(designer->cbCategory->findText(QStringLiteral("Other")));
        designer->edEditorApp->setText(QStringLiteral("Editor"));
        designer->edSearchApp->setText(QStringLiteral("Search"));
        return fresh;
    }
    // Runs the save, answering its questions in turn; its result and the questions' texts.
    std::pair<bool, QStringList> Save(const QStringList& AAnswers) {
        // Starts as true, so a false result must come from the save itself. It would also stay
        // true if the save were not reached.
        bool saved = true;
        QStringList texts = AnswerModals([&] { saved = designer->InternalSave(); }, AAnswers);
        return {saved, texts};
    }
    // For the cases that end in an exception. If the save goes through, a text comes back that
    // matches no expected message, so the comparison fails with a readable result.
    QString Refusal() {
        try {
            designer->InternalSave();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("(saved)");
    }
};

TEST_F(ClassDesignerSaveTest, EmptyGeneralPropertiesAndTakenNamesAreRefusedOnTheClassTab) {
    Fresh(QStringLiteral("FRESH"), Field(0, QStringLiteral("ID"), "FixString", 32));
    struct TCase {
        const char* Name;
        std::function<void(TClassDesigner&)> Change;
        const char* Refusal;
        QWidget* TClassDesigner::*Focused;
    };
    // Makes a change that writes a text into one box. The box is given as a pointer to member, so
    // the table can name it without having a designer at hand.
    const auto box = [](QLineEdit* TClassDesigner::*ABox, const char* AText) {
        return [ABox, AText](TClassDesigner& D) { (D.*ABox)->setText(QLatin1String(AText)); };
    };
    const TCase cases[] = {
        {"no internal name", box(&TClassDesigner::edClassName, ""), "Data class DB Name cannot be empty!", nullptr},
        {"no script name", box(&TClassDesigner::edJSName, ""), "Data class Javascript Name cannot be empty!", nullptr},
        {"no label", box(&TClassDesigner::edLabel, ""), "Data class Name cannot be empty!", nullptr},
        {"no category", [](TClassDesigner& D) { D.cbCategory->setCurrentIndex(-1); },
         "Data class Category cannot be empty!", nullptr},
        {"another's internal name", box(&TClassDesigner::edClassName, "CUSTOMER"),
         "Data class Internal (DB) Name already exists", nullptr},
        {"another's script name", box(&TClassDesigner::edJSName, "Customer"),
         "Data class Javascript Name already used in CUSTOMER", nullptr},
    };
    for (const TCase& c : cases) {
        // Each case spoils one box, so the good values are put back first and the refusal has a
        // single cause.
        designer->edClassName->setText(QStringLiteral("FRESH"));
        designer->edJSName->setText(QStringLiteral("fresh"));
        designer->edLabel->setText(QStringLiteral("Fresh"));
        designer->cbCategory->setCurrentIndex(designer->cbCategory->findText(QStringLiteral("Other")));
        // Starts on another tab, so that a refusal over an empty box has to bring the Class tab up
        // by itself.
        designer->MainPageControl->SetActivePage(designer->tsFields);
        c.Change(*designer);
        EXPECT_EQ(Refusal(), QLatin1String(c.Refusal)) << c.Name;
        // A refused save must leave the class in edit mode with the user's changes still open.
        EXPECT_TRUE(designer->IsEditing()) << c.Name;
        if (QString::fromLatin1(c.Refusal).endsWith(QLatin1String("empty!"))) {
            EXPECT_EQ(designer->MainPageControl->ActivePage(), designer->tsDataClassGeneral) << c.Name;
        }
    }
}

TEST_F(ClassDesignerSaveTest, MissingAppsAreLeftOrCompletedOrTheSaveStops) {
    const QString question = QStringLiteral(
        "Data class doesn't have Search and/or Edit App specified.\nIf that was intentional, you can continue.");
    // (class, box left filled, answer, editor app, search app afterwards, further questions)
    struct TCase {
        const char* Name;
        bool EditorFilled;
        const char* Answer;
        const char* Editor;
        const char* Search;
        bool GoesOn;
    };
    // "Cancel" stops after one question, and the other answers go on to the verification, which
    // makes two. The defaults fill just what is empty: FRESH2 has its editor box filled and gets a
    // search app alone. The class SYS$DSGRANTEE gets a search app of its own kind.
    const TCase cases[] = {
        {"FRESH", false, "Cancel", "", "", false},
        {"SYS$DSGRANTEE", false, "Use Default Apps and Continue", "System.Internals.DataEditorApp",
         "System.Internals.GranteeSearchApp", true},
        {"FRESH2", true, "Use Default Apps and Continue", "", "System.Internals.DataSearchApp", true},
        {"FRESH3", false, "Continue", "", "", true},
    };
    for (const TCase& c : cases) {
        Fresh(QLatin1String(c.Name), Field(0, QStringLiteral("ID"), "FixString", 32));
        designer->edEditorApp->setText(c.EditorFilled ? QStringLiteral("Editor") : QString());
        designer->edSearchApp->clear();
        // The verification (no caption field) is the next question; it is cancelled.
        const auto [saved, texts] = Save({QLatin1String(c.Answer), QStringLiteral("Cancel")});
        EXPECT_FALSE(saved) << c.Name;
        ASSERT_FALSE(texts.isEmpty()) << c.Name;
        EXPECT_EQ(texts.first(), question) << c.Name;
        EXPECT_EQ(texts.size(), c.GoesOn ? 2 : 1) << c.Name;
        if (texts.size() > 1) {
            EXPECT_TRUE(texts[1].startsWith(QLatin1String("Class verification failed!"))) << c.Name;
        }
        EXPECT_EQ(designer->ClassDefinition()->GetEditorApp(), QLatin1String(c.Editor)) << c.Name;
        EXPECT_EQ(designer->ClassDefinition()->GetSearchApp(), QLatin1String(c.Search)) << c.Name;
        // The boxes keep their text; Cancel focuses the empty one.
        EXPECT_TRUE(designer->edSearchApp->text().isEmpty()) << c.Name;
        if (!c.GoesOn) {
            // Asked of the window and not of the application, so the check does not depend on the
            // window being active.
            EXPECT_EQ(designer->focusWidget(), designer->edEditorApp) << c.Name;
        }
        EXPECT_TRUE(designer->IsEditing()) << c.Name;
    }
}

TEST_F(ClassDesignerSaveTest, TheIDFieldIsAddedOrMadeThirtyTwoCharacters) {
    // (own fields, base class, message, own ID's type and size afterwards, or none)
    struct TCase {
        const char* Name;
        QString Fields;
        const char* Base;
        const char* Message;
        TDataClassField::DataType Type;
        int Size;
    };
    const QString title = Field(0, QStringLiteral("TITLE"), "VarString", 20);
    // A missing ID is added, and an ID of a wrong type or a fixed text of a wrong length is
    // changed to 32 characters; both are told to the user. A longer variable text named "Id" is
    // accepted as it is. If a base class has the ID, the class gets none of its own; dtSpec in the
    // table marks that case.
    const TCase cases[] = {
        {"none", title, "", "Class must have ID field (primary key)!", dtFixString, 32},
        {"integer", title + Field(1, QStringLiteral("ID"), "Integer", 0), "", "ID field must be CHAR(32)!",
         dtFixString, 32},
        {"short fixed text", title + Field(1, QStringLiteral("ID"), "FixString", 10), "", "ID field must be CHAR(32)!",
         dtFixString, 32},
        {"long text", title + Field(1, QStringLiteral("Id"), "VarString", 50), "", nullptr, dtVarString, 50},
        {"in the base class", title, "PLACE", nullptr, dtSpec, 0},
    };
    int n = 0;
    for (const TCase& c : cases) {
        TDataClass* fresh = Fresh(QStringLiteral("FRESH%1").arg(++n), c.Fields);
        // The base must be known before loading, so the class is loaded a second time. That resets
        // the boxes, and the general properties have to be filled in again.
        if (*c.Base) {
            fresh->SetValueQuietly(fresh->DataClass()->fidx_Base, QString::fromLatin1(c.Base));
            designer->SetDataClass(fresh, false);
            designer->cbCategory->setCurrentIndex(designer->cbCategory->findText(QStringLiteral("Other")));
            designer->edEditorApp->setText(QStringLiteral("Editor"));
            designer->edSearchApp->setText(QStringLiteral("Search"));
        }
        // With a message the first dialog is confirmed and the verification after it is cancelled;
        // without one the verification is the first dialog.
        const auto [saved, texts] =
            Save(c.Message ? QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")} : QStringList{QStringLiteral("Cancel")});
        EXPECT_FALSE(saved) << c.Name;
        ASSERT_FALSE(texts.isEmpty()) << c.Name;
        if (c.Message)
            EXPECT_EQ(texts.first(), QLatin1String(c.Message)) << c.Name;
        else
            EXPECT_TRUE(texts.first().startsWith(QLatin1String("Class verification failed!"))) << c.Name;
        // Found under "ID" also when the field was called "Id".
        TClassField* id = designer->ClassDefinition()->GetFields()->ByName(QStringLiteral("ID"));
        if (c.Type == dtSpec) {
            EXPECT_FALSE(id) << c.Name;
            continue;
        }
        ASSERT_TRUE(id) << c.Name;
        EXPECT_EQ(id->DataType(), c.Type) << c.Name;
        EXPECT_EQ(id->GetSize(), c.Size) << c.Name;
        if (QLatin1String(c.Name) == QLatin1String("none")) {
            // The added key field goes to the front of the list and is mandatory, with the script
            // name and label derived from its name.
            EXPECT_EQ(designer->ClassDefinition()->GetFields()->IndexOfName(QStringLiteral("ID")), 0);
            EXPECT_EQ(id->GetJavaScriptName(), QStringLiteral("id"));
            EXPECT_EQ(id->GetLabel(), QStringLiteral("Id"));
            EXPECT_TRUE(id->IsMust());
        }
    }
}

TEST_F(ClassDesignerSaveTest, TheVerificationListsEveryFaultOfEveryField) {
    // The fields are chosen to fail in different ways: SELECT and Select are reserved, equal apart
    // from case, and share the script name select, and COUNTED is calculated without a getter in
    // the script. ID, DUE and AMOUNT must add nothing to the list.
    Fresh(QStringLiteral("FRESH"),
          Field(0, QStringLiteral("ID"), "FixString", 32) + Field(1, QStringLiteral("SELECT"), "Integer", 0) +
              Field(2, QStringLiteral("Select"), "VarString", 10) + Field(3, QStringLiteral("DUE"), "Date", 0) +
              Field(4, QStringLiteral("AMOUNT"), "Integer", 0) + Field(5, QStringLiteral("COUNTED"), "Integer", 0,
                                                                   QStringLiteral("<kind>Calculated</kind>")));
    TClassFields* fields = designer->ClassDefinition()->GetFields();
    // The defaults are set as texts on the loaded definition: "now" for a date, a number for
    // AMOUNT, and for the integer SELECT a text that is no number.
    fields->ByName(QStringLiteral("DUE"))->SetDefaultValue(TVariant(QStringLiteral("now")));
    fields->ByName(QStringLiteral("AMOUNT"))->SetDefaultValue(TVariant(QStringLiteral("12")));
    fields->ByName(QStringLiteral("SELECT"))->SetDefaultValue(TVariant(QStringLiteral("abc")));
    const auto [saved, texts] = Save({QStringLiteral("Cancel")});
    EXPECT_FALSE(saved);
    ASSERT_EQ(texts.size(), 1);
    // The errors come field by field in the order of the class, and for a field in the order of
    // the checks: reserved word, same name, same script name, default value. The missing caption
    // field concerns the class as a whole and comes at the end.
    EXPECT_EQ(texts.first(),
              Lines(QStringLiteral("Class verification failed!\r\nDo you want to save the changes, even though it may "
                                   "cause system errors?\r\n\r\nError:\r\n"
                                   "Field SELECT: name this is reserved SQL keyword!\r\n"
                                   "Field SELECT: a field with the same name already exists!\r\n"
                                   "Field SELECT: a field with the same javascript name select already exists!\r\n"
                                   "Field SELECT: default value abc validation error! Default value type is wrong.\r\n"
                                   "Field Select: name this is reserved SQL keyword!\r\n"
                                   "Field Select: a field with the same name already exists!\r\n"
                                   "Field Select: a field with the same javascript name select already exists!\r\n"
                                   "Field COUNTED: getter \"get counted(){ }\" does not exsist in the class script "
                                   "(getter is required for calculated field)!\r\n"
                                   "Class does not have a Caption Field set.\r\nSet field like \"NAME\" or \"LABEL\" to "
                                   "be the Caption Field.\r\n")));
    // A convertible default is stored as the field's type; "now" stays a text.
    EXPECT_EQ(fields->ByName(QStringLiteral("AMOUNT"))->GetDefaultValue().AsInteger(), 12);
    // Reading as a number could convert a text as well, so the stored type is checked too.
    EXPECT_TRUE(fields->ByName(QStringLiteral("AMOUNT"))->GetDefaultValue().VType() != varUString);
    EXPECT_EQ(fields->ByName(QStringLiteral("DUE"))->GetDefaultValue().AsString(), QStringLiteral("now"));
    // Every field's source is the class.
    for (TClassField* field : *fields)
        EXPECT_EQ(field->Source(), QStringLiteral("FRESH")) << field->GetName().toStdString();
}

TEST_F(ClassDesignerSaveTest, FieldsVisibleInSearchAskForIndicesOrLoseTheFlag) {
    Fresh(QStringLiteral("FRESH"), Field(0, QStringLiteral("ID"), "FixString", 32) +
                                       Field(1, QStringLiteral("TITLE"), "VarString", 20) +
                                       Field(2, QStringLiteral("CODE"), "VarString", 20));
    TClassFields* fields = designer->ClassDefinition()->GetFields();
    // With a caption field and a mandatory ID the verification has nothing to report, so the
    // questions about search come first.
    fields->ByName(QStringLiteral("TITLE"))->SetCaptionField(true);
    fields->ByName(QStringLiteral("ID"))->SetMust(true);
    // No field in search: the warning, and Cancel stops.
    auto [saved, texts] = Save({QStringLiteral("Cancel")});
    EXPECT_FALSE(saved);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.first().startsWith(QLatin1String("Data class has no fields with `Search` Visiblitiy!")))
        << texts.first().toStdString();
    // Searched fields without an index are listed; Cancel stops with the flags kept.
    for (const char* name : {"ID", "TITLE", "CODE"})
        fields->ByName(QLatin1String(name))->SetVisibilityFlags(TDataClassField::VisibilityBit::inSearch);
    std::tie(saved, texts) = Save({QStringLiteral("Cancel")});
    EXPECT_FALSE(saved);
    EXPECT_EQ(texts, QStringList{QStringLiteral("Fields with `Search` Visiblitiy\nTITLE,CODE")});
    // Cancel leaves the flags alone, which matters because another answer to this question may
    // take them away.
    EXPECT_TRUE(fields->ByName(QStringLiteral("CODE"))->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inSearch));
    // An index on TITLE leaves only CODE to ask about.
    TClassIndex* index = designer->ClassDefinition()->GetIndices()->Add();
    index->SetName(QStringLiteral("IX_FRESH_TITLE"));
    index->SetFields({QStringLiteral("TITLE")});
    std::tie(saved, texts) = Save({QStringLiteral("Cancel")});
    EXPECT_FALSE(saved);
    EXPECT_EQ(texts, QStringList{QStringLiteral("Fields with `Search` Visiblitiy\nCODE")});
}

TEST_F(ClassDesignerSaveTest, SaveAsksFirstAndOnlyYesSaves) {
    // (answer, result); "Yes" goes on to the checks, here stopped at the empty category.
    const std::pair<const char*, bool> cases[] = {{"No", true}, {"Cancel", false}, {"", false}};
    for (const auto& [answer, result] : cases) {
        Fresh(QStringLiteral("FRESH"), Field(0, QStringLiteral("ID"), "FixString", 32));
        // Starts as the opposite of what is expected, so the check fails if the save does not set
        // it.
        bool saved = !result;
        const QStringList texts =
            AnswerModals([&] { saved = designer->Save(); }, *answer ? QStringList{QLatin1String(answer)} : QStringList{});
        EXPECT_EQ(texts, QStringList{QStringLiteral("Save changes?")}) << answer;
        EXPECT_EQ(saved, result) << answer;
    }
    Fresh(QStringLiteral("FRESH"), Field(0, QStringLiteral("ID"), "FixString", 32));
    designer->cbCategory->setCurrentIndex(-1);
    QString refusal;
    AnswerModals(
        [&] {
            // Caught inside the call that AnswerModals runs, so that the exception does not pass
            // through it and the message is still there afterwards.
            try {
                designer->Save();
            } catch (const Exception& e) {
                refusal = e.Message();
            }
        },
        {QStringLiteral("Yes")});
    EXPECT_EQ(refusal, QStringLiteral("Data class Category cannot be empty!"));
    EXPECT_TRUE(designer->IsEditing());
    // Nothing to save: nothing asked.
    designer->SetDataClass(shop, false);
    bool saved = false;
    // SHOP is just being read. The save reports success, so a caller that asks before closing or
    // changing the class can go on.
    EXPECT_TRUE(AnswerModals([&] { saved = designer->Save(); }, {}).isEmpty());
    EXPECT_TRUE(saved);
}

// The storages read their keywords in any case, so a name is reserved in any case.
TEST_F(ClassDesignerSaveTest, ReservedNamesAreTheStoragesKeywordsInAnyCase) {
    // The whole name has to match a keyword: CASE is reserved in any spelling, while CASES and
    // ORDER_NO merely contain one and are free.
    for (const char* name : {"SELECT", "Select", "RECORD_VERSION", "CASE", "ORDER", "USER", "case"})
        EXPECT_TRUE(TClassDesigner::IsReservedName(QLatin1String(name))) << name;
    for (const char* name : {"TITLE", "PLACE", "CASES", "ORDER_NO"})
        EXPECT_FALSE(TClassDesigner::IsReservedName(QLatin1String(name))) << name;
}


// ---------------------------------------------------------------------------------------------
// The Layout tab

TEST_F(ClassDesignerTest, TheLayoutTabAsksToSaveANewClassAndHostsTheLayoutDesignerOfASavedOne) {
    designer->SetDataClass(MakeNew(QStringLiteral("FRESH"), QString()), false);
    const QStringList told =
        AnswerModals([&] { designer->MainPageControl->SetActivePage(designer->tsLayout); }, {QStringLiteral("OK")});
    EXPECT_EQ(told, QStringList{QStringLiteral("Please save the class before designing the class's default "
                                               "AttributesView layout.")});
    // The message replaces the layout designer, which is not even made for a class that has not
    // been saved.
    EXPECT_FALSE(designer->LayoutDesigner());
    designer->MainPageControl->SetActivePage(designer->tsFields);

    // The layout code is stored in the class before loading, so that the tab has something to show
    // when it is first opened.
    shop->SetAttributesLayoutCode(QStringLiteral("[ new AttributeSpace( { text: 'x' } ) ]"));
    designer->SetDataClass(shop, false);
    // No answers are given, because opening the tab for a saved class must ask nothing. The layout
    // designer is made by this step.
    EXPECT_TRUE(AnswerModals([&] { designer->MainPageControl->SetActivePage(designer->tsLayout); }, {}).isEmpty());
    ASSERT_TRUE(designer->LayoutDesigner());
    EXPECT_TRUE(designer->LayoutDesignerInitialized());
    EXPECT_EQ(designer->LayoutDesigner()->LayoutCodeEditor->text(), QStringLiteral("[ new AttributeSpace( { text: 'x' } ) ]"));
    EXPECT_TRUE(designer->LayoutDesigner()->ReadOnly()) << "a class not being edited";
    EXPECT_FALSE(designer->LayoutDesigner()->btnAddAllFieldsToLayout->isEnabled());

    // In edit mode code that is no layout keeps the tab; emptied code is stored in the class.
    shop->Edit();
    ASSERT_TRUE(designer->IsEditing());
    designer->UpdateUI();
    EXPECT_FALSE(designer->LayoutDesigner()->ReadOnly());
    designer->LayoutDesigner()->LayoutCodeEditor->setText(QStringLiteral("42"));
    // Set by hand, so that the text counts as the user's change whatever setting it from code does
    // to the flag.
    designer->LayoutDesigner()->LayoutCodeEditor->setModified(true);
    // Leaving the tab is the moment when the code is checked and stored. "42" is no layout, so the
    // tab change is undone and the class keeps its former code.
    designer->MainPageControl->SetActivePage(designer->tsFields);
    EXPECT_EQ(designer->MainPageControl->ActivePage(), designer->tsLayout);
    EXPECT_EQ(shop->GetAttributesLayoutCode(), QStringLiteral("[ new AttributeSpace( { text: 'x' } ) ]"));
    // A blank text is accepted as an emptied layout and stored just as it was typed, a single
    // space.
    designer->LayoutDesigner()->LayoutCodeEditor->setText(QStringLiteral(" "));
    designer->LayoutDesigner()->LayoutCodeEditor->setModified(true);
    designer->MainPageControl->SetActivePage(designer->tsFields);
    EXPECT_EQ(designer->MainPageControl->ActivePage(), designer->tsFields);
    EXPECT_EQ(shop->GetAttributesLayoutCode(), QStringLiteral(" "));
    // Another class drops the designer's class.
    designer->SetDataClass(nullptr, false);
    EXPECT_FALSE(designer->LayoutDesignerInitialized());
    EXPECT_TRUE(designer->LayoutDesigner()->StoredCode().isEmpty());
}

} // namespace
} // namespace ClassDesignerTests
