// A record's export and import through the real server program: a CONTACT added, exported into a
// folder with its files and details, deleted, and imported back under its own ID for another
// session to see.
#include "Client/tests/ClientModelE2ESupport.h"
#include "Common/tests/TestDataClasses.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include <QDir>
#include <QTemporaryDir>

using namespace e2e;

namespace {

// Takes one contact through add, export, delete and import in one session and checks the server's
// state through a second one. Only the first session gets a class model; the second reads the
// records directly, so it shows what the server stores and not what the first holds in memory. The
// rows read before the export are the yardstick for the rows read after the import.
class ClientExchangeE2ETest : public ClientModelTests::TClientModelE2ETest {
protected:
    // "ID NAME AMOUNT" of each CONTACT the other session reads.
    static QStringList Contacts(TClientSession* ASession) {
        const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
        QStringList rows;
        for (const TRef<IData>& table :
             ASession->RecordsRead(nullptr, contact.get(), nullptr, false, nullptr, nullptr, 0, false))
            for (int32_t r = 0; r < table->GetRecordsCount(); ++r)
                rows << QStringLiteral("%1 %2 %3")
                            .arg(V2Str(table->GetValueByName(r, QStringLiteral("ID"))),
                                 V2Str(table->GetValueByName(r, QStringLiteral("NAME"))),
                                 V2Str(table->GetValueByName(r, QStringLiteral("AMOUNT"))));
        // The last check compares two whole lists, so the order in which the server returns the
        // rows must not matter.
        rows.sort();
        return rows;
    }
};

TEST_F(ClientExchangeE2ETest, AnExportedContactDeletedOnTheServerComesBackByItsImport) {
    QTemporaryDir cache;
    QTemporaryDir folder;
    const TRef<TClientSession> server = Login(QStringLiteral("pc-export"));
    const TRef<TClientSession> other = Login(QStringLiteral("pc-other"));
    const std::unique_ptr<TSession> model = Model(server.get(), cache.path() + QStringLiteral("/Classes/"));
    TDataClass* contact = model->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(contact, nullptr);

    TRef<TDataRecords> set(new TDataRecords(model.get(), contact));
    set->Open();
    auto* record = static_cast<TDataRecord*>(set->Add());
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Round trip"));
    record->SetValueByName(QStringLiteral("AMOUNT"), TVariant(42));
    record->Save();
    // The ID names the export folder and starts the expected row, so it is taken while the record
    // still exists.
    const QString id = record->GetIDText();
    const QString row = id + QStringLiteral(" Round trip 42");
    const QStringList withIt = Contacts(other.get());
    ASSERT_TRUE(withIt.contains(row)) << withIt.join(u'\n').toStdString();

    record->ExportData(folder.filePath(id),
                       TDataRecordExportOption::dreoExportFiles | TDataRecordExportOption::dreoExportDetails);
    EXPECT_TRUE(QFile::exists(folder.filePath(id + QStringLiteral("/attributes.json"))));
    record->Delete();
    EXPECT_FALSE(Contacts(other.get()).contains(row));

    TRef<TDataRecords> target(new TDataRecords(model.get(), contact));
    // The parent folder is passed, as a set looks for its records in the subfolders. This set is
    // never opened, so the count of 1 comes from the import alone. With the last argument true the
    // record takes the ID found in the folder.
    target->ImportData(folder.path(), false, true);
    ASSERT_EQ(target->Count(), 1);
    EXPECT_EQ(target->Get<TDataRecord>(0)->GetIDText(), id);
    EXPECT_EQ(Contacts(other.get()), withIt) << "the same record under its own ID";
}

} // namespace
