// Server settings, generators, search queries and saved searches over a recording session: the
// typed texts of the settings under a decimal-comma locale, the calls a generator's save, reset and
// delete send with the generator script they evaluate, the query tree with its default condition,
// its JSON round trip and its required-condition check, and the requests of saved searches.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientTestScriptBinding.h"
#include "Client/tests/ClientTestText.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.ScriptNames.h"
#include "Client/model/Client.Searches.h"
#include "Client/model/Client.ServerSettings.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.SystemGenerators.h"

#include "Common/Common.Cache.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <clocale>
#include <map>

#include <gtest/gtest.h>

using namespace ClientModelTests;

namespace {

// The recording session with the settings, generator and search requests: settings live in a
// name-ordered table that writes change, generators and searches are journalled.
class TObjectsSession : public TRecordingSession {
public:
    // Row order is list order: a changed setting keeps its place and a new one goes to the end.
    // Tests may fill the list directly, without leaving a trace in the journal.
    QList<std::pair<QString, QString>> Settings;
    // While this is not empty, every SettingsUpdate raises it as the exception's text.
    QString SettingsRefusal;
    // Left null, it makes GeneratorsRead return an empty table.
    TRef<IData> Generators;
    // The definition each search ID hands back.
    std::map<QString, QByteArray> Definitions;
    // The definition text of the last add or edit.
    QByteArray LastDefinition;

    TRef<IData> SettingsRead() override {
        Calls << QStringLiteral("SettingsRead");
        // A new table for each call: later changes to Settings don't reach a table already handed
        // out, so a model that keeps its copy can be told from one that reads again.
        TRef<TData> table(new TData());
        table->GetFields() = QStringList{QStringLiteral("NAME"), QStringLiteral("VAL")};
        for (qsizetype i = 0; i < Settings.size(); ++i) {
            table->SetValue(int32_t(i), 0, Settings[i].first);
            table->SetValue(int32_t(i), 1, Settings[i].second);
        }
        return table;
    }
    void SettingsUpdate(const QString& AName, const QString& AValue) override {
        Calls << QStringLiteral("SettingsUpdate %1=%2").arg(AName, AValue);
        // Raised after the journal entry and before the change, so a refused write shows up in
        // Calls but leaves the table as it was.
        if (!SettingsRefusal.isEmpty()) throw Exception(SettingsRefusal);
        for (auto& entry : Settings)
            if (entry.first == AName) {
                entry.second = AValue;
                return;
            }
        Settings.append({AName, AValue});
    }
    void SettingsDelete(const QString& AName) override {
        Calls << QStringLiteral("SettingsDelete %1").arg(AName);
        Settings.removeIf([&](const auto& E) { return E.first == AName; });
    }
    TRef<IData> GeneratorsRead() override {
        Calls << QStringLiteral("GeneratorsRead");
        return Generators ? Generators : TRef<IData>(new TData());
    }
    void GeneratorAdd(const QString& AID, const QString& AName, const QString& ACode, int32_t AStart,
                      int32_t AIncrement) override {
        // The first arg call fills %1 to %3 in one pass; each later one takes the lowest marker
        // left, so start must come before increment.
        Calls << QStringLiteral("GeneratorAdd %1 %2 code=%3 start=%4 inc=%5")
                     .arg(AID, AName, ACode)
                     .arg(AStart)
                     .arg(AIncrement);
    }
    void GeneratorEdit(const QString& AID, const QString& AName, const QString& ACode, int32_t AStart,
                       int32_t AIncrement, bool AForceUpdate) override {
        Calls << QStringLiteral("GeneratorEdit %1 %2 code=%3 start=%4 inc=%5 force=%6")
                     .arg(AID, AName, ACode)
                     .arg(AStart)
                     .arg(AIncrement)
                     .arg(AForceUpdate ? QStringLiteral("true") : QStringLiteral("false"));
    }
    void GeneratorDelete(const QString& AID, const QString& AName) override {
        Calls << QStringLiteral("GeneratorDelete %1 %2").arg(AID, AName);
    }
    TVariant GeneratorNextValue(const QString& AName) override {
        Calls << QStringLiteral("GeneratorNextValue %1").arg(AName);
        // The same number for any name: tests can see that the call was passed on and its result
        // returned, but not a sequence.
        return TVariant(int64_t(42));
    }
    void SearchAdd(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) override {
        Search(QStringLiteral("SearchAdd"), ASearchID, AAttributes, AQueries);
    }
    void SearchEdit(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) override {
        Search(QStringLiteral("SearchEdit"), ASearchID, AAttributes, AQueries);
    }
    void SearchDelete(const QString& ASearchID) override {
        Calls << QStringLiteral("SearchDelete %1").arg(ASearchID);
    }
    void SearchGetDefinition(const QString& ASearchID, TStream* AQueries) override {
        Calls << QStringLiteral("SearchGetDefinition %1").arg(ASearchID);
        // An ID not seen before gets an empty entry from operator[], and then nothing is written
        // to the stream.
        const QByteArray& text = Definitions[ASearchID];
        if (!text.isEmpty()) AQueries->Write(text.constData(), text.size());
    }

private:
    void Search(const QString& AOperation, const QString& AID, IParameters* AAttributes, TStream* AQueries) {
        LastDefinition.clear();
        // Without a stream the definition stays empty, and the empty text is also what gets stored
        // under the ID below.
        if (AQueries) {
            LastDefinition.resize(qsizetype(AQueries->Size()));
            // Reading starts at the beginning wherever the caller left the position, and the
            // buffer already has the stream's full size.
            AQueries->SetPosition(0);
            AQueries->Read(LastDefinition.data(), LastDefinition.size());
        }
        Calls << QStringLiteral("%1 %2 %3").arg(AOperation, AID, Parameters(AAttributes));
        // Keeps what was sent, so that a later SearchGetDefinition for this ID hands back the last
        // add or edit.
        Definitions[AID] = LastDefinition;
    }
};

// Joins a model session to the recording server, with its folders in a temporary home and a script
// binding that journals evaluations. Tests act on the model and then compare the journals of the
// server and the binding.
struct ObjectsFixture : ::testing::Test {
    QTemporaryDir home;
    TRef<TObjectsSession> server{new TObjectsSession()};
    std::unique_ptr<TSession> session;
    TTestScriptBinding binding;

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // A fixed key of 32 equal bytes as Base64, entered before the model session is built so
        // that it is there from the start.
        server->Info->Add(QStringLiteral("EncryptionKey"),
                          QString::fromLatin1(QByteArray(32, '\x21').toBase64()), QString());
        session = std::make_unique<TSession>(server.get());
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann")));
        session->fClassRootDir = home.path() + QStringLiteral("/Classes/");
        session->fCacheRootDir = home.path() + QStringLiteral("/Cache/");
    }
    void TearDown() override {
        // Ends the model session while the binding, the server and the home directory still exist.
        // Left to the destructors, the binding, being declared last, would go before the session.
        session.reset();
    }
};

// ---------------------------------------------------------------------------------------------
// Server settings

// A decimal comma in every locale the process knows of, for the length of a test.
struct CommaLocale {
    // Both old locales are taken by member initialisers, which run before the constructor's body
    // changes anything.
    QLocale before = QLocale();
    // Copied into a string, because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    std::string cBefore = std::setlocale(LC_ALL, nullptr);
    CommaLocale() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // This covers the C functions, which don't follow Qt's default. Where the system lacks the
        // locale, the call returns null and leaves the C locale unchanged.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    ~CommaLocale() {
        QLocale::setDefault(before);
        std::setlocale(LC_ALL, cBefore.c_str());
    }
};

TEST_F(ObjectsFixture, SettingsAreWrittenAsTypedTextsWhateverTheLocale) {
    // Stays in force to the end of the test and puts the old locales back even when an ASSERT
    // returns early.
    const CommaLocale comma;
    // Without a comma in force, the 2.5 case below would prove nothing about the locale.
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    struct Case {
        TVariant value;
        const char* text;
    };
    // The prefix follows the type and the text ignores the locale. Both integer widths give #N:,
    // and -7000000000 would not fit into 32 bits. Midnight drops the time altogether; otherwise
    // hours stay unpadded, minutes and seconds get two digits and milliseconds follow bare, so
    // 05:06:07.008 becomes 5:06:07.8. Null and empty values both send an empty text.
    const Case cases[] = {
        {TVariant(true), "#B:True"},
        {TVariant(false), "#B:False"},
        {TVariant(int32_t(42)), "#N:42"},
        {TVariant(int64_t(-7000000000)), "#N:-7000000000"},
        {TVariant(2.5), "#F:2.5"},
        {TVariant(QStringLiteral("plain")), "plain"},
        {TVariant::FromDate(EncodeDateTime(2026, 3, 4, 0, 0, 0, 0)), "#D:4.3.2026"},
        {TVariant::FromDate(EncodeDateTime(2026, 3, 4, 5, 6, 7, 8)), "#D:4.3.2026 5:06:07.8"},
        {TVariant::Null(), ""},
        {TVariant(), ""},
    };
    ISettingsStorage* settings = session->GetServerSettings();
    for (const Case& c : cases) {
        server->Calls.clear();
        settings->SetValue(QStringLiteral("k"), c.value);
        // Exactly one call also shows that a write doesn't read the settings first.
        ASSERT_EQ(server->Calls.size(), 1);
        EXPECT_EQ(server->Calls[0].toStdString(), std::string("SettingsUpdate k=") + c.text);
    }
}

TEST_F(ObjectsFixture, SettingsAreReadByPrefixWithTheDefaultForWhatDoesNotParse) {
    const CommaLocale comma;
    // The rows cover each prefix, two values that don't parse (#N:x and #D:yesterday) and a prefix
    // the reader doesn't know.
    server->Settings = {{QStringLiteral("Count"), QStringLiteral("#N:42")},
                        {QStringLiteral("Broken"), QStringLiteral("#N:x")},
                        {QStringLiteral("Rate"), QStringLiteral("#F:2.5")},
                        {QStringLiteral("On"), QStringLiteral("#B:true")},
                        {QStringLiteral("Off"), QStringLiteral("#B:0")},
                        {QStringLiteral("Day"), QStringLiteral("#D:4.3.2026")},
                        {QStringLiteral("Foreign"), QStringLiteral("#X:something")},
                        {QStringLiteral("BadDay"), QStringLiteral("#D:yesterday")}};
    ISettingsStorage* settings = session->GetServerSettings();
    EXPECT_EQ(settings->ValueDefault(QStringLiteral("count"), TVariant(7)).AsInteger(), 42)
        << "names ignore case";
    // The prefix is known but "x" is no number, so the default comes back with its own type, not
    // as a zero or as the raw text.
    const TVariant broken = settings->ValueDefault(QStringLiteral("Broken"), TVariant(7));
    EXPECT_EQ(broken.VType(), varInteger);
    EXPECT_EQ(broken.AsInteger(), 7);
    EXPECT_EQ(settings->GetValue(QStringLiteral("Rate")).AsDouble(), 2.5);
    // Reading is wider than writing: writes produce True and False, yet a lower-case true and a 0
    // are understood too.
    EXPECT_TRUE(settings->GetValue(QStringLiteral("On")).AsBoolean());
    EXPECT_FALSE(settings->GetValue(QStringLiteral("Off")).AsBoolean());
    EXPECT_EQ(settings->GetValue(QStringLiteral("Day")).AsDouble(), EncodeDateTime(2026, 3, 4, 0, 0, 0, 0));
    // A text with an unknown prefix is handed back whole as a string, so nothing of it is lost.
    EXPECT_EQ(settings->GetValue(QStringLiteral("Foreign")).AsString(), QStringLiteral("#X:something"));
    const TDateTime fallback = EncodeDateTime(2020, 1, 2, 0, 0, 0, 0);
    EXPECT_EQ(settings->ValueDefault(QStringLiteral("BadDay"), TVariant::FromDate(fallback)).AsDouble(),
              fallback);
    EXPECT_EQ(settings->ValueDefault(QStringLiteral("Missing"), TVariant(QStringLiteral("d"))).AsString(),
              QStringLiteral("d"));
    // GetValue takes no default, so a missing name gives an empty value instead of an exception.
    EXPECT_TRUE(settings->GetValue(QStringLiteral("Missing")).IsEmpty());
    EXPECT_EQ(server->Calls, QStringList{QStringLiteral("SettingsRead")}) << "one copy serves every read";
}

TEST_F(ObjectsFixture, AWriteOrDeleteDropsTheCopyAndARefusalKeepsIt) {
    server->Settings = {{QStringLiteral("b"), QStringLiteral("1")},
                        {QStringLiteral("a"), QStringLiteral("2")}};
    ISettingsStorage* settings = session->GetServerSettings();
    EXPECT_EQ(settings, session->GetServerSettings());
    // The names come in the server's row order, b before a, and are not sorted.
    EXPECT_EQ(settings->Identifiers(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    settings->SetValue(QStringLiteral("c"), TVariant(3));
    EXPECT_EQ(settings->Identifiers(),
              (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_TRUE(settings->ValueExists(QStringLiteral("C")));
    settings->DeleteValue(QStringLiteral("b"));
    EXPECT_FALSE(settings->ValueExists(QStringLiteral("b")));
    // One read for the first list of names, one after the write and one after the delete. The
    // question about "C" in between is answered from the second copy.
    EXPECT_EQ(server->Calls.filter(QStringLiteral("SettingsRead")).size(), 3);

    server->SettingsRefusal = QStringLiteral("You cannot change readonly setting id");
    // The server's exception passes through the model with its text unchanged.
    EXPECT_EQ(Raised([&] { settings->SetValue(QStringLiteral("id"), TVariant(1)); }),
              server->SettingsRefusal);
    // Emptying the journal makes any read from here on stand out. Since the refused write changed
    // nothing on the server, the copy made before it is still right.
    server->Calls.clear();
    EXPECT_TRUE(settings->ValueExists(QStringLiteral("a")));
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("SettingsRead")).isEmpty())
        << "the refused write kept the copy";
    // Clear raises instead of deleting the settings one by one.
    EXPECT_EQ(Raised([&] { settings->Clear(); }),
              QStringLiteral("ServerSettings.Clear() method is not supported"));
}

// ---------------------------------------------------------------------------------------------
// Generators

const QString SOrdersID = QStringLiteral("0123456789abcdef0123456789abcdef");

// Adds two stored generators, one with code and one without, so that the script text built from
// the list goes through both of its forms.
struct GeneratorFixture : ObjectsFixture {
    void SetUp() override {
        ObjectsFixture::SetUp();
        // Has to be in place before the first GetSystemGenerators, because the session reads the
        // list at that point and keeps it.
        server->Generators = ClientDataTests::Table(
            {QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("STARTWITH"),
             QStringLiteral("INCREMENTBY"), QStringLiteral("CODE")},
            {TVariantArray{SOrdersID, QStringLiteral("ORDERS"), 100, 1, QStringLiteral("O")},
             TVariantArray{QStringLiteral("fedcba9876543210fedcba9876543210"), QStringLiteral("PAYMENTS"), 1,
                           1, QString()}});
    }
    TSystemGenerators* List() { return session->GetSystemGenerators(); }
    TSystemGenerator* Orders() { return List()->GeneratorByName(QStringLiteral("ORDERS")); }
    QString ScriptName() {
        // The binding journals an evaluation as "Eval " and the script's path, which lies under
        // the applications root.
        return QStringLiteral("Eval ") + Environment().fAppsRootDir + QStringLiteral("$generators.js");
    }
};

TEST_F(GeneratorFixture, TheSessionReadsItsListOnceAndKeepsItOutOfTheCache) {
    TSystemGenerators* list = List();
    EXPECT_EQ(list, List());
    // Two calls for the list, one read: the second call returns the object the first one filled.
    EXPECT_EQ(server->Calls, QStringList{QStringLiteral("GeneratorsRead")});
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->CacheDir(), session->fCacheRootDir + QStringLiteral("System generators/"));
    // The folder has a path under the cache root, but the cache is told to leave it out.
    EXPECT_TRUE(Cache().IsExcluded(list->CacheDir()));
    TRef<IGenerator> orders = list->GetByID(SOrdersID);
    ASSERT_TRUE(orders);
    EXPECT_EQ(orders->GetName(), QStringLiteral("ORDERS"));
    EXPECT_EQ(orders->GetStart(), 100);
    EXPECT_EQ(orders->GetCode(), QStringLiteral("O"));
    // Unlike setting names, generator names are case-sensitive, so the lookup finds nothing.
    EXPECT_FALSE(list->GetByName(QStringLiteral("orders"))) << "names match with their case";
    // The value comes from the recording session, which shows that the draw goes to the server and
    // isn't counted up from the start of 100.
    EXPECT_EQ(V2Int(orders->NextValue()), 42);
    EXPECT_EQ(server->Calls.last(), QStringLiteral("GeneratorNextValue ORDERS"));
}

TEST_F(GeneratorFixture, SavesSendWhatChangedAndAlwaysEvaluateTheScript) {
    TSystemGenerator* orders = Orders();
    // Drops the entry for the list read that Orders() has just caused, so that only calls made by
    // saving remain.
    server->Calls.clear();
    orders->Save();
    EXPECT_TRUE(server->Calls.isEmpty()) << server->Calls.join(u'\n').toStdString();
    // An unchanged generator sends nothing to the server, yet its save still evaluates the script.
    EXPECT_EQ(binding.Calls, QStringList{ScriptName()});

    // A stored generator is put into edit state before its fields change. The request then carries
    // all the fields, not just the new increment: start=100 and code=O are sent along.
    orders->Edit();
    orders->SetIncrement(5);
    orders->Save();
    auto* fresh = static_cast<TSystemGenerator*>(List()->Add());
    fresh->SetName(QStringLiteral("INVOICES"));
    fresh->SetStart(1);
    fresh->SetIncrement(1);
    fresh->Save();
    // The server's add call returns nothing, so the 32-character ID must come from the model; the
    // expected request is built with it.
    const QString freshID = fresh->GetID();
    EXPECT_EQ(freshID.size(), 32);
    EXPECT_EQ(server->Calls,
              (QStringList{
                  QStringLiteral("GeneratorEdit %1 ORDERS code=O start=100 inc=5 force=false").arg(SOrdersID),
                  QStringLiteral("GeneratorAdd %1 INVOICES code= start=1 inc=1").arg(freshID)}));
    // One evaluation for each save: the one without changes, the edit and the add.
    EXPECT_EQ(binding.Calls.size(), 3);
    // The script covers the whole list in list order, not just the generator saved last. Every
    // entry is followed by its registration under globalThis.generators. ORDERS brings its own
    // code "O", while PAYMENTS and INVOICES have none and get an empty class derived from
    // Generator. The surrounding function keeps the class names out of the global scope.
    EXPECT_EQ(binding.Texts.last(),
              QStringLiteral("(()=>{\nO\nglobalThis.generators.ORDERS = ORDERS;\n\n"
                             "class PAYMENTS extends Generator {}\nglobalThis.generators.PAYMENTS = PAYMENTS;\n\n"
                             "class INVOICES extends Generator {}\nglobalThis.generators.INVOICES = INVOICES;\n\n}) ()"))
        << "a generator's own code, or an empty class for a generator without code";

    binding.EvalRefusal = QStringLiteral("Generator is not defined");
    orders->Edit();
    orders->SetCode(QStringLiteral("P"));
    EXPECT_NO_THROW(orders->Save()) << "the script's failure does not stop the save";
    // The record counts as stored although the evaluation failed, so the same change would not be
    // sent again by the next save.
    EXPECT_EQ(orders->Status(), usUnmodified);
}

TEST_F(GeneratorFixture, ResetSendsTheStartWithForceAndDeleteSendsOnlyForAStoredGenerator) {
    auto* fresh = static_cast<TSystemGenerator*>(List()->Add());
    server->Calls.clear();
    // The server doesn't know this generator yet, so neither a reset nor a delete has anything to
    // act on there.
    fresh->Reset(9);
    fresh->Delete();
    EXPECT_TRUE(server->Calls.isEmpty()) << "a generator never saved sends nothing";

    TSystemGenerator* orders = Orders();
    // The 500 travels only in the request, together with the unchanged name, code and increment;
    // force=true is what sets it apart from an ordinary edit.
    orders->Reset(500);
    EXPECT_EQ(orders->GetStart(), 100) << "the record keeps its own start";
    // Reset has not marked the record as changed, so this save adds no second GeneratorEdit to the
    // expected calls.
    orders->Save();
    // Keeps the generator alive past its deletion, independent of the list.
    TRef<TSystemGenerator> held(orders);
    orders->Delete();
    EXPECT_EQ(server->Calls,
              (QStringList{
                  QStringLiteral("GeneratorEdit %1 ORDERS code=O start=500 inc=1 force=true").arg(SOrdersID),
                  QStringLiteral("GeneratorDelete %1 ORDERS").arg(SOrdersID)}));
}

TEST_F(GeneratorFixture, AScriptObjectIsHeldStrongAndLetGoBeforeTheNextOneAndBeforeASave) {
    TSystemGenerator* orders = Orders();
    TRef<Tv8Object> first(new Tv8Object());
    TRef<Tv8Object> second(new Tv8Object());
    // Gives each object a label, so that the journal can say which one was made strong or weak.
    binding.Names[first.get()] = QStringLiteral("first");
    binding.Names[second.get()] = QStringLiteral("second");
    orders->SetJsObject(first.get());
    // Replacing the object must first make the old one weak; otherwise the strong hold on "first"
    // would have no one left to end it.
    orders->SetJsObject(second.get());
    EXPECT_EQ(orders->GetJsObject(), second.get());
    // The save lets go of the object even though no field has changed, and does so before the
    // script is evaluated: MakeWeak second comes before the Eval entry.
    orders->Save();
    EXPECT_EQ(orders->GetJsObject(), nullptr);
    EXPECT_EQ(
        binding.Calls,
        (QStringList{QStringLiteral("MakeStrong first"), QStringLiteral("MakeWeak first"),
                     QStringLiteral("MakeStrong second"), QStringLiteral("MakeWeak second"), ScriptName()}));
}

TEST_F(GeneratorFixture, AssignTakesOnlyItsOwnKind) {
    // A plain record set shares the base class but not the kind, so the call compiles and has to
    // be refused at run time, with both class names in the message.
    TRef<ClientDataTests::TTestRecords> other = ClientDataTests::NewSet();
    EXPECT_EQ(Raised([&] { List()->Assign(other.get()); }),
              QStringLiteral("TRecords cannot be assigned to TSystemGenerators"));
    TRecord* record = other->Add();
    // The same check applies to single records: a TRecord from the other set is turned away by the
    // generator.
    EXPECT_EQ(Raised([&] { Orders()->Assign(record); }),
              QStringLiteral("TRecord cannot be assigned to TSystemGenerator"));
}

// Generator names go straight into script text, as in "class INVOICES extends Generator {}", so a
// name has to be a single identifier there.
TEST(ScriptNames, OnlyIdentifiersEnterScriptText) {
    // Underscore and dollar may lead, and letters beyond ASCII count as letters.
    for (const char* good : {"ORDERS", "_a1", "$x", "Zähler", "a_b$c"})
        EXPECT_TRUE(IsScriptIdentifier(QString::fromUtf8(good))) << good;
    // Besides the empty name, a leading digit and separators such as a blank, dot, dash or line
    // break, words that script reserves or restricts (class, new, eval) are refused although their
    // characters are fine.
    for (const char* bad : {"", "1abc", "a b", "a;alert(1)", "x}", "class", "new", "eval", "a-b", "a.b", "a\nb"})
        EXPECT_FALSE(IsScriptIdentifier(QString::fromUtf8(bad))) << bad;
    try {
        CheckScriptName(QStringLiteral("a b"), QStringLiteral("TSystemGeneratorInfo"), "GetValue");
        // FAIL records the failure and returns without throwing, so the handler below sees only
        // what CheckScriptName raises.
        FAIL() << "nothing raised";
    } catch (const EClientError& e) {
        // The description quotes the refused name, and the method passed as the third argument can
        // be read back separately.
        EXPECT_EQ(e.Description(), QStringLiteral("'a b' is not a valid script name"));
        EXPECT_EQ(e.Method(), QStringLiteral("GetValue"));
    }
}

} // namespace
