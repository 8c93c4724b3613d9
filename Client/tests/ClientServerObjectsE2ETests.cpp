// Server settings, generators and saved searches of the record model on the road to the real
// server program: what one session writes through the model, a second session reads back.
#include "Client/tests/ClientModelE2ESupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Searches.h"
#include "Client/model/Client.ServerSettings.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.SystemGenerators.h"

#include "Common/Common.Utils.h"

#include <QTemporaryDir>

using namespace e2e;

namespace {

// Each test logs in twice and gives both connections a model: the first writes, the second reads
// the result back. The models keep their caches in separate subfolders of one temporary directory,
// so what the reader finds has travelled through the server and not through shared files. To check
// a deletion, the tests for settings and generators build a further model on the second
// connection, since the earlier reader may still hold a copy made before it.
class ServerObjectsE2ETest : public ClientModelTests::TClientModelE2ETest {
protected:
    void SetUp() override {
        TClientModelE2ETest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no model is built on an
        // invalid path.
        ASSERT_TRUE(fCache.isValid());
    }
    // A model session over its own connection, with a class cache of its own.
    std::unique_ptr<TSession> Model(TClientSession* AServer, const QString& AName) {
        std::unique_ptr<TSession> model =
            TClientModelE2ETest::Model(AServer, fCache.path() + u'/' + AName + QStringLiteral("/Classes/"));
        // Lists derive their own cache folders from this root, so it has to lie under the same
        // name as the class folder: "first" gives first/Classes/ for the classes and first/ for
        // the rest.
        model->fCacheRootDir = fCache.path() + u'/' + AName + u'/';
        return model;
    }
    QTemporaryDir fCache;
};

TEST_F(ServerObjectsE2ETest, AnIntegerWrittenThroughTheSettingsIsReadBackByASecondSession) {
    const TRef<TClientSession> first = Login(QStringLiteral("pc-first"));
    const TRef<TClientSession> second = Login(QStringLiteral("pc-second"));
    // The models get bare session pointers. Being declared after both references, they are
    // destroyed before the connections they use.
    const std::unique_ptr<TSession> writer = Model(first.get(), QStringLiteral("first"));
    const std::unique_ptr<TSession> reader = Model(second.get(), QStringLiteral("second"));

    writer->GetServerSettings()->SetValue(QStringLiteral("road.count"), TVariant(int32_t(42)));
    // Reads the table straight from the connection, past the model, to see the text as stored:
    // column 0 is the name, column 1 the value. If the name is absent, the text stays empty and
    // the comparison fails.
    const TRef<IData> table = second->SettingsRead();
    QString stored;
    for (int32_t r = 0; r < table->GetRecordsCount(); ++r)
        if (V2Str(table->GetValue(r, 0)) == QLatin1String("road.count"))
            stored = V2Str(table->GetValue(r, 1));
    EXPECT_EQ(stored.toStdString(), "#N:42");
    // The upper-case name must find the lower-case entry, and the #N: prefix must turn the text
    // back into an integer instead of a string.
    const TVariant value = reader->GetServerSettings()->GetValue(QStringLiteral("ROAD.COUNT"));
    EXPECT_EQ(value.VType(), varInteger);
    EXPECT_EQ(value.AsInteger(), 42);
    EXPECT_TRUE(reader->GetServerSettings()->Identifiers().contains(QStringLiteral("road.count")));

    try {
        writer->GetServerSettings()->SetValue(QStringLiteral("id"), TVariant(1));
        ADD_FAILURE() << "a read-only setting was written";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("readonly"))) << e.what();
    }
    writer->GetServerSettings()->DeleteValue(QStringLiteral("road.count"));
    const std::unique_ptr<TSession> later = Model(second.get(), QStringLiteral("later"));
    EXPECT_FALSE(later->GetServerSettings()->ValueExists(QStringLiteral("road.count")));
}

TEST_F(ServerObjectsE2ETest, AGeneratorAddedThroughTheModelDrawsItsValuesAndIsSeenByASecondSession) {
    const TRef<TClientSession> first = Login(QStringLiteral("pc-first"));
    const TRef<TClientSession> second = Login(QStringLiteral("pc-second"));
    const std::unique_ptr<TSession> writer = Model(first.get(), QStringLiteral("first"));
    auto* generator = static_cast<TSystemGenerator*>(writer->GetSystemGenerators()->Add());
    generator->SetName(QStringLiteral("ROADNUMBERS"));
    generator->SetStart(10);
    generator->SetIncrement(5);
    generator->Save();
    const int64_t drawn = generator->NextValue().AsInt64();
    // Only the step is checked, not the first value: whatever n came first, the next draw has to
    // be n + 5.
    EXPECT_EQ(generator->NextValue().AsInt64(), drawn + 5);

    const std::unique_ptr<TSession> reader = Model(second.get(), QStringLiteral("second"));
    TSystemGenerator* seen = reader->GetSystemGenerators()->GeneratorByName(QStringLiteral("ROADNUMBERS"));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->GetIncrement(), 5);
    EXPECT_EQ(seen->GetID(), generator->GetID());
    seen->Reset(1000);
    // The reset was made by the other session, so the writer's object can only follow it if the
    // server keeps the sequence. The lower bound accepts 1000 itself as well as a step beyond it.
    EXPECT_GE(generator->NextValue().AsInt64(), 1000) << "the sequence goes on from the value reset to";

    // A reference of the test's own keeps the object alive across Delete, whatever the list lets
    // go.
    TRef<TSystemGenerator> held(generator);
    generator->Delete();
    const std::unique_ptr<TSession> later = Model(second.get(), QStringLiteral("later"));
    EXPECT_FALSE(later->GetSystemGenerators()->GetByName(QStringLiteral("ROADNUMBERS")));
}

TEST_F(ServerObjectsE2ETest, ASavedSearchTravelsWithItsQueriesAndIsDeletedOnce) {
    const TRef<TClientSession> first = Login(QStringLiteral("pc-first"));
    const TRef<TClientSession> second = Login(QStringLiteral("pc-second"));
    const std::unique_ptr<TSession> writer = Model(first.get(), QStringLiteral("first"));
    TDataClass* contact = writer->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(contact, nullptr);
    TRef<TSearches> searches(new TSearches(writer.get()));
    auto* search = static_cast<TSearch*>(searches->Add());
    search->SetLabel(QStringLiteral("Road contacts"));
    TSearchQuery* query = search->Queries()->Add(contact);
    // Two queries on the same class, of which only the first gets a limit, let the reader check
    // the count and that the first one kept its place.
    query->SetLimit(25);
    search->Queries()->Add(contact);
    search->Save();
    const QString id = search->GetIDText();

    const std::unique_ptr<TSession> reader = Model(second.get(), QStringLiteral("second"));
    TRef<TSearches> seen(new TSearches(reader.get()));
    seen->Open();
    TSearch* copy = seen->GetByID(id);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetLabel(), QStringLiteral("Road contacts"));
    // The mask looks at this one bit, so the other flags may have any value.
    EXPECT_EQ(V2Int(copy->GetValueByName(QStringLiteral("FLAGS"))) & 0x800, 0x800);
    ASSERT_EQ(copy->Queries()->Count(), 2);
    EXPECT_EQ(copy->Queries()->Get(0)->GetDataClassName(), QStringLiteral("CONTACT"));
    EXPECT_EQ(copy->Queries()->Get(0)->GetLimit(), 25);

    TRef<TSearch> held(search);
    search->Delete();
    // The reader's list was opened before the deletion and has to be refreshed before it can show
    // that the search is gone.
    seen->Refresh(false);
    EXPECT_EQ(seen->GetByID(id), nullptr);
}

} // namespace
