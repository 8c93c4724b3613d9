// The script record classes on the main road, through the real server program: records a script
// makes inside a transaction scope are seen by another session only after the commit; root's script
// checks out a letter, adds a file by its absolute path, checks it in as 1.1 (a major version
// given as letters counts as none: the current one stays) and adds two notes, which it
// iterates and the clerk reads with the file's bytes; a record's export imports back into a new record.
#include "Client/tests/ClientE2ESupport.h"
#include "Client/tests/ScriptContextE2ESupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

using namespace e2e;

class ScriptRecordsE2E : public ClientTests::TClientE2ETest {
protected:
    QTemporaryDir folder;
    TRef<TClientSession> root;
    std::unique_ptr<TSession> model;
    QStringList reports;

    // Root's model session, its folders below the test's own, bootstrapped as a login bootstraps
    // it, with the generated modules of the classes of these script names imported.
    void Start(const QStringList& AClasses) {
        root = Root();
        model = std::make_unique<TSession>(root.get());
        model->SetLoggedUser(LastLoginAnswer);
        const QString home = QDir(folder.path()).canonicalPath() + u'/';
        model->fClassRootDir = home + QStringLiteral("Classes/");
        model->fCacheRootDir = home;
        model->fSystemRootDir = home;
        model->fAppsRootDir = home + QStringLiteral("Apps/");
        QDir().mkpath(model->fAppsRootDir);
        model->OnError = [this](int32_t AKind, const QString& AText) { reports << QString::number(AKind) + u' ' + AText; };
        TSessionScripts& scripts = ScriptContextE2E::StartContext(*model);
        ASSERT_TRUE(scripts.JSContextCreated()) << reports.join(u'|').toStdString();
        scripts.JSEval<TVoid>(model->fAppsRootDir + QStringLiteral("import.js"),
                              QStringLiteral("(async () => { for (const n of ['%1']) { const m = await import('class:' + n); "
                                             "globalThis[n] = m[n]; globalThis[n + 's'] = m[n + 's']; } })()")
                                  .arg(AClasses.join(QStringLiteral("', '"))));
    }
    void TearDown() override {
        // A logout's release: the session's user and group sets, which scripts hold while logged
        // in, go with the rest.
        if (model) {
            model->fScopeTransaction = nullptr;
            model->Logout();
        }
        model.reset();
        TClientE2ETest::TearDown();
    }
    QString Eval(const QString& ACode) {
        return TSessionScripts::Of(*model).JSEval<QString>(model->fAppsRootDir + QStringLiteral("road.js"), ACode);
    }
    // The failure text of a script, empty when it ran.
    QString Failure(const QString& ACode) {
        return Eval(QStringLiteral("(() => { try { %1; return ''; } catch (e) { return e.message ?? String(e); } })()")
                        .arg(ACode));
    }
    TDataClass* Class(const char* AName) {
        TDataClass* cls = model->GetDataClasses()->ClassByName(QLatin1String(AName));
        EXPECT_NE(cls, nullptr) << AName;
        return cls;
    }
    // The NAME values of CONTACT that a session of its own reads.
    QStringList ContactNames() {
        const TRef<TClientSession> other = Root();
        const TDataArray tables =
            other->RecordsRead(nullptr, Class("CONTACT"), nullptr, false, nullptr, nullptr, 0, false);
        QStringList names;
        for (int32_t r = 0; !tables.empty() && r < tables[0]->GetRecordsCount(); ++r)
            names << V2Str(tables[0]->GetValueByName(r, QStringLiteral("NAME")));
        names.sort();
        return names;
    }
};

TEST_F(ScriptRecordsE2E, ScopedRecordsReachAnotherSessionOnlyWithTheCommit) {
    Start({QStringLiteral("contact")});
    const TRef<ITransaction> scope = root->AcquireTransaction();
    model->fScopeTransaction = scope;
    const QString adds = QStringLiteral("for (const n of ['%1 one', '%1 two']) { const c = new contact(); "
                                        "c.getField('NAME').value = n; c.save(); } ''");
    scope->Start();
    EXPECT_EQ(Failure(adds.arg(QStringLiteral("Dropped"))), QString());
    scope->Rollback();
    EXPECT_FALSE(ContactNames().join(u',').contains(QStringLiteral("Dropped")));
    scope->Start();
    EXPECT_EQ(Failure(adds.arg(QStringLiteral("Kept"))), QString());
    scope->Commit();
    const QStringList names = ContactNames();
    EXPECT_TRUE(names.contains(QStringLiteral("Kept one")) && names.contains(QStringLiteral("Kept two")))
        << names.join(u',').toStdString();
}

TEST_F(ScriptRecordsE2E, RootChecksInALetterWithAFileAndANoteThatTheClerkReads) {
    Start({QStringLiteral("letter")});
    TDataClass* letter = Class("LETTER");
    const QString source = folder.filePath(QStringLiteral("road.txt"));
    const QByteArray bytes = QByteArray("a file of the road\n").repeated(100);
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString id = Eval(
        QStringLiteral("globalThis.d = new letter(); d.getField('TITLE').value = 'Scripted letter'; d.save();"
                       "d.checkOut(); const f = d.files.add('%1'); d.checkIn('first', 'x', 1); d.save();"
                       "d.notes.add('read me'); d.getField('ID').value")
            .arg(source));
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(Eval(QStringLiteral("[d.versionMajor, d.versionMinor, d.isCheckedOut, d.files.length].join(',')")),
              QStringLiteral("1,1,false,1"));
    // The notes iterate as the typings say.
    EXPECT_EQ(Eval(QStringLiteral("d.notes.add('and me'); const t = []; for (const n of d.notes) t.push(n.text); "
                                  "[...t.sort(), [...d.notes].length].join(',')")),
              QStringLiteral("and me,read me,2"));

    root->RightsOnObjectGrant(letter, SClassObjectID, SClerkID, (SClerk + QStringLiteral(":Full")).toUtf8());
    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    const TRef<IData> row = clerk->RecordRead(nullptr, letter, false, id);
    ASSERT_EQ(row->GetRecordsCount(), 1);
    EXPECT_EQ(row->GetValueByName(0, QStringLiteral("MAJOR")).AsInteger(), 1);
    EXPECT_EQ(row->GetValueByName(0, QStringLiteral("MINOR")).AsInteger(), 1);
    const QString version = V2Str(row->GetValueByName(0, QStringLiteral("VER"))).trimmed();
    const TRef<IData> files = clerk->FilesRead(nullptr, letter, nullptr, version);
    ASSERT_EQ(files->GetRecordsCount(), 1);
    EXPECT_EQ(V2Str(files->GetValueByName(0, QStringLiteral("NAME"))).trimmed(), QStringLiteral("road.txt"));
    QString target = folder.filePath(QStringLiteral("clerk/road.txt"));
    QString extension;
    TDocumentFileFlags flags;
    clerk->FileRetrieve(nullptr, letter, nullptr, V2Str(files->GetValueByName(0, QStringLiteral("ARCHID"))).trimmed(),
                        target, false, extension, false, flags);
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    const TRef<IData> notes = clerk->RemarksRead(nullptr, letter, nullptr, id);
    ASSERT_EQ(notes->GetRecordsCount(), 2);
    QStringList texts;
    for (int32_t i = 0; i < notes->GetRecordsCount(); ++i) {
        const TVariant note = notes->GetValueByName(i, QStringLiteral("NOTE"));
        texts << (note.IsArray() ? QString::fromUtf8(TVarUtils::VariantArrayToBytes(note)) : V2Str(note));
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("and me"), QStringLiteral("read me")}));
}

// A folder made inside the letter's own files folder is added where it lies, with everything below
// it, and reaches the server so; what leads out of that folder (a ".." part, a symbolic link to a
// folder or file outside, a folder holding such a link) is refused and adds nothing. The letter
// read anew by a query has its files at the first ask.
TEST_F(ScriptRecordsE2E, AFolderInsideTheLettersOwnFolderIsAddedWithItsFilesAndWhatLeadsOutIsRefused) {
    Start({QStringLiteral("letter")});
    TDataClass* letter = Class("LETTER");
    const auto write = [](const QString& APath, const QByteArray& ABytes) {
        QDir().mkpath(QFileInfo(APath).path());
        QFile f(APath);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << APath.toStdString();
        f.write(ABytes);
    };
    const QString seed = folder.filePath(QStringLiteral("seed.txt"));
    write(seed, "seed\n");
    // The letter's own folder: where the first file's copy lies.
    const QString own = Eval(QStringLiteral("globalThis.d = new letter(); d.getField('TITLE').value = 'Folders'; d.save();"
                                            "d.checkOut(); const f = d.files.add('%1'); f.path.slice(0, f.path.lastIndexOf('/'))")
                                 .arg(seed));
    ASSERT_TRUE(QFileInfo(own).isDir()) << own.toStdString();
    write(own + QStringLiteral("/notes/a.txt"), "a\n");
    write(own + QStringLiteral("/notes/inner/b.txt"), "b\n");
    const QString outside = folder.filePath(QStringLiteral("outside"));
    write(outside + QStringLiteral("/x.txt"), "x\n");
    ASSERT_TRUE(QFile::link(outside, own + QStringLiteral("/away")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/x.txt"), own + QStringLiteral("/x.txt")));
    write(own + QStringLiteral("/mixed/ok.txt"), "ok\n");
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/x.txt"), own + QStringLiteral("/mixed/out.txt")));

    EXPECT_EQ(Eval(QStringLiteral("const n = d.files.add('%1/notes'); [n.name, n.icon, d.files.length].join(',')").arg(own)),
              QStringLiteral("notes,folder,2"));
    for (const char* refused : {"/away", "/away/x.txt", "/x.txt", "/mixed", "/notes/../../outside/x.txt"}) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(Failure(QStringLiteral("d.files.add('%1')").arg(own + QLatin1String(refused)))
                        .contains(QStringLiteral("lies outside the folder")));
    }
    EXPECT_EQ(Eval(QStringLiteral("String(d.files.length)")), QStringLiteral("2")) << "a refused add adds nothing";
    // Added again, the folder keeps its one entry; a file below it is taken where it lies.
    EXPECT_EQ(Eval(QStringLiteral("d.files.add('%1/notes'); d.files.add('%1/notes/inner/b.txt').name + ',' + "
                                  "d.files.length").arg(own)),
              QStringLiteral("notes/inner/b.txt,2"));
    ASSERT_EQ(Failure(QStringLiteral("d.checkIn('first', 'x', 1); d.save()")), QString());

    const QString id = Eval(QStringLiteral("d.getField('ID').value"));
    const TRef<IData> row = root->RecordRead(nullptr, letter, false, id);
    ASSERT_EQ(row->GetRecordsCount(), 1);
    const TRef<IData> files =
        root->FilesRead(nullptr, letter, nullptr, V2Str(row->GetValueByName(0, QStringLiteral("VER"))).trimmed());
    QStringList names;
    for (int32_t r = 0; r < files->GetRecordsCount(); ++r)
        names << V2Str(files->GetValueByName(r, QStringLiteral("NAME"))).trimmed();
    names.sort();
    EXPECT_EQ(names.join(u','), QStringLiteral("notes,notes/a.txt,notes/inner,notes/inner/b.txt,seed.txt"));
    // Read anew by a query, the letter's files are there at the first ask, without a refresh.
    EXPECT_EQ(Eval(QStringLiteral("const L = letter.dataClass; const lid = new __Field(L, %1, 'LETTER', 'ID', 'id');"
                                  "const s = L.where(lid, WhereOperator.Equal, '%2').select();"
                                  "[s.length, s[0].files.length, s[0].files[1].name].join(',')")
                       .arg(letter->GetNormalizedFields()->IndexOfName(QStringLiteral("ID")))
                       .arg(id)),
              QStringLiteral("1,2,seed.txt"));
}

TEST_F(ScriptRecordsE2E, AnExportedRecordImportsBackEqual) {
    Start({QStringLiteral("contact")});
    const QString target = folder.filePath(QStringLiteral("export/one"));
    EXPECT_EQ(Eval(QStringLiteral("const c = new contact(); c.getField('NAME').value = 'Exported';"
                                          "c.getField('AMOUNT').value = 42; c.save(); c.export('%1');"
                                          "const d = new contact(); d.import('%1');"
                                          "[d.getField('NAME').value, d.getField('AMOUNT').value, "
                                          "d.getField('ID').value === c.getField('ID').value].join(',')")
                               .arg(target)),
              QStringLiteral("Exported,42,true"));
    EXPECT_FALSE(Failure(QStringLiteral("new contact().import('%1')").arg(folder.filePath(QStringLiteral("none"))))
                     .startsWith(QStringLiteral("Uncaught")));
}

// The JSON text of the server's grantees and of a record owned by one is their own data, written
// at once: a grantee's groups and members (other grantees, loaded anew at each step, whose groups
// and members lead on without end) are left out; a list of groups writes its groups.
TEST_F(ScriptRecordsE2E, GranteesOfTheServerAndRecordsOwnedByThemWriteTheirOwnDataAsJSONAtOnce) {
    Start({QStringLiteral("contact")});
    const struct {
        const char* Value;
        const char* Holds;
    } rows[] = {
        {"Environment.user", R"("isRoot":true,"isAdministrator":true,"isDeveloper":true})"},
        {"{ result: Environment.user }", R"({"result":{"notes")"},
        {"Environment.user.memberOf", R"({"0":{"notes")"},
        {"(() => { const r = new contact(); r.owner = Environment.user; return r; })()", R"("owner":{"notes")"},
    };
    for (const auto& row : rows) {
        const QString written = Eval(QStringLiteral("(() => { const t = Date.now(); const s = JSON.stringify(%1);"
                                                    " return (Date.now() - t < 2000 ? '' : 'slow ') + s; })()")
                                         .arg(QLatin1String(row.Value)));
        EXPECT_TRUE(written.contains(QLatin1String(row.Holds))) << row.Value << ": " << written.left(400).toStdString();
        EXPECT_FALSE(written.startsWith(QStringLiteral("slow"))) << row.Value;
        EXPECT_FALSE(written.contains(QStringLiteral("\"memberOf\"")) || written.contains(QStringLiteral("\"members\"")))
            << row.Value;
    }
    // The relations stay for the script itself.
    EXPECT_EQ(Eval(QStringLiteral("String('memberOf' in Environment.user && Environment.user.memberOf[0].members.length > 0)")),
              QStringLiteral("true"));
}

} // namespace
