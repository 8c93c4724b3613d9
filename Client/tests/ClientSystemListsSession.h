// A recording session whose class list holds the system classes of viewers, new-file templates,
// link destinations and icons (their definitions from the program folder) and a plain class
// ORDERS, and which keeps the remarks it is sent, answering their reads from what it kept.
#pragma once

#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientTestText.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Environment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ClientModelTests {

class TRemarkRecordingSession : public TRecordingSession {
public:
    struct TKept {
        QString RecordID;
        TDateTime Date;
        QString User;
        QString Text;
    };
    std::vector<TKept> Kept;
    QString User = QStringLiteral("ann");

    static QString Date(TDateTime ADate) { return QString::number(ADate, 'f', 9); }
    void RemarkAdd(ITransaction*, IDataClass* ADataClass, const QString& ARecordID, TDateTime ADate,
                   const QString& AText) override {
        Calls << QStringLiteral("RemarkAdd %1 %2 dat=%3 text=%4")
                     .arg(ADataClass->GetName(), ARecordID, Date(ADate), AText);
        Kept.push_back({ARecordID, ADate, User, AText});
    }
    void RemarkDelete(ITransaction*, IDataClass* ADataClass, const QString& ARecordID,
                      TDateTime ADate) override {
        Calls
            << QStringLiteral("RemarkDelete %1 %2 dat=%3").arg(ADataClass->GetName(), ARecordID, Date(ADate));
    }
    // The users the session's user set is read from.
    QList<TVariantArray> Users;
    TRef<IData> GranteesRead(int16_t) override { return GranteesRead(); }
    TRef<IData> GranteesRead() override {
        Calls << QStringLiteral("GranteesRead");
        return TRef<IData>(ClientDataTests::Table({"ID", "TYP", "NAME", "LABEL", "ENABLED"}, Users).get());
    }
    // The kept remarks of the record, NOTE as the server's text column.
    TRef<IData> RemarksRead(ITransaction*, IDataClass* ADataClass, IStorage*,
                            const QString& ARecordID) override {
        Calls << QStringLiteral("RemarksRead %1 %2").arg(ADataClass->GetName(), ARecordID);
        QList<TVariantArray> rows;
        for (const TKept& kept : Kept)
            if (kept.RecordID == ARecordID)
                rows << TVariantArray{kept.RecordID, TVariant::FromDate(kept.Date), kept.User, kept.Text};
        return TRef<IData>(ClientDataTests::Table({"ID", "DAT", "CUSR", "NOTE"}, rows).get());
    }
};

struct SystemListsFixture : ::testing::Test {
    QTemporaryDir home;
    TRef<TRemarkRecordingSession> server{new TRemarkRecordingSession()};
    std::unique_ptr<TSession> session;

    static QString ProgramFile(const QString& AName) {
        QFile file(Environment().fAppDir + AName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AName.toStdString();
        return QString::fromUtf8(file.readAll());
    }

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        session = std::make_unique<TSession>(server.get());
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
        session->fClassRootDir = home.path() + QStringLiteral("/Classes/");
        session->fCacheRootDir = home.path() + QStringLiteral("/Cache/");
        session->SetSystemEncryptionKey(QByteArray(32, '\x21'));
        const TDateTime mdat = EncodeDateTime(2026, 3, 4, 5, 6, 7, 0);
        const QString orders = QStringLiteral(
            "<object version=\"4.0\" className=\"TClassDefinition\"><name>ORDERS</name><fields>"
            "<field0><name>NAME</name><type>VarString</type><size>64</size></field0>"
            "</fields></object>");
        const std::pair<const char*, QString> classes[] = {
            {"SYS$VIEWER", ProgramFile(QStringLiteral("$viewer.def"))},
            {"SYS$NEWFILE", ProgramFile(QStringLiteral("$newfile.def"))},
            {"SYS$LINKDEST", ProgramFile(QStringLiteral("$linkdest.def"))},
            {"SYS$ICON", ProgramFile(QStringLiteral("$icon.def"))},
            {"ORDERS", orders}};
        QList<TVariantArray> rows;
        TRef<IClassMetadatas> metas(new TClassMetadatas());
        int32_t n = 0;
        for (const auto& [name, definition] : classes) {
            const QString id = QStringLiteral("%1").arg(++n, 32, 10, QLatin1Char('c'));
            rows << TVariantArray{id,  QString::fromLatin1(name), QString(), QString::fromLatin1(name), 0,
                                  mdat};
            TClassMetadata* meta = metas->Add();
            meta->_id = id;
            meta->_definition = definition;
        }
        server->RecordsAnswers.push_back(TDataArray{TRef<IData>(
            ClientDataTests::Table({"ID", "NAME", "JSNAME", "LABEL", "FLAGS", "MDAT"}, rows).get())});
        server->MetadataAnswers.push_back(metas);
        ASSERT_NE(session->GetDataClasses()->ClassByName(QStringLiteral("ORDERS")), nullptr);
        server->Calls.clear();
    }
    void TearDown() override { session.reset(); }

    TDataClass* Class(const char* AName) const {
        return session->GetDataClasses()->ClassByName(QLatin1String(AName));
    }
    // The next record read answers with this table.
    void Answer(const QStringList& AFields, const QList<TVariantArray>& ARows) {
        server->RecordsAnswers.push_back({TRef<IData>(ClientDataTests::Table(AFields, ARows).get())});
    }
    QStringList Calls(const char* AOperation) const {
        return server->Calls.filter(QLatin1String(AOperation));
    }
};

} // namespace ClientModelTests
