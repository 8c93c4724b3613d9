// The letters (a document class) of the documents' end-to-end tests: record sets of a class of the
// real server program kept for the test, the names of a letter's files as the server and as the
// client list them, and a letter the clerk holds.
#pragma once

#include "desktop/ui/tests/UIDocumentsE2ESupport.h"

#include "server/tests/e2e/E2ESetUp.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"

#include "Common/Common.Crypto.h"

#include <vector>

namespace UITests {

class TLettersE2ETest : public TDocumentsE2ETest {
protected:
    void TearDown() override {
        fSets.clear();
        TDocumentsE2ETest::TearDown();
    }
    // A new set of the class, opened, kept until the test ends.
    TDataRecords* Set(const char* AClass) {
        TDataClass* found = Client->Session()->GetDataClasses()->ClassByName(QLatin1String(AClass));
        EXPECT_NE(found, nullptr) << AClass;
        fSets.push_back(TRef<TDataRecords>(new TDataRecords(Client->Session(), found)));
        fSets.back()->Open();
        return fSets.back().get();
    }
    // The names of the letter's files the server lists for its current version, sorted.
    QStringList StoredNames(TDataRecord* ALetter) {
        const TRef<IData> rows =
            Client->Session()->Server()->FilesRead(nullptr, ALetter->GetDataClass(), nullptr, ALetter->VersionID());
        QStringList names;
        for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
            names << V2Str(rows->GetValueByName(r, QStringLiteral("NAME"))).trimmed();
        names.sort();
        return names;
    }
    // The names of the list's whole tree, sorted.
    static QStringList Names(TDocumentFiles* AFiles) {
        QStringList names;
        for (TDocumentFile* file : AFiles->AllFiles())
            names << file->GetName();
        names.sort();
        return names;
    }

    // The clerk, allowed to read the class list, its root class and the letter's class, checks the
    // letter out over a session of his own; root's records do not know yet.
    void ClerkChecksOut(TDataRecord* ALetter) {
        TDataClasses* classes = Client->Session()->GetDataClasses();
        for (IDataClass* granted : {static_cast<IDataClass*>(ALetter->GetDataClass()),
                                    static_cast<IDataClass*>(classes->GetDataClass()),
                                    static_cast<IDataClass*>(classes->ClassByName(QStringLiteral("SYS$DATA")))})
            Client->Session()->Server()->RightsOnObjectGrant(granted, e2e::SClassObjectID, e2e::SClerkID,
                                                             (e2e::SClerk + QStringLiteral(":Full")).toUtf8());
        const TRef<TClientSession> clerk = MakeRef<TClientSession>();
        EXPECT_FALSE(clerk->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), e2e::SClerk,
                                         CryptPassword(e2e::SClerkPassword), QStringLiteral("pc-clerk"),
                                         QStringLiteral("uid-clerk"), QStringLiteral("quor.vane.cv"))
                         .empty());
        clerk->DocumentCheckOut(nullptr, ALetter->GetDataClass(), ALetter->GetIDText(), ALetter->VersionID(),
                                NewGuid(), QString());
    }
    // The letter checked out by the clerk, as a new set of root's reads it then.
    TDataRecord* HeldByTheClerk(TDataRecord* ALetter) {
        ClerkChecksOut(ALetter);
        TDataRecord* held = Set("LETTER")->GetByID<TDataRecord>(TVariant(ALetter->GetIDText()));
        EXPECT_NE(held, nullptr);
        return held;
    }

    std::vector<TRef<TDataRecords>> fSets;
};

} // namespace UITests
