// The class designer's "Class" tab over data classes made in memory on the client model's
// recording session: the name boxes' key filters, the combo boxes that stay shut outside edit
// mode, the base class with its ancestor check, Has Files with the versioning fields, and the
// option boxes on the class's flag word; questions and the class picker are the real dialogs.
#include "desktop/ui/tests/UIClassDesignerTestSupport.h"

#include "desktop/ui/framework/UI.ClassesDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include "Client/tests/ClientRelationsTestSupport.h"

#include "Common/Common.ClassIndices.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace ClassDesignerTests {
namespace {

using ClientRelationsTests::Definition;
using ClientRelationsTests::RelationFixture;

QString OneField(const QString& AName) {
    return QStringLiteral("<field0><name>%1</name><label>%1</label><type>VarString</type><size>20</size></field0>")
        .arg(AName);
}

// Runs the call while answering its modal dialogs in turn: a message box by a button caption, the
// class picker by the name of the class to pick (an empty name cancels it). The texts come back:
// a message's text, the picker's title.
QStringList AnswerInTurn(TDataClasses* AClasses, const std::function<void()>& ACall, const QStringList& AAnswers) {
    QStringList texts;
    int answered = 0;
    ForEachModal(ACall, [&](QDialog& ADialog) {
        const QString answer = answered < AAnswers.size() ? AAnswers[answered++] : QString();
        if (auto* picker = qobject_cast<TDataClassesDialog*>(&ADialog)) {
            texts << ADialog.windowTitle();
            TDataClass* wanted = answer.isEmpty() ? nullptr : AClasses->ClassByName(answer);
            if (!wanted) {
                picker->btnCancel->click();
                return;
            }
            picker->DataClassesView->SetCurrentDataClass(wanted);
            picker->btnOK->click();
            return;
        }
        auto* message = qobject_cast<TMessageDialog*>(&ADialog);
        texts << (message ? Lines(message->MessageLabel()->text()) : ADialog.windowTitle());
        if (message)
            for (QPushButton* button : message->Buttons())
                if (button->text().remove(u'&') == answer) {
                    button->click();
                    return;
                }
        ADialog.reject();
    });
    return texts;
}

// CUSTOMER and ORDERS of the recording session, beside them SYS$DATA (a document root), a document
// class DOC on it, LOG$ORDERS, and a new class FRESH in the designer, in edit mode; PART and
// SUBPART (on PART) are ordinary classes, and KID's base is FRESH.
class ClassDesignerGeneralTest : public RelationFixture {
public:
    void SetUp() override {
        // Besides ORDERS as CUSTOMER's detail: INVOICES as another detail (at position 5) and a
        // lookup of ORDERS on CUSTOMER's NAME.
        server->DependantRows << TVariantArray{QStringLiteral("CUSTOMER"), QStringLiteral("ID"),
                                               QStringLiteral("INVOICES"), QStringLiteral("BUYER"),
                                               QStringLiteral("Invoices"), QStringLiteral("invoices"),
                                               int32_t(TDataClassTypes::MasterDetailDependency), int32_t(5)}
                              << TVariantArray{QStringLiteral("CUSTOMER"), QStringLiteral("NAME"),
                                               QStringLiteral("ORDERS"), QStringLiteral("CUSTNAME"), QString(),
                                               QString(), int32_t(TDataClassTypes::LookupDependency), int32_t(9)};
        RelationFixture::SetUp();
        Make(QStringLiteral("SYS$DATA"), QString(), DataClassFlags::HasFiles, OneField(QStringLiteral("CLS")));
        Make(QStringLiteral("DOC"), QStringLiteral("SYS$DATA"), 0, OneField(QStringLiteral("TITLE")));
        Make(QStringLiteral("LOG$ORDERS"), QString(), 0, OneField(QStringLiteral("ENTRY")));
        Make(QStringLiteral("PART"), QString(), 0, OneField(QStringLiteral("PNAME")));
        Make(QStringLiteral("SUBPART"), QStringLiteral("PART"), 0, OneField(QStringLiteral("SNAME")));
        Make(QStringLiteral("KID"), QStringLiteral("FRESH"), 0, OneField(QStringLiteral("KNAME")));
        fresh = Make(QStringLiteral("FRESH"), QString(), 0, OneField(QStringLiteral("TITLE")));
        fresh->SetStatus(usNew);
        designer = ShownDesigner();
        designer->SetDataClass(fresh, false);
        ASSERT_TRUE(designer->IsEditing());
    }
    void TearDown() override {
        designer.reset();
        extra.clear();
        RelationFixture::TearDown();
    }
    TDataClass* Make(const QString& AName, const QString& ABase, int32_t AFlags, const QString& AFields) {
        return MakeListedClass(*this, extra, u'g', AName, ABase, AFlags, Definition(AName, AName.toLower(), AFields));
    }
    TDataClass* Class(const char* AName) { return session->GetDataClasses()->ClassByName(QLatin1String(AName)); }
    QStringList OwnNames() {
        QStringList names;
        for (TClassField* field : *designer->ClassDefinition()->GetFields())
            names << field->GetName();
        return names;
    }
    // The refusal the call raises; empty when it raises none.
    static QString Refusal(const std::function<void()>& ACall) {
        try {
            ACall();
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }
    int32_t Flags() { return fresh->GetFlags(); }
    QStringList Answer(const std::function<void()>& ACall, const QStringList& AAnswers) {
        return AnswerInTurn(session->GetDataClasses(), ACall, AAnswers);
    }

    TDataClass* fresh = nullptr;
    std::vector<TRef<TDataClass>> extra;
    std::unique_ptr<TClassDesigner> designer;
};

TEST_F(ClassDesignerGeneralTest, TheNameBoxesFilterTheTypedKeys) {
    // (script name box, text before, keys typed, text after)
    const struct {
        bool Script;
        const char* Before;
        const char* Typed;
        const char* After;
    } cases[] = {
        {false, "", "a", "A"},
        {false, "ABCDEFGHIJKLMNOPQRST", "U", "ABCDEFGHIJKLMNOPQRST"},
        {false, "AB", "-", "AB"},
        {false, "AB", "$_9", "AB$_9"},
        {false, "AB", ".c", "AB."},
        {false, "AB", ",", "AB,"},
        {true, "", "myClass", "myClass"},
        {true, "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghi", "yz", "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghiy"},
        {true, "my", "-", "my"},
    };
    for (const auto& c : cases) {
        QLineEdit* box = c.Script ? designer->edJSName : designer->edClassName;
        box->setText(QLatin1String(c.Before));
        box->setFocus();
        QTest::keyClicks(box, QLatin1String(c.Typed));
        EXPECT_EQ(box->text(), QLatin1String(c.After)) << c.Before << " + " << c.Typed;
    }
    // A paste is not filtered, but the boxes keep their lengths.
    for (const auto& [box, length] : {std::pair{designer->edClassName, 20}, std::pair{designer->edJSName, 50},
                                      std::pair{designer->edLabel, 150}}) {
        box->clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("x-") + QString(200, u'y'));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), (QStringLiteral("x-") + QString(200, u'y')).left(length));
    }
    // Renaming the class renames the definition, whose name the index names start with.
    designer->edClassName->setText(QStringLiteral("FRESH2"));
    EXPECT_EQ(designer->ClassDefinition()->GetName(), QStringLiteral("FRESH2"));
    EXPECT_TRUE(designer->ClassDefinition()->IsModified());
}

TEST_F(ClassDesignerGeneralTest, TheCombosStayShutOutsideEditMode) {
    designer->SetDataClass(Class("CUSTOMER"), false);
    ASSERT_FALSE(designer->IsEditing());
    designer->cbCategory->setCurrentIndex(designer->cbCategory->findText(QStringLiteral("CRM")));
    for (QComboBox* box : {designer->cbCategory, designer->cbValidity, designer->cbIcon, designer->cbLogClass}) {
        const QString before = box->currentText();
        box->setFocus();
        for (const Qt::Key key : {Qt::Key_F4, Qt::Key_Space, Qt::Key_Down, Qt::Key_Return})
            QTest::keyClick(box, key);
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_FALSE(box->view()->isVisible()) << box->objectName().toStdString();
        QTest::keyClicks(box->lineEdit() ? static_cast<QWidget*>(box->lineEdit()) : box, QStringLiteral("zz"));
        EXPECT_EQ(box->currentText(), before) << box->objectName().toStdString();
    }
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(designer->cbCategory, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("CRM"));

    // In edit mode a click opens the list and a typed category is taken.
    designer->SetDataClass(fresh, false);
    ASSERT_TRUE(designer->IsEditing());
    QTest::mouseClick(designer->cbValidity, Qt::LeftButton);
    EXPECT_TRUE(designer->cbValidity->view()->isVisible());
    designer->cbValidity->hidePopup();
    designer->cbCategory->lineEdit()->clear();
    QTest::keyClicks(designer->cbCategory->lineEdit(), QStringLiteral("Widgets"));
    EXPECT_EQ(designer->cbCategory->currentText(), QStringLiteral("Widgets"));
}

TEST_F(ClassDesignerGeneralTest, ABaseClassIsCheckedForCyclesBeforeItIsTaken) {
    const QString circular = QStringLiteral(
        "Circular dependency warning! Cannot use %1 as a base class because %1 already interits this class!");
    // KID inherits FRESH; FRESH itself would be its own ancestor; both roads refuse them.
    for (const char* name : {"KID", "FRESH"}) {
        EXPECT_EQ(Refusal([&] { designer->SetChosenBaseClass(Class(name)); }), circular.arg(QLatin1String(name)));
        EXPECT_FALSE(designer->BaseClass()) << name;
        EXPECT_TRUE(designer->edBaseClass->text().isEmpty()) << name;
        const QStringList texts = Answer([&] { designer->edBaseDataClassSelect->click(); }, {QLatin1String(name), QStringLiteral("OK")});
        ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
        EXPECT_EQ(texts[1], circular.arg(QLatin1String(name)));
        EXPECT_FALSE(designer->BaseClass()) << name;
    }
    // A case-blind match of the name box counts as the designed class.
    designer->edClassName->setText(QStringLiteral("part"));
    EXPECT_EQ(Refusal([&] { designer->SetChosenBaseClass(Class("SUBPART")); }), circular.arg(QStringLiteral("SUBPART")));
    designer->edClassName->setText(QStringLiteral("FRESH"));

    // A pick through the picker shows the inherited fields as a header of their own.
    Answer([&] { designer->edBaseDataClassSelect->click(); }, {QStringLiteral("SUBPART")});
    ASSERT_TRUE(designer->BaseClass());
    EXPECT_EQ(designer->BaseClass()->GetName(), QStringLiteral("SUBPART"));
    EXPECT_EQ(designer->edBaseClass->text(), QStringLiteral("SUBPART (Subpart)"));
    EXPECT_TRUE(designer->FieldsModel->FindNode(TClassFieldsModel::colName, QStringLiteral("SNAME")));
    EXPECT_TRUE(designer->FieldsModel->FindNode(TClassFieldsModel::colName, QStringLiteral("PNAME")));

    // Clearing adds ID first, once.
    designer->edBaseDataClassClear->click();
    EXPECT_FALSE(designer->BaseClass());
    EXPECT_TRUE(designer->edBaseClass->text().isEmpty());
    EXPECT_EQ(OwnNames(), (QStringList{"ID", "TITLE"}));
    TClassField* id = designer->ClassDefinition()->GetFields()->Get(0);
    EXPECT_EQ(id->DataType(), dtFixString);
    EXPECT_EQ(id->GetSize(), 32);
    EXPECT_TRUE(id->IsMust());
    EXPECT_EQ(id->Source(), QStringLiteral("FRESH"));
    designer->edBaseDataClassClear->click();
    EXPECT_EQ(OwnNames(), (QStringList{"ID", "TITLE"}));
    EXPECT_FALSE(designer->FieldsModel->FindNode(TClassFieldsModel::colName, QStringLiteral("SNAME")));
}

TEST_F(ClassDesignerGeneralTest, HasFilesAddsAndRemovesTheVersioningFields) {
    const QString ask = QStringLiteral("To support files on this data class, you must add versioning related fields, or "
                                       "you can select another data class with file support (like SYS$DATA) as a base "
                                       "class!");
    const QString remove = QStringLiteral(
        "By turning off the support for files on this data class, you don't need versioning related fields any more!");
    // Cancel leaves the box and the fields as they were.
    EXPECT_EQ(Answer([&] { designer->chkFlagHasFiles->setChecked(true); }, {QStringLiteral("Cancel")}),
              QStringList{ask});
    EXPECT_FALSE(designer->chkFlagHasFiles->isChecked());
    EXPECT_FALSE(Flags() & DataClassFlags::HasFiles);
    EXPECT_EQ(OwnNames(), QStringList{"TITLE"});

    EXPECT_EQ(Answer([&] { designer->chkFlagHasFiles->setChecked(true); },
                           {QStringLiteral("Add versioning fields")}),
              QStringList{ask});
    EXPECT_TRUE(Flags() & DataClassFlags::HasFiles);
    EXPECT_EQ(OwnNames(), QStringList{"TITLE"} + TClassDesigner::VersioningFieldNames());
    // (name, script name, label, type, size, must, in search)
    const struct {
        const char *Name, *JSName, *Label;
        TDataClassField::DataType Type;
        int32_t Size;
        bool Must, InSearch;
    } table[] = {{"VER", "", "Version Id", dtFixString, 32, true, false},
                 {"VERC", "versionCreator", "Version Creator Id", dtFixString, 32, false, true},
                 {"VERD", "versionDate", "Version created", dtDateTime, 0, true, false},
                 {"MAJOR", "versionMajor", "Version Major", dtInteger, 0, true, false},
                 {"MINOR", "versionMinor", "Version Minor", dtInteger, 0, true, false},
                 {"WVER", "", "Working Version Id", dtFixString, 32, true, false},
                 {"WVERC", "", "Working Version Creator Id", dtFixString, 32, false, true},
                 {"WVERD", "", "Working Version Created", dtDateTime, 0, true, false}};
    for (const auto& row : table) {
        TClassField* field = designer->ClassDefinition()->GetFields()->ByName(QLatin1String(row.Name));
        ASSERT_TRUE(field) << row.Name;
        EXPECT_EQ(field->GetJavaScriptName(), QLatin1String(row.JSName)) << row.Name;
        EXPECT_EQ(field->GetLabel(), QLatin1String(row.Label)) << row.Name;
        EXPECT_EQ(field->DataType(), row.Type) << row.Name;
        EXPECT_EQ(field->GetSize(), row.Size) << row.Name;
        EXPECT_EQ(field->IsMust(), row.Must) << row.Name;
        EXPECT_EQ(field->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inSearch), row.InSearch) << row.Name;
        EXPECT_EQ(field->Source(), QStringLiteral("FRESH")) << row.Name;
    }
    // The file options go with the box.
    designer->UpdateUI();
    designer->chkFlagCompressFiles->setChecked(true);
    EXPECT_TRUE(Flags() & DataClassFlags::FilesCompressed);
    EXPECT_EQ(Answer([&] { designer->chkFlagHasFiles->setChecked(false); },
                           {QStringLiteral("Remove versioning fields")}),
              QStringList{remove});
    EXPECT_FALSE(designer->chkFlagCompressFiles->isChecked());
    EXPECT_FALSE(Flags() & (DataClassFlags::HasFiles | DataClassFlags::FilesCompressed));
    EXPECT_EQ(OwnNames(), QStringList{"TITLE"});

    // "Select base class..." with a document class: the base is set and the box stays unchecked,
    // asked nothing more.
    EXPECT_EQ(Answer([&] { designer->chkFlagHasFiles->setChecked(true); },
                           {QStringLiteral("Select base class..."), QStringLiteral("DOC")}),
              (QStringList{ask, QStringLiteral("Choose Data Class...")}));
    ASSERT_TRUE(designer->BaseClass());
    EXPECT_EQ(designer->BaseClass()->GetName(), QStringLiteral("DOC"));
    EXPECT_FALSE(designer->chkFlagHasFiles->isChecked());
    EXPECT_FALSE(Flags() & DataClassFlags::HasFiles);
    // With a document ancestor nothing is asked.
    EXPECT_TRUE(Answer([&] { designer->chkFlagHasFiles->setChecked(true); }, {}).isEmpty());
    EXPECT_TRUE(Flags() & DataClassFlags::HasFiles);
    EXPECT_EQ(OwnNames(), QStringList{"TITLE"});
}

// Removing the versioning fields while one of them is focused in the tree: the tree lets go of
// the removed fields before the grid is cleared, and shows the fields that remain.
TEST_F(ClassDesignerGeneralTest, RemovingTheVersioningFieldsWhileOneIsFocusedLeavesTheRemainingRows) {
    Answer([&] { designer->chkFlagHasFiles->setChecked(true); }, {QStringLiteral("Add versioning fields")});
    ASSERT_EQ(OwnNames(), QStringList{"TITLE"} + TClassDesigner::VersioningFieldNames());
    for (const char* focused : {"VERD", "TITLE"}) {
        if (!designer->chkFlagHasFiles->isChecked())
            Answer([&] { designer->chkFlagHasFiles->setChecked(true); }, {QStringLiteral("Add versioning fields")});
        TClassFieldsModel::TNode* node = designer->FieldsModel->FindNode(
            designer->ClassDefinition()->GetFields()->ByName(QLatin1String(focused)));
        ASSERT_NE(node, nullptr) << focused;
        designer->tlFields->setCurrentIndex(designer->FieldsModel->IndexOf(node));
        Answer([&] { designer->chkFlagHasFiles->setChecked(false); }, {QStringLiteral("Remove versioning fields")});
        EXPECT_EQ(OwnNames(), QStringList{"TITLE"}) << focused;
        QStringList rows;
        for (const auto& root : designer->FieldsModel->Roots())
            rows << designer->FieldsModel->CellText(root.get(), TClassFieldsModel::colName);
        EXPECT_EQ(rows, QStringList{"TITLE"}) << focused;
    }
}

// A class attached to no storage and never verified: each grid of its Storages tab is empty and
// says so in its middle, one line of the text's width.
TEST_F(ClassDesignerGeneralTest, TheStoragesTabsGridsOfADetachedClassSayTheyAreEmpty) {
    designer->MainPageControl->SetActivePage(designer->tsStorages);
    QCoreApplication::processEvents();
    const struct {
        QTableView* Grid;
        const char* Text;
    } cases[] = {{designer->grdStorages, "no storages"}, {designer->gErrorsView, "no warnings/errors"}};
    for (const auto& c : cases) {
        ASSERT_EQ(c.Grid->model()->rowCount(), 0) << c.Text;
        QWidget* grid = c.Grid->viewport();
        const QImage shown = grid->grab().toImage();
        const QRgb background = shown.pixel(2, shown.height() - 3);
        QRect inked;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != background) inked |= QRect(x, y, 1, 1);
        ASSERT_FALSE(inked.isEmpty()) << c.Text << ": the grid is blank";
        const int wide = grid->fontMetrics().horizontalAdvance(QLatin1String(c.Text));
        EXPECT_NEAR(inked.width(), wide, wide / 4.0) << c.Text << ": one line of the text's width";
        EXPECT_LT(inked.height(), 2 * grid->fontMetrics().height()) << c.Text;
        EXPECT_NEAR(inked.center().x(), shown.width() / 2.0, 4) << c.Text;
    }
}

// Build from schema reads the table of a storage: a class in editing with neither a primary
// storage nor a focused storage row has none to read, and the button waits.
TEST_F(ClassDesignerGeneralTest, BuildFromSchemaWaitsForAStorage) {
    designer->UpdateUI();
    ASSERT_EQ(designer->FocusedStorageRow(), -1);
    EXPECT_FALSE(designer->ToolButton_BuildFromScheme->isEnabled());
}

TEST_F(ClassDesignerGeneralTest, TheOptionsSetTheFlagWord) {
    designer->ClassDefinition()->GetIndices()->Add()->SetName(QStringLiteral("IX_FRESH_TITLE"));
    designer->ClassDefinition()->GetSQL()->SetSelect(QStringLiteral("select 1"));
    designer->chkFlagDataClassUseRecycleBin->setChecked(true);
    EXPECT_TRUE(Answer([&] { designer->chkFlagAsCustomClass->setChecked(true); }, {}).isEmpty());
    EXPECT_TRUE(Flags() & DataClassFlags::CustomClass);
    EXPECT_FALSE(Flags() & DataClassFlags::UseRecycleBin);
    EXPECT_FALSE(designer->chkFlagDataClassUseRecycleBin->isChecked()) << "the box shows the flag word";
    EXPECT_TRUE(designer->ClassDefinition()->GetSQL()->GetSelect().isEmpty());
    designer->UpdateUI();
    EXPECT_TRUE(designer->chkFlagDontCheckSQL->isEnabled());
    designer->chkFlagDontCheckSQL->setChecked(true);
    EXPECT_TRUE(Flags() & DataClassFlags::DontCheckSQL);
    designer->ClassDefinition()->GetIndices()->Add()->SetName(QStringLiteral("IX_FRESH_TITLE"));

    // Memory Class over Custom Class: Custom unchecked with its SQL option, the indices emptied.
    designer->chkFlagAsMemoryClass->setChecked(true);
    designer->UpdateUI();
    EXPECT_FALSE(designer->chkFlagAsCustomClass->isChecked());
    EXPECT_FALSE(designer->chkFlagDontCheckSQL->isChecked());
    EXPECT_FALSE(designer->chkFlagDontCheckSQL->isEnabled());
    EXPECT_EQ(Flags() & (DataClassFlags::CustomClass | DataClassFlags::DontCheckSQL | DataClassFlags::MemoryClass),
              DataClassFlags::MemoryClass);
    EXPECT_EQ(designer->ClassDefinition()->GetIndices()->Count(), 0);
    EXPECT_FALSE(designer->tsIndices->isEnabled());

    // Access monitoring warns only when checked.
    const QStringList warned =
        Answer([&] { designer->chkFlagDataclassAccessMonitoring->setChecked(true); }, {QStringLiteral("OK")});
    EXPECT_EQ(warned, QStringList{QStringLiteral("Activation of 'Access monitoring' slows down data class data "
                                                 "manipulation.\nIt is not recommended to be used with classes "
                                                 "containing large amount of data!")});
    EXPECT_TRUE(Flags() & DataClassFlags::MonitoredUserAccess);
    EXPECT_TRUE(Answer([&] { designer->chkFlagDataclassAccessMonitoring->setChecked(false); }, {}).isEmpty());
    EXPECT_FALSE(Flags() & DataClassFlags::MonitoredUserAccess);

    // Logging: warned, or refused for a LOG$ class, whose box springs back.
    EXPECT_EQ(Answer([&] { designer->chkFlagLogChanges->setChecked(true); }, {QStringLiteral("OK")}).size(), 1);
    EXPECT_TRUE(Flags() & DataClassFlags::LoggingChanges);
    designer->chkFlagLogChanges->setChecked(false);
    EXPECT_FALSE(Flags() & DataClassFlags::LoggingChanges);
    designer->edClassName->setText(QStringLiteral("LOG$FRESH"));
    EXPECT_EQ(Answer([&] { designer->chkFlagLogChanges->setChecked(true); }, {QStringLiteral("OK")}),
              QStringList{QStringLiteral("Logging attribute changes cannot be enabled for LOG$ classes.")});
    EXPECT_FALSE(designer->chkFlagLogChanges->isChecked());
    EXPECT_FALSE(Flags() & DataClassFlags::LoggingChanges);

    // Each validity item replaces the others' bits; "Valid" clears them all.
    const int32_t validity = (1 << 20) | (1 << 23) | (1 << 24) | (1 << 25);
    const int32_t items[] = {0, 1 << 25, 1 << 24, 1 << 23, 1 << 20};
    for (int item : {3, 1, 4, 2, 0}) {
        designer->cbValidity->setCurrentIndex(item);
        EXPECT_EQ(Flags() & validity, items[item]) << item;
    }
}

TEST_F(ClassDesignerGeneralTest, TheOptionsDoNothingOutsideEditModeOrWhileLoading) {
    TDataClass* customer = Class("CUSTOMER");
    designer->SetDataClass(customer, false);
    ASSERT_FALSE(designer->IsEditing());
    const int32_t flags = customer->GetFlags();
    // The boxes are disabled there; a program's change reaches no flag.
    designer->chkFlagHasSecurity->setChecked(!designer->chkFlagHasSecurity->isChecked());
    designer->cbValidity->setCurrentIndex(3);
    EXPECT_EQ(customer->GetFlags(), flags);
    EXPECT_FALSE(customer->IsModified());
    for (QToolButton* button : {designer->edBaseDataClassSelect, designer->edBaseDataClassClear,
                                designer->edEditorAppSelect, designer->edEditorAppClear})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
}

TEST_F(ClassDesignerGeneralTest, TheDependencesGridsListBothSidesWithTheirArrowsInOneColumn) {
    Make(QStringLiteral("VIP"), QStringLiteral("CUSTOMER"), 0, OneField(QStringLiteral("LEVEL")));
    Make(QStringLiteral("GOLD"), QStringLiteral("CUSTOMER"), 0, OneField(QStringLiteral("SINCE")));
    designer->SetDataClass(Class("CUSTOMER"), false);
    designer->MainPageControl->SetActivePage(designer->tsDependance);
    EXPECT_EQ(designer->lblDOnClasses->text(), QStringLiteral("Classes used in \"Customer\":"));
    EXPECT_EQ(designer->lblClassesDOn->text(), QStringLiteral("\"Customer\" is used in classes:"));
    const auto texts = [](TDependencyRowsModel* AModel) {
        QStringList rows;
        for (int r = 0; r < AModel->rowCount(); ++r)
            rows << AModel->CellText(r, TDependencyRowsModel::colDependency) + u'|' +
                        AModel->CellText(r, TDependencyRowsModel::colType) + u'|' +
                        AModel->CellText(r, TDependencyRowsModel::colJSName) + u'|' +
                        AModel->CellText(r, TDependencyRowsModel::colLabel);
        return rows;
    };
    EXPECT_TRUE(texts(designer->DOnClassesModel).isEmpty());
    EXPECT_EQ(texts(designer->ClassesDOnModel),
              (QStringList{"INVOICES.BUYER  => CUSTOMER.ID|Details|invoices|Invoices",
                           "ORDERS.CUSTNAME => CUSTOMER.NAME|Lookup||",
                           "ORDERS.CUSTOMER => CUSTOMER.ID|Details|Orders|Orders", "VIP|Derived class||",
                           "GOLD|Derived class||"}));
    // Only a detail relation's names are edited, and only it has the position buttons.
    TDependencyRowsModel* lower = designer->ClassesDOnModel;
    for (int r = 0; r < lower->rowCount(); ++r) {
        const bool detail = r == 0 || r == 2;
        EXPECT_EQ(bool(lower->flags(lower->index(r, TDependencyRowsModel::colLabel)) & Qt::ItemIsEditable), detail) << r;
        EXPECT_FALSE(lower->flags(lower->index(r, TDependencyRowsModel::colType)) & Qt::ItemIsEditable) << r;
        EXPECT_EQ(lower->data(lower->index(r, TDependencyRowsModel::colPos), Qt::UserRole).toBool(), detail) << r;
        EXPECT_EQ(bool(designer->RowDependency(true, r)), r < 3) << r;
    }

    // A detail relation's own label passes; another relation's label or script name is refused,
    // shown by the grid, and nothing is stored.
    EXPECT_TRUE(Refusal([&] { designer->ValidateDetailRelation(true, 2, true, QStringLiteral("Orders")); }).isEmpty());
    EXPECT_TRUE(Refusal([&] { designer->ValidateDetailRelation(true, 2, false, QStringLiteral("Orders")); }).isEmpty());
    const struct {
        int Column;
        const char* Value;
        const char* Refusal;
    } refusals[] = {{TDependencyRowsModel::colLabel, "Invoices", "Detail dependency Invoices already exists"},
                    {TDependencyRowsModel::colJSName, "invoices", "Detail dependency js name invoices already exists"}};
    for (const auto& c : refusals) {
        bool stored = true;
        const QStringList shown = AnswerModals(
            [&] { stored = lower->setData(lower->index(2, c.Column), QLatin1String(c.Value), Qt::EditRole); },
            {QStringLiteral("OK")});
        EXPECT_FALSE(stored) << c.Value;
        EXPECT_EQ(shown, QStringList{QLatin1String(c.Refusal)});
    }
    EXPECT_EQ(texts(designer->ClassesDOnModel)[2], QStringLiteral("ORDERS.CUSTOMER => CUSTOMER.ID|Details|Orders|Orders"));

    // A derived class's upper grid ends with its base class.
    designer->SetDataClass(Class("VIP"), false);
    designer->FillDependences();
    EXPECT_EQ(texts(designer->DOnClassesModel), QStringList{"CUSTOMER|Base Class||"});
    EXPECT_FALSE(designer->RowDependency(false, 0));
}

// What the grid's plain delegate draws behind a cell's text, so that the reference image of a
// "Dependency" cell is drawn by the same rules as the grid.
class TPlainCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QStyleOptionViewItem Option(const QStyleOptionViewItem& ABase, const QModelIndex& AIndex) const {
        QStyleOptionViewItem option(ABase);
        initStyleOption(&option, AIndex);
        return option;
    }
};

TEST_F(ClassDesignerGeneralTest, TheDependencyCellsDrawTheirArrowsInOneColumn) {
    designer->SetDataClass(Class("CUSTOMER"), false);
    designer->MainPageControl->SetActivePage(designer->tsDependance);
    QTableView* grid = designer->gClassesDOn;
    grid->setColumnWidth(TDependencyRowsModel::colDependency, 360);
    grid->clearSelection();
    grid->setCurrentIndex({});
    grid->clearFocus();
    QApplication::processEvents();
    TDependencyRowsModel* model = designer->ClassesDOnModel;
    TPlainCell plain(grid);
    QList<int> arrows;
    for (int r = 0; r < 3; ++r) {
        const QModelIndex index = model->index(r, TDependencyRowsModel::colDependency);
        const QRect cell = grid->visualRect(index);
        const QImage actual = grid->viewport()->grab(cell).toImage();
        QImage expected(actual.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(grid->viewport()->palette().color(grid->viewport()->backgroundRole()));
        {
            QPainter painter(&expected);
            painter.translate(-cell.topLeft());
            QStyleOptionViewItem base;
            base.initFrom(grid->viewport());
            base.rect = cell;
            base.font = grid->font();
            base.state &= ~QStyle::State_HasFocus;
            QStyleOptionViewItem option = plain.Option(base, index);
            const QString text = option.text;
            option.text.clear();
            grid->style()->drawControl(QStyle::CE_ItemViewItem, &option, &painter, grid);
            const qsizetype arrow = text.indexOf(QStringLiteral("=>"));
            arrows << int(arrow);
            const QFontMetrics metrics(option.font);
            const int x = cell.left() + 5, arrowX = x + int(arrow) * metrics.horizontalAdvance(u'X');
            const int baseline = cell.top() + (cell.height() + metrics.ascent() - metrics.descent()) / 2;
            painter.setFont(option.font);
            painter.setPen(option.palette.color(QPalette::Text));
            painter.setClipRect(cell);
            painter.drawText(x, baseline, text.left(arrow).trimmed());
            painter.drawText(arrowX, baseline, QStringLiteral("=>"));
            painter.drawText(arrowX + metrics.horizontalAdvance(QStringLiteral("=> ")), baseline,
                             text.mid(arrow + 2).trimmed());
        }
        EXPECT_TRUE(UITests::SameImage(actual, expected, QStringLiteral("dependency-cell-%1").arg(r))) << r;
        // The cell shows its text: not every pixel is the background's.
        const QRgb background = actual.pixel(0, 0);
        int inked = 0;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x)
                inked += actual.pixel(x, y) != background ? 1 : 0;
        EXPECT_GT(inked, 50) << r;
    }
    // The padded texts put every arrow at the same character position.
    EXPECT_EQ(arrows, (QList<int>{16, 16, 16}));
}

// The toolbar's Verify and a storage row's update offer to save unsaved changes first; a memory
// class has no storage structure and verifies as valid.
TEST_F(ClassDesignerGeneralTest, VerifyingAndUpdatingOfferToSaveFirst) {
    // PART in edit state, made a memory class.
    TDataClass* part = Class("PART");
    designer->SetDataClass(part, false);
    part->Edit();
    ASSERT_TRUE(designer->IsEditing());
    designer->chkFlagAsMemoryClass->setChecked(true);
    ASSERT_TRUE(part->IsModified());
    const QString verify = QStringLiteral("Verify data class definition against storage Schema?");
    const QString saveFirst =
        QStringLiteral("Before verifying database structure, you must save the class changes.\nSave?");
    // (answers, questions asked)
    const std::pair<QStringList, QStringList> cases[] = {
        {{QStringLiteral("No")}, {verify}},
        {{QStringLiteral("Yes"), QStringLiteral("Cancel")}, {verify, saveFirst}},
        {{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("OK")},
         {verify, saveFirst, QStringLiteral("Data class storage structure is valid.")}},
    };
    for (const auto& [answers, asked] : cases)
        EXPECT_EQ(AnswerModals([&] { designer->ToolButton_VerifyClick(); }, answers), asked) << answers.join(u'|').toStdString();
    const QString updateFirst =
        QStringLiteral("Before updateing database structure, you must save the class changes.\nSave?");
    // Without a focused storage nothing is updated after the question.
    for (const char* answer : {"Cancel", "No"})
        EXPECT_EQ(AnswerModals([&] { designer->StorageUpdateSchema_OnClick(); }, {QLatin1String(answer)}),
                  QStringList{updateFirst})
            << answer;
}

// An empty app box shows the app of the base chain as its watermark; SYS$APP shows no editor app.
TEST_F(ClassDesignerGeneralTest, EmptyAppBoxesShowTheBaseClassAppsAsWatermarks) {
    Class("PART")->GetDefinition()->SetEditorApp(QStringLiteral("Parts.Editor"));
    Class("PART")->GetDefinition()->SetSearchApp(QStringLiteral("Parts.Search"));
    Make(QStringLiteral("SYS$APP"), QStringLiteral("PART"), 0, OneField(QStringLiteral("NAME")));
    // (class, editor box, its watermark, search watermark)
    const struct {
        const char *Class, *Editor, *EditorMark, *SearchMark;
    } cases[] = {{"SUBPART", "", "Parts.Editor", "Parts.Search"},
                 {"PART", "Parts.Editor", "", ""},
                 {"SYS$APP", "", "", "Parts.Search"}};
    for (const auto& c : cases) {
        designer->SetDataClass(Class(c.Class), false);
        EXPECT_EQ(designer->edEditorApp->text(), QLatin1String(c.Editor)) << c.Class;
        EXPECT_EQ(designer->edEditorApp->placeholderText(), QLatin1String(c.EditorMark)) << c.Class;
        EXPECT_EQ(designer->edSearchApp->placeholderText(), QLatin1String(c.SearchMark)) << c.Class;
    }
}

// The Indices tab on the working definition's index list: names from the class's stem and the
// field, unique by a number, fields added at the end or before a row, renames within the prefix,
// deleting after the question, and the verification's marks.
TEST_F(ClassDesignerGeneralTest, IndicesAreNamedAfterTheClassAndTheirField) {
    for (const auto& [name, stem] : {std::pair{"SYS$SYS$X", "X"}, std::pair{"ORD$LINE", "ORD_LINE"},
                                     std::pair{"SYS$USER", "USER"}}) {
        designer->edClassName->setText(QLatin1String(name));
        EXPECT_EQ(designer->IndexNameStem(), QLatin1String(stem)) << name;
    }
    designer->edClassName->setText(QStringLiteral("ORD$ORDER"));
    TClassFields* fields = designer->ClassDefinition()->GetFields();
    fields->Add(QStringLiteral("ID"), QStringLiteral("id"), QStringLiteral("Id"), TDataClassField::Data, dtFixString,
                TVariant(), 32, 0, true, false, 0);
    for (const char* name : {"A", "B"})
        fields->Add(QLatin1String(name), QString::fromLatin1(name).toLower(), QLatin1String(name), TDataClassField::Data,
                    dtInteger, TVariant(), 0, 0, true, false);
    // ID, then A and B are must fields no index holds yet; with all of them held, the first field.
    QStringList names;
    for (int i = 0; i < 4; ++i)
        names << designer->AddIndex()->GetName();
    EXPECT_EQ(names, (QStringList{"IX_ORD_ORDER_ID", "IX_ORD_ORDER_A", "IX_ORD_ORDER_B", "IX_ORD_ORDER_ID1"}));
    EXPECT_EQ(designer->MainPageControl->ActivePage(), designer->tsIndices);
    EXPECT_EQ(designer->IndicesModel->rowCount(), 4);
    EXPECT_EQ(designer->GetFocusedIndex()->GetName(), QStringLiteral("IX_ORD_ORDER_ID1"));

    // Renames keep the prefix and are made unique; the renamed index counts as taken.
    EXPECT_EQ(Refusal([&] { designer->SetIndexName(QStringLiteral("IX_OTHER")); }),
              QStringLiteral("Index must start with IX_ORD_ORDER_"));
    designer->SetIndexName(QStringLiteral("ix_ord_order_id"));
    EXPECT_EQ(designer->GetFocusedIndex()->GetName(), QStringLiteral("ix_ord_order_id2"));

    // Fields: at the end, "Insert" on the last row before the last field, on the first row first.
    designer->gIndicesView->setCurrentIndex(designer->IndicesModel->index(0, 0));
    ASSERT_EQ(designer->GetFocusedIndex()->GetName(), QStringLiteral("IX_ORD_ORDER_ID"));
    EXPECT_TRUE(designer->AddIndexField(-1));
    EXPECT_EQ(designer->GetFocusedIndex()->GetFieldsText(), QStringLiteral("ID,A"));
    EXPECT_TRUE(designer->AddIndexField(1));
    EXPECT_EQ(designer->GetFocusedIndex()->GetFieldsText(), QStringLiteral("ID,B,A"));
    EXPECT_EQ(AnswerModals([&] { EXPECT_FALSE(designer->AddIndexField(-1)); }, {QStringLiteral("OK")}),
              QStringList{QStringLiteral("No more `must` fields available for this index!")});
    designer->gIndicesView->setCurrentIndex(designer->IndicesModel->index(1, 0));
    EXPECT_TRUE(designer->AddIndexField(0));
    EXPECT_EQ(designer->GetFocusedIndex()->GetFieldsText(), QStringLiteral("ID,A"));

    // The mark: an error over a warning.
    designer->SetIndexMark(QStringLiteral("IX_ORD_ORDER_A"), QStringLiteral("w"), QStringLiteral("e"));
    designer->SetIndexMark(QStringLiteral("ix_ord_order_b"), QStringLiteral("w"), QString());
    EXPECT_EQ(designer->IndicesModel->MarkIcon(1), QStringLiteral("error"));
    EXPECT_EQ(designer->IndicesModel->MarkIcon(2), QStringLiteral("warning"));
    EXPECT_TRUE(designer->IndicesModel->MarkIcon(0).isEmpty());

    // Deleting asks; "No" keeps the index.
    designer->gIndicesView->setCurrentIndex(designer->IndicesModel->index(1, 0));
    EXPECT_EQ(AnswerModals([&] { designer->DeleteIndex(); }, {QStringLiteral("No")}),
              QStringList{QStringLiteral("Delete index IX_ORD_ORDER_A?")});
    EXPECT_EQ(designer->ClassDefinition()->GetIndices()->Count(), 4);
    AnswerModals([&] { designer->DeleteIndex(); }, {QStringLiteral("Yes")});
    EXPECT_EQ(designer->ClassDefinition()->GetIndices()->Count(), 3);
    EXPECT_FALSE(designer->ClassDefinition()->GetIndices()->GetByName(QStringLiteral("IX_ORD_ORDER_A")));
    EXPECT_EQ(designer->IndicesModel->rowCount(), 3);

    // Outside edit mode, or without own fields, nothing is added.
    designer->SetDataClass(Class("CUSTOMER"), false);
    EXPECT_FALSE(designer->AddIndex());
    TDataClass* empty = Make(QStringLiteral("EMPTY"), QString(), 0, QString());
    empty->SetStatus(usNew);
    designer->SetDataClass(empty, false);
    ASSERT_TRUE(designer->IsEditing());
    EXPECT_FALSE(designer->AddIndex());
}

// The index rows and the index-field list edit the focused index: the list offers the own must
// fields, a changed row rebuilds the fields (one field names the index after it), rows are
// deleted after the question, and the name row keeps the class's prefix.
TEST_F(ClassDesignerGeneralTest, TheIndexRowsAndFieldListEditTheFocusedIndex) {
    designer->edClassName->setText(QStringLiteral("ORD$ORDER"));
    TClassFields* fields = designer->ClassDefinition()->GetFields();
    for (const auto& [name, must] : {std::pair{"ID", true}, std::pair{"A", true}, std::pair{"B", true},
                                     std::pair{"C", false}})
        fields->Add(QLatin1String(name), QString::fromLatin1(name).toLower(), QLatin1String(name), TDataClassField::Data,
                    dtInteger, TVariant(), 0, 0, must, false);
    TClassIndex* index = designer->AddIndex();
    ASSERT_TRUE(index);
    QTableWidget* rows = designer->gIndexFieldsView;
    EXPECT_EQ(designer->vgIndex_Name->text(), QStringLiteral("IX_ORD_ORDER_ID"));
    EXPECT_EQ(designer->IndexFieldRows(), QStringList{QStringLiteral("ID")});
    // FRESH's own TITLE and C are no must fields.
    EXPECT_EQ(designer->IndexFieldChoices(), (QStringList{"ID", "A", "B"}));

    // Choosing in the row's drop-down: one field names the index after it.
    rows->setFocus();
    rows->setCurrentCell(0, 0);
    rows->edit(rows->model()->index(0, 0));
    auto* combo = rows->findChild<QComboBox*>(QStringLiteral("gIndexFields_Field"));
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->findText(QStringLiteral("C")), -1) << "a field without the must flag is not offered";
    combo->setCurrentIndex(combo->findText(QStringLiteral("B")));
    emit combo->activated(combo->currentIndex());
    QCoreApplication::processEvents();
    EXPECT_EQ(index->GetFieldsText(), QStringLiteral("B"));
    EXPECT_EQ(index->GetName(), QStringLiteral("IX_ORD_ORDER_B"));
    EXPECT_EQ(designer->vgIndex_Name->text(), QStringLiteral("IX_ORD_ORDER_B"));
    EXPECT_EQ(designer->IndicesModel->data(designer->IndicesModel->index(0, TClassIndicesModel::colName), Qt::DisplayRole).toString(),
              QStringLiteral("IX_ORD_ORDER_B"));
    // A second field keeps the name; a row naming no own field is dropped.
    ASSERT_TRUE(designer->AddIndexField(-1));
    EXPECT_EQ(designer->IndexFieldRows(), (QStringList{"B", "ID"}));
    EXPECT_EQ(rows->currentRow(), 1) << "the new field's row is focused";
    rows->item(1, 0)->setText(QStringLiteral("a"));
    EXPECT_EQ(index->GetFieldsText(), QStringLiteral("B,a"));
    EXPECT_EQ(index->GetName(), QStringLiteral("IX_ORD_ORDER_B"));
    ASSERT_TRUE(designer->AddIndexField(-1));
    rows->item(2, 0)->setText(QStringLiteral("NOSUCH"));
    EXPECT_EQ(index->GetFieldsText(), QStringLiteral("B,a"));
    EXPECT_EQ(designer->IndicesModel->data(designer->IndicesModel->index(0, TClassIndicesModel::colFields), Qt::DisplayRole).toString(),
              QStringLiteral("B,a"));

    // Deleting selected rows asks first.
    rows->clearSelection();
    rows->selectRow(0);
    EXPECT_EQ(AnswerModals([&] { designer->PopupMenuIndexField_Delete->trigger(); }, {QStringLiteral("No")}),
              QStringList{QStringLiteral("Delete Index Field?")});
    EXPECT_EQ(index->GetFieldsText(), QStringLiteral("B,a"));
    AnswerModals([&] { designer->PopupMenuIndexField_Delete->trigger(); }, {QStringLiteral("Yes")});
    EXPECT_EQ(index->GetFieldsText(), QStringLiteral("a"));
    EXPECT_EQ(rows->rowCount(), 2);

    // The unique row; the name row refuses a name without the prefix and shows the old one.
    designer->vgIndex_Unique->setChecked(true);
    EXPECT_TRUE(index->GetUnique());
    EXPECT_EQ(designer->IndicesModel->data(designer->IndicesModel->index(0, TClassIndicesModel::colUnique),
                                           Qt::CheckStateRole)
                  .toInt(),
              int(Qt::Checked));
    designer->vgIndex_Name->setText(QStringLiteral("IX_OTHER"));
    EXPECT_EQ(AnswerModals([&] { emit designer->vgIndex_Name->editingFinished(); }, {QStringLiteral("OK")}),
              QStringList{QStringLiteral("Index must start with IX_ORD_ORDER_")});
    EXPECT_EQ(index->GetName(), QStringLiteral("IX_ORD_ORDER_B"));
    EXPECT_EQ(designer->vgIndex_Name->text(), QStringLiteral("IX_ORD_ORDER_B"));
    designer->vgIndex_Name->setText(QStringLiteral("IX_ORD_ORDER_MAIN"));
    emit designer->vgIndex_Name->editingFinished();
    EXPECT_EQ(index->GetName(), QStringLiteral("IX_ORD_ORDER_MAIN"));

    // Ctrl+C on the index list copies the focused cell.
    designer->gIndicesView->setFocus();
    designer->gIndicesView->setCurrentIndex(designer->IndicesModel->index(0, TClassIndicesModel::colFields));
    QApplication::clipboard()->clear();
    QTest::keyClick(designer->gIndicesView, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a"));

    // Deleting the last index (Delete on the list asks first) empties the rows and the field list;
    // the menus need a focused index.
    EXPECT_TRUE(designer->PopupMenuIndexField_Add->isEnabled());
    EXPECT_EQ(AnswerModals([&] { QTest::keyClick(designer->gIndicesView, Qt::Key_Delete); }, {QStringLiteral("No")}),
              QStringList{QStringLiteral("Delete index IX_ORD_ORDER_MAIN?")});
    EXPECT_EQ(designer->ClassDefinition()->GetIndices()->Count(), 1);
    AnswerModals([&] { designer->PopupMenuIndices_Delete->trigger(); }, {QStringLiteral("Yes")});
    EXPECT_EQ(designer->ClassDefinition()->GetIndices()->Count(), 0);
    EXPECT_TRUE(designer->vgIndex_Name->text().isEmpty());
    EXPECT_EQ(rows->rowCount(), 0);
    EXPECT_TRUE(designer->PopupMenuIndices_Add->isEnabled());
    for (QAction* action : {designer->PopupMenuIndices_Delete, designer->PopupMenuIndexField_Add,
                            designer->PopupMenuIndexField_Insert, designer->PopupMenuIndexField_Delete})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
}

} // namespace
} // namespace ClassDesignerTests
