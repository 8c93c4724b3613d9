// What a client finds on a system that the program set up and nothing else: every built-in class in
// the class list with the rows it ships, root a developer, apps run under their right, saved
// searches, documents of a class below SYS$DATA with their versions; the same on a second system
// imported from the first one's -exportsys, and on one imported from a whole system's -export; a
// check-out undone; and a system set up before gaining at its next start the built-in rows it lacks.
#include "server/tests/e2e/E2ESupport.h"

#include "Common/Common.FileTransfer.h"
#include "Common/Common.Stream.h"

using namespace e2e;

namespace {

// These 21 names serve two checks in ExpectWorkingSystem: each must appear in the NAME column of
// SYS$CLASS, and their count is the lower bound for the class records read over HTTP. A name added
// here is therefore demanded of a fresh system and of one imported from -exportsys alike.
const char* const SBuiltInClasses[] = {
    "SYS$DATA",    "SYS$CLASS", "SYS$GRANTEE", "SYS$SEARCH",    "SYS$APP",  "SYS$ICON",    "SYS$VIEWER",
    "SYS$LOCAL",   "SYS$OCR",   "SYS$NOTF",    "SYS$SCHEDULER", "SYS$CERT", "SYS$NEWFILE", "SYS$LINKDEST",
    "SYS$VERSION", "SYS$NOTE",  "COUNTRY",     "CURRENCY",      "HOLIDAY",  "DEPART",      "PARTNR"};
// Fixed ids let later calls address a record without reading its id back first. They are the same
// on every system a test builds, so two systems can be checked with the same calls.
const QString SAppID = QStringLiteral("A9900000000000000000000000000001");
const QString SSearchID = QStringLiteral("5EA00000000000000000000000000001");
const QString SMemoClassID = QStringLiteral("DC000000000000000000000000000001");
const QString SMemoID = QStringLiteral("D0000000000000000000000000000001");
const QString SGuestID = QStringLiteral("6E000000000000000000000000000001");
const QString SGuest = QStringLiteral("guest");
const QString SGuestPassword = QStringLiteral("E2e-guest-Pw-5521");

// The console runner of the program folder: the test runner, which answers a run of an app with
// "ran <id> with <arguments>".
void InstallRunner(const QString& AProgramFolder) {
    // The name is appended directly, so AProgramFolder has to end with a slash. QFile::link takes
    // the target first and the link name second; the check before it lets several tests share one
    // program folder without linking again.
    const QString runner = AProgramFolder + QStringLiteral("quorvane.command");
    if (!QFileInfo::exists(runner)) QFile::link(QStringLiteral(QUORVANE_TEST_RUNNER), runner);
}

// Packs name and value pairs into the single text that the "fields" argument of the add calls
// carries. The values are variants, so one call can mix types.
QString Fields(std::initializer_list<std::pair<const char*, TVariant>> AValues) {
    TParameters fields;
    for (const auto& [name, value] : AValues)
        fields.Add(QLatin1String(name), value);
    return fields.ToString();
}

// googletest builds a new fixture object for each test, so members do not carry over between
// tests. A failing ASSERT in a void helper returns from that helper only; a caller that must not
// go on has to wrap the call in ASSERT_NO_FATAL_FAILURE or ask HasFatalFailure afterwards.
class BuiltInClassesE2ETest : public TServerTest {
protected:
    void SetUp() override {
        // The link is made before the base set-up, so the runner is already in the program folder
        // for whatever that set-up starts.
        InstallRunner(ProgramFolder());
        TServerTest::SetUp();
    }

    // The document class MEMO below SYS$DATA on the system storage, and one memo with one file,
    // checked in as its first version.
    void AddMemo(THttpClient& AHttp) {
        // Three calls build on each other: the class is created, a storage is attached to it by
        // its name, and only then is a document added to it. Each is asserted, so a failure is
        // reported at the step that caused it and not as a missing document later.
        TParameters attributes;
        for (const auto& [name, value] :
             {std::pair("NAME", QStringLiteral("MEMO")), std::pair("BASE", QStringLiteral("SYS$DATA")),
              std::pair("LABEL", QStringLiteral("Memos")), std::pair("JSNAME", QStringLiteral("memo")),
              std::pair("DESCRIPTION", QString())})
            attributes.Add(QLatin1String(name), TVariant(value));
        // FLAGS is added on its own because it is a number: the braced list above has to deduce
        // one pair type, const char* with QString, for all its entries. That is also why the empty
        // DESCRIPTION is written as QString().
        attributes.Add(QStringLiteral("FLAGS"), TVariant(512));
        const THttpAnswer madeClass = AHttp.Post(
            "/dataclass/add",
            Form({{"ID", SMemoClassID},
                  {"fields", attributes.ToString()},
                  {"definition", ClassDefinition(QStringLiteral("MEMO"),
                                                 Field(0, QStringLiteral("TITLE"), "VarString", 100))}}));
        ASSERT_EQ(madeClass.Status, 200) << madeClass.Body.toStdString();
        const THttpAnswer attached =
            AHttp.Post("/classstorage/attach", Form({{"CLS", QStringLiteral("MEMO")},
                                                    {"STORAGE", QStringLiteral("SYSTEM")},
                                                    {"CREATESCH", QStringLiteral("true")},
                                                    {"ACTV", QStringLiteral("true")}}));
        ASSERT_EQ(attached.Status, 200) << attached.Body.toStdString();
        // AddFile returns the new entry, and its data member takes the content as Base64 text. The
        // whole list is then sent as one string in the "files" argument, so document and file
        // arrive in a single request.
        const TRef<TFileTransfer> files = MakeRef<TFileTransfer>();
        files
            ->AddFile(QStringLiteral("F0000000000000000000000000000001"), QStringLiteral("memo.txt"),
                      QString(), QString(), 0, 0, QString(), 0, 1, QString(), QString(), {}, QString(),
                      QString())
            ->data = QString::fromLatin1(QByteArray("dear reader").toBase64());
        const THttpAnswer document =
            AHttp.Post("/document/add", Form({{"CLS", QStringLiteral("MEMO")},
                                             {"ID", SMemoID},
                                             {"fields", Fields({{"TITLE", QStringLiteral("first")}})},
                                             {"files", files->ToString()}}));
        ASSERT_EQ(document.Status, 200) << document.Body.toStdString();
    }
    // The memo's versions as "major.minor", sorted.
    static QStringList Versions(TDispatchClient& AClient) {
        // The call's result tells success or failure, while the rows arrive in AClient.Tables.
        // EXPECT is used because googletest allows its fatal assertions only in functions that
        // return void.
        const TRef<TParameters> versions = AClient.Call(QStringLiteral("/document/versions"),
                                                        {{"CLS", QStringLiteral("MEMO")}, {"ID", SMemoID}});
        EXPECT_TRUE(Succeeded(*versions)) << ErrorOf(*versions).toStdString();
        QStringList numbers;
        // Without a table the loop does not run and the caller gets an empty list, which then
        // fails its comparison instead of crashing.
        TData* table = AClient.Tables.empty() ? nullptr : AClient.Tables.front().get();
        for (int32_t r = 0; table && r < table->GetRecordsCount(); ++r)
            numbers << QStringLiteral("%1.%2")
                           .arg(V2Int(table->GetValueByName(r, QStringLiteral("MAJOR"))))
                           .arg(V2Int(table->GetValueByName(r, QStringLiteral("MINOR"))));
        // Sorting makes the comparison independent of the row order the server chose. It sorts
        // text, so "1.10" would come before "1.2"; expected lists with minor numbers of ten or
        // more must follow that order.
        numbers.sort();
        return numbers;
    }
    // The version of that minor number in the version list the client read last.
    static QString VersionOf(TDispatchClient& AClient, int32_t AMinor) {
        // No call is made here: the rows are those already in AClient.Tables. Call this directly
        // after reading the versions, before another call on the same client. Only MINOR is
        // compared and the first match wins, which is enough while all versions share one major
        // number; without a match the result is empty.
        TData* table = AClient.Tables.empty() ? nullptr : AClient.Tables.front().get();
        for (int32_t r = 0; table && r < table->GetRecordsCount(); ++r)
            if (V2Int(table->GetValueByName(r, QStringLiteral("MINOR"))) == AMinor)
                return V2Str(table->GetValueByName(r, QStringLiteral("VER"))).trimmed();
        return {};
    }
    // Everything a client of a fresh system relies on, from outside, over both protocols.
    void ExpectWorkingSystem(TServerProcess& AServer) {
        const auto root = LoggedIn(AServer, QStringLiteral("root"), AServer.RootPassword);
        // Root's login names the developers among its groups: the desktop then runs in developer
        // mode for it.
        {
            // A separate client logs in by hand here, because the test needs the tables that come
            // with the login answer itself. The groups are in the second table, hence the demand
            // for at least two before index 1 is read.
            const auto login = AServer.Client(QStringLiteral("e2e-groups"));
            ASSERT_TRUE(LoginSucceeded(*login->Login(QStringLiteral("root"), AServer.RootPassword, false)));
            ASSERT_GE(login->Tables.size(), 2u);
            QStringList groups;
            // Ids are trimmed before they are compared, so padding around a stored value cannot
            // hide a match.
            for (int32_t r = 0; r < login->Tables[1]->GetRecordsCount(); ++r)
                groups << V2Str(login->Tables[1]->GetValueByName(r, QStringLiteral("ID"))).trimmed();
            EXPECT_TRUE(groups.contains(QStringLiteral("0000000000000000000000000000000D")))
                << groups.join(u',').toStdString();
        }
        THttpClient http(AServer.HttpPort, "root:" + AServer.RootPassword.toUtf8());

        // The reference classes with their rows, and the viewers of the file types.
        const struct {
            const char* table;
            const char* key;
            const char* keyValue;
            const char* field;
            const char* value;
        } rows[] = {{"COUNTRY", "CODE", "DE", "NAME", "Germany"},
                    {"CURRENCY", "CODE", "EUR", "NAME", "Euro"},
                    {"SYS$VIEWER", "TYP", "pdf", "LIB", "quorvane.viewer.pdf"},
                    {"SYS$VIEWER", "TYP", "png", "LIB", "quorvane.viewer.image"}};
        // SCOPED_TRACE adds the key, such as "pdf", to any failure in this round, since all rounds
        // fail at the same source lines.
        for (const auto& row : rows) {
            SCOPED_TRACE(row.keyValue);
            ASSERT_TRUE(Succeeded(
                *root->Call(QStringLiteral("/record/read"), {{"CLS", QString::fromLatin1(row.table)}})));
            // The two columns run in parallel, one entry per row, so a position found in one is
            // valid in the other. For the first entry, the position of "DE" among the CODE values
            // picks "Germany" from the NAME values.
            const QStringList keys = Column(*root, row.key);
            const QStringList values = Column(*root, row.field);
            const qsizetype at = keys.indexOf(QLatin1String(row.keyValue));
            // This has to be fatal: indexOf gives -1 for a missing key, and values[-1] below would
            // read outside the list.
            ASSERT_GE(at, 0) << keys.join(u',').toStdString();
            EXPECT_EQ(values[at], QLatin1String(row.value));
        }
        // These classes ship without rows. The read must still succeed, which tells an existing
        // empty class from one that is missing.
        for (const char* empty : {"HOLIDAY", "DEPART", "PARTNR"}) {
            ASSERT_TRUE(
                Succeeded(*root->Call(QStringLiteral("/record/read"), {{"CLS", QString::fromLatin1(empty)}})))
                << empty;
            EXPECT_EQ(Column(*root, "ID"), QStringList{}) << empty;
        }

        // The class list is a record list of SYS$CLASS.
        const TRef<TParameters> classes =
            root->Call(QStringLiteral("/record/read"), {{"CLS", QStringLiteral("SYS$CLASS")}});
        ASSERT_TRUE(Succeeded(*classes)) << ErrorOf(*classes).toStdString();
        const QStringList names = Column(*root, "NAME");
        for (const char* name : SBuiltInClasses)
            EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
        const THttpAnswer overHttp = http.Post("/record/read", Form({{"CLS", QStringLiteral("SYS$CLASS")}}));
        ASSERT_EQ(overHttp.Status, 200) << overHttp.Body.toStdString();
        // A lower bound rather than an exact count, so further classes in the list do not break
        // the test.
        EXPECT_GE(Records(overHttp).size(), qsizetype(std::size(SBuiltInClasses)));

        // An app of SYS$APP runs for the administrator; a user without the right to run it is refused.
        const TRef<TParameters> app = root->Call(
            QStringLiteral("/document/add"), {{"CLS", QStringLiteral("SYS$APP")},
                                              {"ID", SAppID},
                                              {"fields", Fields({{"NAME", QStringLiteral("e2e.hello")}})}});
        ASSERT_TRUE(Succeeded(*app)) << ErrorOf(*app).toStdString();
        const TRef<TParameters> ran =
            root->Call(QStringLiteral("/app"), {{"ID", QString()},
                                                {"NAME", QStringLiteral("e2e.hello")},
                                                {"args", QStringLiteral("{}")},
                                                {"result", true}});
        ASSERT_TRUE(Succeeded(*ran)) << ErrorOf(*ran).toStdString();
        EXPECT_EQ(V2Str(ran->Value(QStringLiteral("result"))),
                  QStringLiteral("ran ") + SAppID + QStringLiteral(" with {}"));
        ASSERT_NO_FATAL_FAILURE(
            AddUser(*root, SGuestID, SGuest, QStringLiteral("guest@example.org"), SGuestPassword));
        const auto guest = LoggedIn(AServer, SGuest, SGuestPassword);
        // The guest addresses the same app by ID with an empty NAME, the other way round from
        // root's call. A refusal has to carry an error text as well, not just a failed result.
        const TRef<TParameters> refused = guest->Call(
            QStringLiteral("/app"),
            {{"ID", SAppID}, {"NAME", QString()}, {"args", QStringLiteral("{}")}, {"result", true}});
        EXPECT_FALSE(Succeeded(*refused));
        EXPECT_FALSE(ErrorOf(*refused).isEmpty());

        // A saved search: added, listed, its definition set and read back.
        const TRef<TParameters> search = root->Call(
            QStringLiteral("/search/add"), {{"ID", SSearchID},
                                            {"fields", Fields({{"NAME", QStringLiteral("open memos")}})},
                                            {"DEFINITION", QStringLiteral("[first]")}});
        ASSERT_TRUE(Succeeded(*search)) << ErrorOf(*search).toStdString();
        // The list is read for one grantee and only searched for the new name, so other saved
        // searches may be present.
        ASSERT_TRUE(
            Succeeded(*root->Call(QStringLiteral("/search/read"),
                                  {{"GRANTEE", QStringLiteral("00000000000000000000000000000001")}})));
        EXPECT_TRUE(Column(*root, "NAME").contains(QStringLiteral("open memos")));
        // The definition is changed over HTTP and read back through the other client, so the test
        // fails if one protocol does not see what the other stored. "[second]" replaces the
        // "[first]" given when the search was added.
        const THttpAnswer set = http.Post(
            "/search/definition/set", Form({{"ID", SSearchID}, {"DEFINITION", QStringLiteral("[second]")}}));
        EXPECT_EQ(set.Status, 200) << set.Body.toStdString();
        const TRef<TParameters> definition =
            root->Call(QStringLiteral("/search/definition"), {{"ID", SSearchID}});
        ASSERT_TRUE(Succeeded(*definition)) << ErrorOf(*definition).toStdString();
        // The definition comes back compressed inside a variant. It is written to a stream,
        // rewound and unpacked; without the rewind, reading would begin where writing ended.
        TMemoryStream packed;
        TVarUtils::VariantToStream(definition->Value(QStringLiteral("DEFINITION")), packed, true);
        packed.SetPosition(0);
        TMemoryStream plain;
        DecompressStream(packed, plain);
        EXPECT_EQ(QString::fromUtf8(plain.Bytes()), QStringLiteral("[second]"));

        // A document class below SYS$DATA: a document added, checked out and in twice, with its
        // three versions in the record root's version table.
        ASSERT_NO_FATAL_FAILURE(AddMemo(http));
        // Each round adds one minor version: the memo starts as 1.0, the first round makes 1.1 and
        // the second 1.2. Check-out and check-in use different clients on purpose of the check:
        // WVER from the one answer is all that links them.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const TRef<TParameters> out = root->Call(QStringLiteral("/document/checkout"),
                                                     {{"CLS", QStringLiteral("MEMO")}, {"ID", SMemoID}});
            ASSERT_TRUE(Succeeded(*out)) << ErrorOf(*out).toStdString();
            const QString working = V2Str(out->Value(QStringLiteral("WVER")));
            ASSERT_FALSE(working.isEmpty());
            const THttpAnswer in =
                http.Post("/document/checkin",
                          Form({{"CLS", QStringLiteral("MEMO")}, {"ID", SMemoID}, {"WVER", working}}));
            ASSERT_EQ(in.Status, 200) << in.Body.toStdString();
        }
        const TRef<TParameters> versions = root->Call(QStringLiteral("/document/versions"),
                                                      {{"CLS", QStringLiteral("MEMO")}, {"ID", SMemoID}});
        ASSERT_TRUE(Succeeded(*versions)) << ErrorOf(*versions).toStdString();
        QStringList numbers;
        TData* table = root->Tables.empty() ? nullptr : root->Tables.front().get();
        for (int32_t r = 0; table && r < table->GetRecordsCount(); ++r)
            numbers << QStringLiteral("%1.%2")
                           .arg(V2Int(table->GetValueByName(r, QStringLiteral("MAJOR"))))
                           .arg(V2Int(table->GetValueByName(r, QStringLiteral("MINOR"))));
        // The version is looked up now because it is read from root->Tables, and the call for the
        // files below brings tables of its own.
        const QString last = VersionOf(*root, 2);
        numbers.sort();
        EXPECT_EQ(numbers,
                  (QStringList{QStringLiteral("1.0"), QStringLiteral("1.1"), QStringLiteral("1.2")}));
        // The file went along into every version: the last one lists it.
        ASSERT_TRUE(Succeeded(*root->Call(QStringLiteral("/document/files"),
                                          {{"CLS", QStringLiteral("MEMO")}, {"VER", last}})));
        // Neither check-in sent any files, so memo.txt can only be listed here if it was taken
        // over from the version before.
        EXPECT_EQ(Column(*root, "NAME"), QStringList{QStringLiteral("memo.txt")});
        const THttpAnswer httpVersions =
            http.Post("/document/versions", Form({{"CLS", QStringLiteral("MEMO")}, {"ID", SMemoID}}));
        EXPECT_EQ(httpVersions.Status, 200) << httpVersions.Body.toStdString();
        EXPECT_EQ(Records(httpVersions).size(), 3);
    }
};

} // namespace

TEST_F(BuiltInClassesE2ETest, AFreshSystemServesEveryBuiltInClassAndItsExportImportsIntoAWorkingSystem) {
    ExpectWorkingSystem(*Server);
    // A fatal failure inside the helper ends the helper but not this test, so it is asked for here
    // before the longer export starts.
    if (HasFatalFailure()) return;
    Server->Stop();

    // -exportsys writes the set-up folder of its program folder: a copy of its own for this test.
    QTemporaryDir program;
    const QString folder = program.path() + u'/';
    // The trailing "." makes cp copy the content of the folder, hidden files included, into the
    // existing target instead of creating a subfolder. With -a links stay links, the one to the
    // runner among them.
    ASSERT_TRUE(
        RunTool(QStringLiteral("cp"), {QStringLiteral("-a"), ProgramFolder() + u'.', folder}).Succeeded());
    const QString copy = folder + QStringLiteral("quorvane.server");
    const TToolResult exported = RunTool(copy, {QStringLiteral("-exportsys")}, Server->Options());
    ASSERT_TRUE(exported.Succeeded()) << exported.Output.toStdString();
    // The list has one table per line with CRLF endings; skipping empty parts drops the piece
    // after the last line break.
    const QStringList tables = QString::fromUtf8(ReadFile(folder + QStringLiteral("dbinit/table.list")))
                                   .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_TRUE(tables.contains(QStringLiteral("SYS$CLASS")));
    for (const char* shipped :
         {"SYS$ICON", "SYS$VIEWER", "COUNTRY", "CURRENCY", "HOLIDAY", "DEPART", "PARTNR"})
        EXPECT_TRUE(tables.contains(QLatin1String(shipped))) << shipped;

    // A second, empty system imports the folder; its administrator then gets a password.
    TServerProcess second(TSetUp::None);
    const TToolResult imported =
        RunTool(copy, {QStringLiteral("-import"), folder + QStringLiteral("dbinit")}, second.Options());
    // The closing line of the output is checked here, not the exit status; the output is printed
    // if the line is absent.
    ASSERT_TRUE(imported.Output.contains("Initializing Database Done.")) << imported.Output.toStdString();
    // Import, password and start must follow in this order, since ExpectWorkingSystem logs in with
    // second.RootPassword. The password goes in through standard input, ended by a line break, and
    // so stays out of the command line.
    const TToolResult password =
        RunTool(copy, {QStringLiteral("-initdatabase"), QStringLiteral("-passwordstdin")},
                second.Options(second.RootPassword.toUtf8() + '\n'));
    ASSERT_TRUE(password.Succeeded()) << password.Output.toStdString();
    second.Start();
    ASSERT_FALSE(HasFatalFailure());
    // The first system already held the memo, app, search and guest when it was exported, and the
    // same fixed ids are added again here. The test thus also relies on -exportsys leaving them
    // out: a memo brought along would upset the exact list of three versions.
    ExpectWorkingSystem(second);
    second.Stop();
}

// A check-out undone leaves no working version behind; a check-in of it is then refused as one of
// a document not checked out, and the next check-out and check-in add one version.
TEST_F(BuiltInClassesE2ETest, AnUndoneCheckOutLeavesNoVersionAndItsCheckInIsRefused) {
    THttpClient http(Server->HttpPort, "root:" + Server->RootPassword.toUtf8());
    ASSERT_NO_FATAL_FAILURE(AddMemo(http));
    const auto root = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    // Returns the id of the working version. A failed check-out is recorded without ending the
    // test, because a lambda with a return value cannot use ASSERT; callers therefore assert that
    // the id is not empty.
    const auto checkOut = [&] {
        const TRef<TParameters> out =
            root->Call(QStringLiteral("/document/checkout"), {{"CLS", QStringLiteral("MEMO")}, {"ID", SMemoID}});
        EXPECT_TRUE(Succeeded(*out)) << ErrorOf(*out).toStdString();
        return V2Str(out->Value(QStringLiteral("WVER")));
    };
    const QString undone = checkOut();
    ASSERT_FALSE(undone.isEmpty());
    // The working version is listed as 1.1 as soon as the document is checked out, before any
    // check-in. This makes its absence after the undo meaningful.
    EXPECT_EQ(Versions(*root), (QStringList{QStringLiteral("1.0"), QStringLiteral("1.1")}));
    const TRef<TParameters> undo = root->Call(
        QStringLiteral("/document/undocheckout"), {{"CLS", QStringLiteral("MEMO")}, {"ID", SMemoID}, {"WVER", undone}});
    ASSERT_TRUE(Succeeded(*undo)) << ErrorOf(*undo).toStdString();
    EXPECT_EQ(Versions(*root), QStringList{QStringLiteral("1.0")});

    // The id of the undone version is used again on purpose. The text is checked as well as the
    // status, so a refusal for some other reason does not pass.
    const THttpAnswer refused =
        http.Post("/document/checkin", Form({{"CLS", QStringLiteral("MEMO")}, {"ID", SMemoID}, {"WVER", undone}}));
    EXPECT_NE(refused.Status, 200);
    EXPECT_TRUE(refused.Body.contains("Document was already checked-in.")) << refused.Body.toStdString();

    const QString working = checkOut();
    ASSERT_FALSE(working.isEmpty());
    const THttpAnswer in =
        http.Post("/document/checkin", Form({{"CLS", QStringLiteral("MEMO")}, {"ID", SMemoID}, {"WVER", working}}));
    ASSERT_EQ(in.Status, 200) << in.Body.toStdString();
    // The list ends at 1.1 and not 1.2: the number of the undone version is given out again.
    EXPECT_EQ(Versions(*root), (QStringList{QStringLiteral("1.0"), QStringLiteral("1.1")}));
}

// -export of the whole system and -import of its folder into an empty one: the DDL files of the
// drivers go along, and the document comes back with its versions and its file.
TEST_F(BuiltInClassesE2ETest, AWholeSystemsExportImportsIntoAnEmptyOneWithItsDocuments) {
    THttpClient http(Server->HttpPort, "root:" + Server->RootPassword.toUtf8());
    ASSERT_NO_FATAL_FAILURE(AddMemo(http));
    {
        // The client is local to this block, so it goes out of scope before the server is stopped,
        // and the name root is free for the second system's client further down.
        const auto root = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
        const TRef<TParameters> out =
            root->Call(QStringLiteral("/document/checkout"), {{"CLS", QStringLiteral("MEMO")}, {"ID", SMemoID}});
        ASSERT_TRUE(Succeeded(*out)) << ErrorOf(*out).toStdString();
        const THttpAnswer in = http.Post(
            "/document/checkin",
            Form({{"CLS", QStringLiteral("MEMO")}, {"ID", SMemoID}, {"WVER", V2Str(out->Value(QStringLiteral("WVER")))}}));
        ASSERT_EQ(in.Status, 200) << in.Body.toStdString();
    }
    Server->Stop();
    QTemporaryDir folder;
    // The folder named here does not exist yet; -export has to create it inside the temporary one.
    const QString dir = folder.path() + QStringLiteral("/export");
    const TToolResult exported = Server->Run({QStringLiteral("-export"), dir});
    ASSERT_TRUE(exported.Succeeded()) << exported.Output.toStdString();
    for (const char* ddl : {"firebird.sql", "mysql.sql"})
        EXPECT_TRUE(QFileInfo::exists(dir + u'/' + QLatin1String(ddl))) << ddl;

    TServerProcess second(TSetUp::None);
    const TToolResult imported = second.Run({QStringLiteral("-import"), dir});
    EXPECT_TRUE(imported.Output.contains("Initializing Database Done.")) << imported.Output.toStdString();
    // Checked separately because output that holds the closing line could still mention errors
    // elsewhere.
    EXPECT_FALSE(imported.Output.contains("with errors")) << imported.Output.toStdString();
    const TToolResult password = second.Run({QStringLiteral("-initdatabase"), QStringLiteral("-passwordstdin")},
                                            second.RootPassword.toUtf8() + '\n');
    ASSERT_TRUE(password.Succeeded()) << password.Output.toStdString();
    second.Start();
    ASSERT_FALSE(HasFatalFailure());
    const auto root = LoggedIn(second, QStringLiteral("root"), second.RootPassword);
    // The memo is asked for by the id it had on the first system, so the import must keep ids as
    // well as version numbers.
    EXPECT_EQ(Versions(*root), (QStringList{QStringLiteral("1.0"), QStringLiteral("1.1")}));
    // The file went along into the checked-in version.
    const QString last = VersionOf(*root, 1);
    ASSERT_TRUE(
        Succeeded(*root->Call(QStringLiteral("/document/files"), {{"CLS", QStringLiteral("MEMO")}, {"VER", last}})));
    EXPECT_EQ(Column(*root, "NAME"), QStringList{QStringLiteral("memo.txt")});
    second.Stop();
}

TEST_F(BuiltInClassesE2ETest, ASystemSetUpBeforeGainsTheBuiltInRowsAtItsNextStartAndKeepsWhatUsersChanged) {
    // The rows are changed while no server runs, so the Start below is the "next start" that has
    // to notice what is missing.
    Server->Stop();
    // The rows an earlier set-up did not ship, and a user's change.
    Server->ExecuteSql("delete from COUNTRY where CODE = 'DE';\n"
                       "delete from SYS$VIEWER where TYP = 'pdf';\n"
                       "delete from SYS$ICON where NAME = 'dataclasses';\n"
                       "update CURRENCY set NAME = 'Gemeinschaftswaehrung' where CODE = 'EUR';\n");
    Server->Start();
    ASSERT_FALSE(HasFatalFailure());
    const auto root = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    // Reads a whole class and picks one field of the row whose key matches. A missing row gives an
    // empty string instead of an index error, so the comparisons below fail with a readable
    // message.
    const auto value = [&](const char* ATable, const char* AKey, const char* AKeyValue, const char* AField) {
        EXPECT_TRUE(
            Succeeded(*root->Call(QStringLiteral("/record/read"), {{"CLS", QString::fromLatin1(ATable)}})));
        const qsizetype at = Column(*root, AKey).indexOf(QLatin1String(AKeyValue));
        return at < 0 ? QString() : Column(*root, AField)[at];
    };
    EXPECT_EQ(value("COUNTRY", "CODE", "DE", "NAME"), QStringLiteral("Germany"));
    EXPECT_EQ(value("SYS$VIEWER", "TYP", "pdf", "LIB"), QStringLiteral("quorvane.viewer.pdf"));
    // Only the presence of the row is tested: any id will do, while a missing row would give an
    // empty string.
    EXPECT_FALSE(value("SYS$ICON", "NAME", "dataclasses", "ID").isEmpty());
    EXPECT_EQ(value("CURRENCY", "CODE", "EUR", "NAME"), QStringLiteral("Gemeinschaftswaehrung"));
    // The log names each row it added.
    const QByteArray logs = AllLogs(*Server);
    // The complete id is compared, so the row must come back under this fixed id and not under a
    // newly made one.
    EXPECT_TRUE(logs.contains("Built-in row added to COUNTRY: 00000000000000000001000000000276"));
    EXPECT_TRUE(logs.contains("Built-in row added to SYS$VIEWER: "));
    EXPECT_TRUE(logs.contains("Built-in row added to SYS$ICON: "));
    // Together with the kept name above, this shows that the changed row was not deleted and added
    // anew.
    EXPECT_FALSE(logs.contains("Built-in row added to CURRENCY"));
}
