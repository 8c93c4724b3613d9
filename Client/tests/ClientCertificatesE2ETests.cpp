// Certificates kept by owner on the road to the real server program: root and the clerk each save a
// certificate through the record model; the clerk's session lists only its own, and reads none of
// root's with the owner condition dropped or by ID; root reads the clerk's without its private key
// and password.
#include "Client/tests/ClientE2ESupport.h"

#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include <QTemporaryDir>

using namespace ClientTests;

namespace {

class ClientCertificatesE2ETest : public TClientE2ETest {
protected:
    // A model over the server session, logged in as the last login's user, caching under AHome.
    std::unique_ptr<TSession> Model(TClientSession* AServer, const QString& AHome) {
        auto model = std::make_unique<TSession>(AServer);
        model->SetLoggedUser(LastLoginAnswer);
        model->fClassRootDir = AHome + QStringLiteral("/Classes/");
        model->fCacheRootDir = AHome + QStringLiteral("/Cache/");
        return model;
    }
    // A saved certificate of that name with its key and password.
    QString Save(TSession* AModel, const QString& AName) {
        TCertificates* list = AModel->GetCertificates();
        EXPECT_NE(list, nullptr);
        if (!list) return {};
        auto* cert = static_cast<TCertificate*>(list->Add());
        cert->SetName(AName);
        cert->SetCert(TVariant(QStringLiteral("CERT-") + AName));
        cert->SetCertKey(TVariant(QStringLiteral("KEY-") + AName));
        cert->SetPassword(QStringLiteral("pw-") + AName);
        cert->Save();
        return cert->GetIDText();
    }
};

QStringList RowIDs(IData* AData) {
    QStringList ids;
    for (int32_t r = 0; AData && r < AData->GetRecordsCount(); ++r)
        ids << V2Str(AData->GetValueByName(r, QStringLiteral("ID"))).trimmed();
    ids.sort();
    return ids;
}

TEST_F(ClientCertificatesE2ETest, TheClerkReadsNoneOfRootsCertificatesAndRootNoneOfTheClerksSecrets) {
    QTemporaryDir folder;
    const TRef<TClientSession> root = Root();
    const std::unique_ptr<TSession> rootModel = Model(root.get(), folder.filePath(QStringLiteral("root")));
    TDataClass* certClass = rootModel->GetDataClasses()->ClassByName(QStringLiteral("SYS$CERT"));
    ASSERT_NE(certClass, nullptr);
    const QString rootCert = Save(rootModel.get(), QStringLiteral("company.sign"));
    ASSERT_FALSE(rootCert.isEmpty());
    // The clerk may read the class list, its root class and certificates.
    for (IDataClass* granted : {static_cast<IDataClass*>(certClass), rootModel->GetDataClasses()->GetDataClass(),
                                static_cast<IDataClass*>(rootModel->GetDataClasses()->ClassByName(QStringLiteral("SYS$DATA")))})
        root->RightsOnObjectGrant(granted, SClassObjectID, SClerkID, (SClerk + QStringLiteral(":Full")).toUtf8());

    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    const std::unique_ptr<TSession> clerkModel = Model(clerk.get(), folder.filePath(QStringLiteral("clerk")));
    const QString clerkCert = Save(clerkModel.get(), QStringLiteral("clerk.sign"));
    ASSERT_FALSE(clerkCert.isEmpty());

    // The clerk's list: its own certificate only, the password read back as it was given.
    TRef<TCertificates> listed(new TCertificates(clerkModel.get()));
    listed->Open();
    ASSERT_EQ(listed->Count(), 1);
    EXPECT_EQ(listed->Get(0)->GetName(), u"clerk.sign");
    EXPECT_EQ(listed->Get(0)->GetPassword(), u"pw-clerk.sign");
    EXPECT_EQ(listed->Get(0)->GetOwnerID(), SClerkID);

    // The condition dropped, or by ID: nothing of root's.
    IDataClass* serverClass = clerkModel->GetDataClasses()->ClassByName(QStringLiteral("SYS$CERT"));
    const TDataArray all = clerk->RecordsRead(nullptr, serverClass, nullptr, false, nullptr, nullptr, 0, true);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(RowIDs(all[0].get()), QStringList{clerkCert});
    EXPECT_EQ(clerk->RecordRead(nullptr, serverClass, false, rootCert)->GetRecordsCount(), 0);

    // Root reads both; the clerk's without its key and password, its own with them.
    const TDataArray rootAll = root->RecordsRead(nullptr, certClass, nullptr, false, nullptr, nullptr, 0, true);
    ASSERT_EQ(rootAll.size(), 1u);
    IData* rows = rootAll[0].get();
    QStringList both{clerkCert, rootCert};
    both.sort();
    EXPECT_EQ(RowIDs(rows), both);
    ASSERT_EQ(rows->GetRecordsCount(), 2);
    for (int32_t r = 0; r < rows->GetRecordsCount(); ++r) {
        const bool own = V2Str(rows->GetValueByName(r, QStringLiteral("ID"))).trimmed() == rootCert;
        SCOPED_TRACE(own ? "root's" : "the clerk's");
        EXPECT_EQ(V2Str(rows->GetValueByName(r, QStringLiteral("PKEY"))).isEmpty(), !own);
        EXPECT_EQ(V2Str(rows->GetValueByName(r, QStringLiteral("PWD"))).isEmpty(), !own);
        EXPECT_FALSE(V2Str(rows->GetValueByName(r, QStringLiteral("CERT"))).isEmpty());
    }
    EXPECT_EQ(root->RecordRead(nullptr, certClass, false, clerkCert)->GetRecordsCount(), 1);
}

} // namespace
