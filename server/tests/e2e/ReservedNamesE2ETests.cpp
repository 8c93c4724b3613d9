// Field names that the storages' SQL keeps for itself, through the running program: every request
// that writes a class definition refuses them, in any case, before anything is written; a class
// that has such a field already stays in the class list and may still be changed. A layout over
// its size limit is refused by the same requests, before anything is written.
#include "server/tests/e2e/E2ESupport.h"

#include "Common/Common.SizeLimits.h"

#include <functional>

using namespace e2e;

namespace {

const QString SClassList = QStringLiteral("00000000000000000000000000000000");

class ReservedNamesE2ETest : public TServerTest {
protected:
    void SetUp() override {
        TServerTest::SetUp();
        if (HasFatalFailure()) return;
        fHttp = Http(RootCredentials());
        fSocket = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    }
    void TearDown() override {
        fSocket.reset();
        fHttp.reset();
        TServerTest::TearDown();
    }

    static QString Definition(const QString& AClass, const QString& AName) {
        return ClassDefinition(AClass, Field(0, QStringLiteral("TITLE"), "VarString", 40) +
                                           Field(1, AName, "VarString", 40));
    }
    static QString Attributes(const QString& AClass, const QString& ALabel) {
        TParameters attributes;
        for (const auto& [name, value] :
             {std::pair("NAME", AClass), std::pair("BASE", QStringLiteral("SYS$DATA")), std::pair("LABEL", ALabel),
              std::pair("JSNAME", AClass.toLower()), std::pair("DESCRIPTION", QString())})
            attributes.Add(QLatin1String(name), TVariant(value));
        attributes.Add(QStringLiteral("FLAGS"), TVariant(0));
        return attributes.ToString();
    }
    THttpAnswer Add(const QString& AID, const QString& AClass, const QString& ADefinition) const {
        return fHttp->Post("/dataclass/add", Form({{"ID", AID},
                                                   {"fields", Attributes(AClass, AClass.toLower())},
                                                   {"definition", ADefinition}}));
    }
    THttpAnswer Edit(const QString& AID, const QString& AClass, const QString& ALabel,
                     const QString& ADefinition) const {
        return fHttp->Post("/dataclass/edit", Form({{"ID", AID},
                                                    {"VER", QString()},
                                                    {"fields", Attributes(AClass, ALabel)},
                                                    {"definition", ADefinition}}));
    }
    THttpAnswer Attach(const QString& AClass) const {
        return fHttp->Post("/classstorage/attach", Form({{"CLS", AClass},
                                                         {"STORAGE", QStringLiteral("SYSTEM")},
                                                         {"CREATESCH", QStringLiteral("true")},
                                                         {"ACTV", QStringLiteral("true")}}));
    }
    // The one number that a plain SQL count answers.
    int64_t Count(const QString& ASql) const {
        const TRef<TParameters> results = fSocket->Call(QStringLiteral("/record/query/runsql"), {{"sql", ASql}});
        EXPECT_TRUE(Succeeded(*results)) << ErrorOf(*results).toStdString();
        if (fSocket->Tables.empty() || !fSocket->Tables[0] || fSocket->Tables[0]->GetRecordsCount() == 0) return -1;
        return fSocket->Tables[0]->GetValue(0, 0).AsInt64();
    }
    void Sql(const QString& ASql) const {
        const TRef<TParameters> results = fSocket->Call(QStringLiteral("/record/query/runsql"), {{"sql", ASql}});
        ASSERT_TRUE(Succeeded(*results)) << ErrorOf(*results).toStdString();
    }
    int64_t ClassRows(const QString& AClass) const {
        return Count(QStringLiteral("select count(*) from SYS$CLASS where NAME = '%1'").arg(AClass));
    }
    int64_t Tables(const QString& AClass) const {
        return Count(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = '%1'").arg(AClass));
    }
    // The stored definition of the class.
    QString StoredDefinition(const QString& AID) const {
        const TRef<TParameters> results = fSocket->Call(
            QStringLiteral("/record/query/runsql"),
            {{"sql", QStringLiteral("select BIN from SYS$BINARIES where ID = '%1' and TYP = 0").arg(AID)}});
        EXPECT_TRUE(Succeeded(*results)) << ErrorOf(*results).toStdString();
        if (fSocket->Tables.empty() || !fSocket->Tables[0] || fSocket->Tables[0]->GetRecordsCount() == 0) return {};
        return V2Str(fSocket->Tables[0]->GetValue(0, 0));
    }

    std::unique_ptr<THttpClient> fHttp;
    std::unique_ptr<TDispatchClient> fSocket;
};

} // namespace

// Each reserved word in capitals and in small letters is refused by the add with its text, and no
// class row, definition or table is left; a plain name goes in and its records read. An edit and a
// definition set that bring a reserved name to that class are refused the same way and leave its
// definition as it was.
TEST_F(ReservedNamesE2ETest, EveryWriteOfADefinitionRefusesAReservedNameBeforeWritingAnything) {
    const struct {
        const char* Name;
        bool Reserved;
    } cases[] = {{"CASE", true},     {"ORDER", true},    {"USER", true},     {"case", true},
                 {"PLACE", false},   {"FALSE", true},    {"UNKNOWN", true},  {"OFFSET", true},
                 {"SIMILAR", true},  {"SQLCODE", true},  {"LOCALTIME", true}, {"VARYING", true},
                 {"SAVEPOINT", true}, {"row_count", true}, {"GLOBAL", true},  {"SCROLL", true},
                 {"DELETING", true}, {"Corr", true}};
    int index = 0;
    for (const auto& c : cases) {
        const QString name = QLatin1String(c.Name);
        SCOPED_TRACE(c.Name);
        const QString cls = QStringLiteral("RESV_%1").arg(++index);
        const QString id = QStringLiteral("E2E00000000000000000000000000R%1").arg(index, 2, 10, QChar(u'0'));
        const THttpAnswer added = Add(id, cls, Definition(cls, name));
        if (!c.Reserved) {
            ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
            ASSERT_EQ(Attach(cls).Status, 200);
            EXPECT_EQ(Tables(cls), 1);
            const THttpAnswer record = fHttp->Post(
                "/record/add",
                Form({{"CLS", cls},
                      {"ID", QStringLiteral("P1")},
                      {"fields", QStringLiteral(R"([{"name":"%1","value":"Vienna"}])").arg(name)}}));
            ASSERT_EQ(record.Status, 200) << record.Body.toStdString();
            const QJsonArray read = Records(fHttp->Post("/record/read", Form({{"CLS", cls}})));
            ASSERT_EQ(read.size(), 1);
            EXPECT_EQ(read[0].toObject().value(name).toString(), QStringLiteral("Vienna"));
            continue;
        }
        EXPECT_EQ(added.Status, 500);
        EXPECT_TRUE(added.Body.contains(QStringLiteral("Field %1: name this is reserved SQL keyword!").arg(name).toUtf8()))
            << added.Body.toStdString();
        EXPECT_EQ(ClassRows(cls), 0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from SYS$BINARIES where ID = '%1'").arg(id)), 0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from SYS$DATA where ID = '%1'").arg(id)), 0);
        EXPECT_NE(Attach(cls).Status, 200) << "no class to attach";
        EXPECT_EQ(Tables(cls), 0);
    }

    // The plain class of the fifth row, given a reserved field by an edit and by a definition set.
    const QString plain = QStringLiteral("RESV_5");
    const QString plainID = QStringLiteral("E2E00000000000000000000000000R05");
    const QString before = StoredDefinition(plainID);
    ASSERT_TRUE(before.contains(QStringLiteral("PLACE")));
    const QString reserved = ClassDefinition(plain, Field(0, QStringLiteral("TITLE"), "VarString", 40) +
                                                        Field(1, QStringLiteral("PLACE"), "VarString", 40) +
                                                        Field(2, QStringLiteral("ORDER"), "Int") +
                                                        Field(3, QStringLiteral("user"), "Int"));
    const THttpAnswer edited = Edit(plainID, plain, QStringLiteral("changed"), reserved);
    EXPECT_EQ(edited.Status, 500);
    EXPECT_TRUE(edited.Body.contains("Field ORDER: name this is reserved SQL keyword!")) << edited.Body.toStdString();
    EXPECT_TRUE(edited.Body.contains("Field user: name this is reserved SQL keyword!")) << edited.Body.toStdString();
    const THttpAnswer set = fHttp->Post(
        "/dataclass/metadata/set",
        Form({{"ID", plainID}, {"definition", reserved}, {"layout", QString()}, {"SCRIPT", QString()}}));
    EXPECT_EQ(set.Status, 500);
    EXPECT_TRUE(set.Body.contains("Field ORDER: name this is reserved SQL keyword!")) << set.Body.toStdString();
    EXPECT_EQ(StoredDefinition(plainID), before);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SYS$CLASS where NAME = '%1' and LABEL = 'changed'").arg(plain)),
              0);
    EXPECT_EQ(Records(fHttp->Post("/record/read", Form({{"CLS", plain}}))).size(), 1) << "the class still reads";
}

// A class given a reserved field before the server refused them (its rows written as an add wrote
// them, its table made by the attach) is still loaded after a restart, and an edit that keeps the
// field goes through; only a reserved name that the edit brings is refused.
TEST_F(ReservedNamesE2ETest, AClassThatHasAReservedFieldAlreadyIsKeptAndMayStillBeChanged) {
    const QString cls = QStringLiteral("OLD_CASE");
    const QString id = QStringLiteral("E2E00000000000000000000000000R99");
    const QString definition = Definition(cls, QStringLiteral("CASE"));
    Sql(QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS) values ('%1', '%2', 0)").arg(id, SClassList));
    Sql(QStringLiteral("insert into SYS$CLASS (ID, NAME, BASE, JSNAME, LABEL, FLAGS) values "
                       "('%1', '%2', 'SYS$DATA', 'oldCase', 'old', 0)")
            .arg(id, cls));
    Sql(QStringLiteral("insert into SYS$BINARIES (ID, TYP, BIN) values ('%1', 0, '%2')").arg(id, definition));
    fSocket.reset();
    ASSERT_EQ(Server->Stop(), 0) << Server->Output().toStdString();
    Server->Start();
    ASSERT_FALSE(HasFatalFailure());
    fSocket = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    const THttpAnswer attached = Attach(cls);
    ASSERT_EQ(attached.Status, 200) << attached.Body.toStdString();
    EXPECT_EQ(Tables(cls), 1);

    const THttpAnswer kept = Edit(id, cls, QStringLiteral("renamed"), definition);
    EXPECT_EQ(kept.Status, 200) << kept.Body.toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SYS$CLASS where NAME = '%1' and LABEL = 'renamed'").arg(cls)),
              1);
    const THttpAnswer added =
        Edit(id, cls, QStringLiteral("again"),
             ClassDefinition(cls, Field(0, QStringLiteral("TITLE"), "VarString", 40) +
                                      Field(1, QStringLiteral("CASE"), "VarString", 40) +
                                      Field(2, QStringLiteral("ORDER"), "Int")));
    EXPECT_EQ(added.Status, 500);
    EXPECT_TRUE(added.Body.contains("Field ORDER: name this is reserved SQL keyword!")) << added.Body.toStdString();
    EXPECT_FALSE(added.Body.contains("Field CASE:")) << added.Body.toStdString();
    EXPECT_EQ(StoredDefinition(id), definition);
}

// A layout over the limit is refused by the add, the edit and the metadata set with its size in
// the text, and nothing of the request is stored: no class from the add, the layout and label as
// they were after the others. A layout of exactly the limit is stored whole.
TEST_F(ReservedNamesE2ETest, ALayoutOverTheLimitIsRefusedWithItsSizeAndNothingIsStored) {
    const qsizetype limit = qsizetype(SClassLayoutLimit);
    const QString over(limit + 1, u'x');
    const QString cls = QStringLiteral("LAYOUT_BIG");
    const QString id = QStringLiteral("E2E00000000000000000000000000L01");
    const QString definition = Definition(cls, QStringLiteral("PLACE"));
    const QString refusal = QStringLiteral("The layout of the class %1 is too large: 17 MB, at most 16 MB").arg(cls);
    const auto add = [&](const QString& ALayout) {
        return fHttp->Post("/dataclass/add", Form({{"ID", id},
                                                   {"fields", Attributes(cls, QStringLiteral("first"))},
                                                   {"definition", definition},
                                                   {"layout", ALayout}}));
    };
    const auto edit = [&](const QString& ALayout) {
        return fHttp->Post("/dataclass/edit", Form({{"ID", id},
                                                    {"VER", QString()},
                                                    {"fields", Attributes(cls, QStringLiteral("second"))},
                                                    {"definition", definition},
                                                    {"layout", ALayout}}));
    };
    const auto set = [&](const QString& ALayout) {
        return fHttp->Post("/dataclass/metadata/set",
                           Form({{"ID", id}, {"definition", definition}, {"layout", ALayout}, {"SCRIPT", QString()}}));
    };
    const auto layoutSize = [&] {
        return Count(QStringLiteral("select octet_length(BIN) from SYS$BINARIES where ID = '%1' and TYP = 1").arg(id));
    };

    const THttpAnswer refusedAdd = add(over);
    EXPECT_EQ(refusedAdd.Status, 500);
    EXPECT_TRUE(refusedAdd.Body.contains(refusal.toUtf8())) << refusedAdd.Body.left(400).toStdString();
    EXPECT_EQ(ClassRows(cls), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SYS$BINARIES where ID = '%1'").arg(id)), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SYS$DATA where ID = '%1'").arg(id)), 0);

    const THttpAnswer added = add(QStringLiteral("layout();"));
    ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
    const struct {
        const char* Name;
        std::function<THttpAnswer(const QString&)> Request;
    } changes[] = {{"edit", edit}, {"metadata set", set}};
    for (const auto& c : changes) {
        SCOPED_TRACE(c.Name);
        const THttpAnswer refused = c.Request(over);
        EXPECT_EQ(refused.Status, 500);
        EXPECT_TRUE(refused.Body.contains(refusal.toUtf8())) << refused.Body.left(400).toStdString();
        EXPECT_EQ(layoutSize(), 9) << "the layout as the add stored it";
        EXPECT_EQ(Count(QStringLiteral("select count(*) from SYS$CLASS where NAME = '%1' and LABEL = 'first'").arg(cls)),
                  1);
        EXPECT_EQ(StoredDefinition(id), definition);
    }

    const THttpAnswer whole = edit(QString(limit, u'x'));
    ASSERT_EQ(whole.Status, 200) << whole.Body.left(400).toStdString();
    EXPECT_EQ(layoutSize(), limit);
}
