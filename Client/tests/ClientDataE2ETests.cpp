// The record model on the road to the server: the data classes of SYS$CLASS as the client session
// reads them from the real server program, loaded into a set, edited in memory, and written and
// read back in every stream format without a value changing.
#include "Client/tests/ClientDataTestSupport.h"
#include "server/tests/e2e/E2ESupport.h"
#include "Client/session/Session.Socket.h"
#include "Common/tests/TestDataClasses.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Stream.h"

using namespace e2e;
using namespace ClientDataTests;

namespace {

// The field type that holds a value of the variant's type.
TDataClassField::DataType FieldType(const TVariant& AValue) {
    switch (AValue.VType()) {
    case varBoolean:
        return TDataClassField::dtBoolean;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
        return TDataClassField::dtInteger;
    case varInt64:
    case varUInt32:
        return TDataClassField::dtLargeint;
    case varSingle:
    case varDouble:
        return TDataClassField::dtDouble;
    case varCurrency:
        return TDataClassField::dtCurrency;
    case varDate:
        return TDataClassField::dtDateTime;
    default:
        return AValue.IsArray() ? TDataClassField::dtBlob : TDataClassField::dtVarString;
    }
}

// A counted field list with one field per column name of the table (the class read repeats its
// key), typed by the column's values and named for scripts in lower case.
TClassFields* FieldsOf(IData* ATable) {
    auto* fields = new TClassFields(QStringLiteral("SYS$CLASS"), true);
    for (int32_t c = 0; c < ATable->GetFieldsCount(); ++c) {
        TVariant sample;
        for (int32_t r = 0; r < ATable->GetRecordsCount() && !VarHasValue(sample); ++r)
            sample = ATable->GetValue(r, c);
        const QString name = ATable->GetFields()[c];
        if (fields->IndexOfName(name) >= 0) continue;
        fields->Add(name, name.toLower(), name, TDataClassField::Data, FieldType(sample), TVariant(), 0, 0,
                    false, false);
    }
    return fields;
}

class ClientDataE2ETest : public TServerTest {};

TEST_F(ClientDataE2ETest, TheClassesOfTheServerReadEditedAndWrittenBackInEveryFormat) {
    const TRef<TClientSession> session = MakeRef<TClientSession>();
    const TDataArray logged =
        session->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), QStringLiteral("root"),
                              CryptPassword(Server->RootPassword), QStringLiteral("pc-root"),
                              QStringLiteral("uid-root"), QStringLiteral("quor.vane.command"));
    ASSERT_FALSE(logged.empty());
    const TRef<TTestDataClass> classes = MakeRef<TTestDataClass>(QStringLiteral("SYS$CLASS"));
    const TDataArray tables =
        session->RecordsRead(nullptr, classes.get(), nullptr, false, nullptr, nullptr, 0, false);
    ASSERT_FALSE(tables.empty());
    IData* table = tables[0].get();
    ASSERT_GT(table->GetRecordsCount(), 2);
    ASSERT_GE(table->GetFields().indexOf(QStringLiteral("NAME")), 0);

    QStringList journal; // before the set, which notes its end in it
    TClassFields* fields = FieldsOf(table);
    fields->__AddRef();
    TRef<TTestRecords> set(new TTestRecords(nullptr, fields));
    fields->__Release();
    const TRef<TJournal> view = MakeRef<TJournal>(journal, QStringLiteral("view"));
    set->Subscribe(view.get(), false);
    set->LockEvents_();
    set->Load(table);
    set->UnlockEvents();
    set->Open();
    ASSERT_EQ(set->Count(), table->GetRecordsCount());
    EXPECT_EQ(journal, QStringList({"view Open"}));
    for (int32_t i = 0; i < set->Count(); ++i) {
        EXPECT_EQ(set->Get(i)->Status(), usUnmodified);
        EXPECT_TRUE(TVarUtils::IsSame(set->Get(i)->GetValueByName(QStringLiteral("NAME")),
                                      table->GetValueByName(i, QStringLiteral("NAME"))));
    }

    // Edited in memory: a label changed and saved, a class added, one deleted.
    TRecord* first = set->Get(0);
    const QString label =
        QStringLiteral("Relabelled «%1»").arg(V2Str(first->GetValueByName(QStringLiteral("NAME"))));
    EXPECT_TRUE(first->SetValueByName(QStringLiteral("LABEL"), label));
    EXPECT_EQ(first->Status(), usModified);
    first->Save();
    EXPECT_EQ(first->Status(), usUnmodified);
    TRecord* added = set->Add();
    added->SetValueByName(QStringLiteral("ID"), NewGuid());
    added->SetValueByName(QStringLiteral("NAME"), QStringLiteral("NEW$CLASS"));
    added->Save();
    const QString deletedID = V2Str(set->Get(1)->GetID());
    set->Delete(1);
    EXPECT_EQ(set->GetByID(deletedID), nullptr);
    const int32_t count = set->Count();

    const TClassFieldAttributes all = TClassFieldAttributeBit::faSystem | TClassFieldAttributeBit::faValue |
                                      TClassFieldAttributeBit::faAccess;
    for (const TDataSerializationFormat format : {dsfBinary, dsfXML, dsfJson, dsfJS}) {
        TMemoryStream stream;
        set->SaveToStream(stream, format, true, all);
        stream.SetPosition(0);
        const TRef<TRecords> back = set->CreateRecords();
        back->LoadFromStream(stream, format);
        ASSERT_EQ(back->Count(), count) << int(format);
        for (int32_t r = 0; r < count; ++r)
            for (int32_t f = 0; f < fields->Count(); ++f) {
                const TVariant& a = set->Get(r)->Value(f);
                const TVariant& b = back->Get(r)->Value(f);
                // The text formats leave out what has no value, which reads back as Null.
                const bool bothWithout = format != dsfBinary && VarIsNullOrEmpty(a) && b.IsNull();
                EXPECT_TRUE(bothWithout || (a.VType() == b.VType() && TVarUtils::IsSame(a, b)))
                    << "format " << int(format) << " record " << r << " field "
                    << fields->Get(f)->GetName().toStdString() << ": " << V2Str(a).toStdString() << " / "
                    << V2Str(b).toStdString() << " (" << a.VType() << "/" << b.VType() << ")";
            }
        EXPECT_EQ(V2Str(back->GetByID(first->GetID())->GetValueByName(QStringLiteral("LABEL"))), label);
        EXPECT_NE(back->Find(QStringLiteral("NAME"), QStringLiteral("new$class"), true), nullptr);
    }
}

} // namespace
