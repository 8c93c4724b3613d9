// A list lookup over the records of a lookup class that a client of the real server program reads:
// one item per record, its key as the value and the lookup's fields of the asked visibility as the
// description, a static-lookup field by its label.
#include "desktop/ui/tests/UITestSupport.h"

#include "server/tests/e2e/E2ESupport.h"

#include "desktop/ui/framework/UI.Editors.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Crypto.h"

#include <QComboBox>
#include <QTemporaryDir>

namespace {

using namespace UITests;

class EditorsE2ETest : public e2e::TServerTest {
protected:
    // SetUpKind is assigned before the base SetUp runs, so the base already finds Classes there
    // when it prepares the server.
    void SetUp() override {
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
    }
};

// The field is made by the collection's own Add, so the pointer handed back refers into AFields
// and stays usable for setting the lookup parts later. The data type is dtVarString whatever the
// kind. Passing {} as the visibility gives the zero flag value, which is how the outer COUNTRY
// field is made.
TClassField* AddField(TClassFields& AFields, const QString& AName, TDataClassField::Kind AKind,
                      TDataClassField::VisibilityBit AVisibility) {
    TClassField* field = AFields.Add();
    field->SetName(AName);
    field->SetKind(AKind);
    field->SetDataType(dtVarString);
    field->SetVisibilityFlags(TDataClassField::Visibility(AVisibility));
    return field;
}

TEST_F(EditorsE2ETest, AListLookupListsTheLookupClassesRecords) {
    const TRef<TClientSession> server = MakeRef<TClientSession>();
    const TDataArray logged =
        server->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), QStringLiteral("root"),
                             CryptPassword(Server->RootPassword), QStringLiteral("pc-editors"),
                             QStringLiteral("pc-editors-uid"), QStringLiteral("quor.vane.command"));
    ASSERT_FALSE(logged.empty());
    // The locals are declared in the order of their dependence: server, cache, model, then
    // records. Destruction runs backwards, so the records go before the model they point to, and
    // the directory goes last.
    QTemporaryDir cache;
    TSession model(server.get());
    model.SetLoggedUser(logged);
    // The class directory is set before ClassByName is first asked, so class files are looked for
    // under the temporary directory.
    model.fClassRootDir = cache.path() + QStringLiteral("/Classes/");
    TDataClass* country = model.GetDataClasses()->ClassByName(QStringLiteral("COUNTRY"));
    ASSERT_NE(country, nullptr);
    const TRef<TDataRecords> records(new TDataRecords(&model, country));
    records->Open();
    ASSERT_EQ(records->Count(), 2);

    // CONTACT's lookup of COUNTRY, shown by the name's label and the key in the result.
    TClassFields contact;
    TClassField* lookupField = AddField(contact, QStringLiteral("COUNTRY"), TDataClassField::LookUp, {});
    TClassFieldLookupDefinition* lookup = lookupField->GetLookUp();
    lookup->SetDataClass(QStringLiteral("COUNTRY"));
    lookup->SetKeyField(QStringLiteral("ID"));
    // NAME is added twice on purpose: as a static lookup in the result and, below, as plain data
    // in the search. A lookup that ignored the visibility would add the raw name to the
    // description and fail the comparison.
    TClassField* name = AddField(*lookup->GetFields(), QStringLiteral("NAME"), TDataClassField::StaticLookUp,
                                 TDataClassField::VisibilityBit::inResult);
    // Austria alone gets a label, so one record shows the label and the other, Slovenia, falls
    // back to its stored value.
    TClassFieldStaticLookupItem* austria = name->GetStaticLookUp()->GetValues()->Add();
    austria->SetValue(QStringLiteral("Austria"));
    austria->SetLabel(QStringLiteral("Österreich"));
    AddField(*lookup->GetFields(), QStringLiteral("ID"), TDataClassField::Data,
             TDataClassField::VisibilityBit::inResult);
    AddField(*lookup->GetFields(), QStringLiteral("NAME"), TDataClassField::Data,
             TDataClassField::VisibilityBit::inSearch);

    const std::unique_ptr<TEditProperties> properties = CreateListLookupEditorControl(Qt::AlignLeft);
    InitListLookupEditorControlData(*properties, lookupField, inResult, records.get());
    QStringList items;
    for (const TImageComboItem& item : properties->ImageItems)
        items << V2Str(item.Value) + u'=' + item.Description;
    // Sorting makes the comparison independent of the order in which the records arrive. For the
    // key AT the description is the label "Österreich", a blank, then the ID, in the order the
    // fields were added.
    items.sort();
    EXPECT_EQ(items, QStringList({QStringLiteral("AT=Österreich AT"), QStringLiteral("SI=Slovenia SI")}));

    QWidget parent;
    auto* combo = static_cast<QComboBox*>(CreateValueEditor(&parent, *properties));
    EXPECT_FALSE(combo->isEditable()) << "a fixed list";
    // The value goes in as the key and comes back as the key, while the display text is the whole
    // description. Mixing up the two would store "Slovenia SI" in the record.
    SetEditorControlValue(combo, *properties, QStringLiteral("SI"), dtFixString);
    TVariant value;
    QString display;
    GetEditorControlValue(combo, *properties, value, display, dtFixString);
    EXPECT_EQ(V2Str(value), QStringLiteral("SI"));
    EXPECT_EQ(display, QStringLiteral("Slovenia SI"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Slovenia SI"));

    // The same properties are filled a second time, so this also shows that the items of the
    // earlier call do not survive.
    InitListLookupEditorControlData(*properties, lookupField, inResult, nullptr);
    EXPECT_TRUE(properties->ImageItems.isEmpty()) << "no records clear the items";
}

} // namespace
