// What the wrapper tests share: a model session over a recording server that also serves app files,
// AI answers and logins, an engine with the product object and the script sessions registered, and
// one context whose error reports are kept.
#pragma once

#include "Client/tests/ClientAppsTestSession.h"
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientTestText.h"
#include "Client/v8/v8.Objects.h"
#include "Client/wrappers/v8.wrappers.part1.Loader.h"
#include "Client/wrappers/v8.wrappers.part1.Sessions.h"
#include "Client/script/Script.Session.h"

#include "Client/model/Client.Session.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Variant.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>

namespace WrappersTests {

// A recording server with stored app files (by version), AI answers and logins of "clerk" with the
// password "secret".
class TWrappersServer : public ClientModelTests::TRecordingSession {
public:
    // One file of a version. With Stored left at NoDate, its row in FilesRead has a null LWT.
    struct TStoredFile {
        QString Name, Text;
        TDateTime Stored = NoDate;
    };
    // Keyed by version id. A version without files reads as an empty table, not as an error.
    std::map<QString, std::vector<TStoredFile>> Files;
    QStringList Asked;
    // Handed out from the front, each one once. While it is empty, a poll finds no answer yet, so
    // a test can push one later.
    std::deque<QString> Answers;
    // Counts polls that found nothing as well.
    int AnswerPolls = 0;

    // Builds each ARCHID as version, slash and file name. FileRetrieve takes the same form apart
    // again, so the two must change together.
    TRef<IData> FilesRead(ITransaction*, IDataClass*, IStorage*, const QString& AVersionID) override {
        Calls << QStringLiteral("FilesRead");
        QList<TVariantArray> rows;
        for (const TStoredFile& file : Files[AVersionID])
            rows << TVariantArray{file.Name, AVersionID + u'/' + file.Name,
                                  file.Stored == NoDate ? TVariant::Null() : TVariant::FromDate(file.Stored)};
        return TRef<IData>(ClientDataTests::Table({"NAME", "ARCHID", "LWT"}, rows).get());
    }
    void FileRetrieve(ITransaction*, IDataClass*, IStorage*, const QString& AArchiveID, QString& AFilePath, bool,
                      QString&, bool, TDocumentFileFlags&) override {
        Calls << QStringLiteral("FileRetrieve ") + AArchiveID;
        // The part before the first slash is the version: v1/lib/a.js gives v1. The whole id is
        // compared below, so a file name may contain slashes but a version id may not.
        const QString version = AArchiveID.section(u'/', 0, 0);
        for (const TStoredFile& file : Files[version])
            if (version + u'/' + file.Name == AArchiveID) {
                QFile out(AFilePath);
                // QFile creates no folders, so the target folder must exist before the call.
                if (!out.open(QIODevice::WriteOnly)) throw Exception(QStringLiteral("cannot write ") + AFilePath);
                out.write(file.Text.toUtf8());
                return;
            }
        // An unknown id fails loudly, and no file is created for it.
        throw Exception(QStringLiteral("no archive entry ") + AArchiveID);
    }
    // Every question gets the same id, so answers are matched to questions by their order alone.
    QString AIAsk(const QString& AInput) override {
        Asked << AInput;
        return QStringLiteral("ai-1");
    }
    bool AIAnswer(const QString&, bool, QString& AOutput) override {
        ++AnswerPolls;
        if (Answers.empty()) return false;
        AOutput = Answers.front();
        Answers.pop_front();
        return true;
    }
    // The call is recorded before the check, so a refused login shows up in Calls too. The
    // password arrives encrypted and is decrypted for the comparison.
    TDataArray GranteeLogin(const QString&, const QString& AUser, const QString& APassword, const QString&,
                            const QString&, const QString& AType) override {
        Calls << QStringLiteral("GranteeLogin %1 %2").arg(AUser, AType);
        if (AUser != QLatin1String("clerk") || DecryptPassword(APassword) != QLatin1String("secret"))
            throw Exception(QStringLiteral("Invalid user name or password"));
        // The single row describes the user. Its ID is what the session later reports as
        // LoggedUserID.
        return {TRef<IData>(ClientDataTests::Table({"ID", "TYP", "NAME", "LABEL", "ENABLED"},
                                                   {TVariantArray{QStringLiteral("C0000000000000000000000000000001"),
                                                                  1, AUser, QStringLiteral("Clerk"),
                                                                  QStringLiteral("T")}})
                                  .get())};
    }
    void GranteeLogOut() override { Calls << QStringLiteral("GranteeLogOut"); }
};

// One error report of the context: kind, message and whether a handler came with it.
struct TReport {
    int32_t Kind = 0;
    QString Text;
    bool Handler = false;
    int32_t Frames = 0;
};

// Builds session, engine and context in that order, as each needs the one before, and takes them
// down in reverse. Tests run scripts through Eval and check Server, Session and Reports
// afterwards.
struct WrappersFixture : ::testing::Test {
    QTemporaryDir Home;
    TRef<TWrappersServer> Server{new TWrappersServer()};
    std::unique_ptr<TSession> Session;
    std::unique_ptr<Tv8Engine> Engine;
    // Not owned here: TearDown releases it through the engine's list of contexts.
    Tv8Context* Context = nullptr;
    std::vector<TReport> Reports;
    // Read during SetUp, so a derived fixture must set it before it calls this SetUp.
    bool DeveloperMode = false;

    void SetUp() override {
        ASSERT_TRUE(Home.isValid());
        Session = ClientAppsTests::AppsSession(Server.get(), QDir(Home.path()).canonicalPath());
        Session->fIsDeveloperMode = DeveloperMode;
        Engine = std::make_unique<Tv8Engine>(nullptr, nullptr, Session.get());
        TScriptExport exporter(*Engine, DeveloperMode);
        // The session classes are added before ExportClasses, and the context is created after
        // both.
        ExportSessionClasses(exporter);
        Engine->ExportClasses();
        QDir().mkpath(Session->fAppsRootDir);
        // Copies what the tests compare into plain values, so that no report refers to AError once
        // the callback has returned.
        Context = Engine->NewContext(DeveloperMode, [this](TErrorData* AError) {
            TReport report;
            report.Kind = AError->_kind;
            const char16_t* text = AError->_error;
            report.Text = text ? QString::fromUtf16(text) : QString();
            const TVarData handler = AError->_action_handler;
            // A handler counts as present when its value converts to a variant that is not empty.
            report.Handler = !VarDataToVariant(handler).IsEmpty();
            report.Frames = AError->_call_stack_size;
            Reports.push_back(report);
        });
        Session->_js_context = Context;
        // Gives scripts an __App class with an empty __descs list. Set on globalThis, it stays
        // visible to every later Eval in this context.
        Eval<TVoid>("globalThis.__App = class __App { static __descs = []; };");
    }
    void TearDown() override {
        // The session drops its pointer first, so it never refers to a released context. The
        // session itself goes last, because the engine was given a raw pointer to it.
        Session->_js_context = nullptr;
        for (const auto& context : Engine->Contexts()) context->ReleaseContext();
        Engine->Destroy();
        Engine.reset();
        Session.reset();
    }

    template <class T = QString> T Eval(const QString& ACode) {
        return Context->Eval<T>(Session->fAppsRootDir + QStringLiteral("test.js"), ACode);
    }
    // Runs ACode as a statement and returns the message of what it throws, or the text "no error"
    // when it throws nothing, so a missing exception shows up as a plain mismatch.
    QString Message(const QString& ACode) {
        return Eval(QStringLiteral("(() => { try { %1; return 'no error'; } catch (e) { return e.message; } })()")
                        .arg(ACode));
    }
    // Settles what the main thread has queued until the condition holds (at most 10 s).
    bool PumpUntil(const std::function<bool()>& ADone) {
        // Up to 1000 rounds of 10 ms make the 10 s. The condition is tested before each round, so
        // nothing is pumped if it already holds.
        for (int i = 0; i < 1000 && !ADone(); ++i) {
            TMainThread::CheckSynchronize(10);
            Context->ProcessMessages(false);
        }
        // Asked once more after the loop, so ADone must give the same answer when called again.
        return ADone();
    }
    // An app record of SYS$APP as the next read answers it; its version id is its id unless given.
    void AnswerApp(const QString& AID, const QString& AName, const QString& AKind = QStringLiteral("A"),
                   const QString& AVersion = QString()) {
        Server->RecordsAnswers.push_back(TDataArray{TRef<IData>(
            ClientDataTests::Table({"ID", "NAME", "LABEL", "DESCRIPTION", "TYP", "VER"},
                                   {TVariantArray{AID, AName, AName + QStringLiteral(" label"),
                                                  AName + QStringLiteral(" text"), AKind,
                                                  AVersion.isEmpty() ? AID : AVersion}})
                .get())});
    }
    QString ReadFile(const QString& APath) {
        QFile file(APath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
    }
};

} // namespace WrappersTests
