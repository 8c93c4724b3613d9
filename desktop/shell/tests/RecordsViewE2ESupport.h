// The server's contacts for the records view's script tests and walk: CONTACT redefined with its
// name and amount shown in results (the birthday only in forms), and five contacts.
#pragma once

#include "desktop/ui/tests/UIScriptE2ESupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include <utility>
#include <vector>

namespace RecordsViewE2E {

// The contacts: name and amount.
inline const std::vector<std::pair<const char*, int>> SContacts = {
    {"Anna", 3}, {"Bob", 1}, {"Cid", 5}, {"Dana", 2}, {"Andy", 4}};

inline void SaveContacts(TSession* ASession) {
    TDataClass* contact = ASession->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(contact, nullptr);
    UITests::RedefineClass(
        contact,
        QStringLiteral("<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type>"
                       "<size>100</size><visibility>[search,result,attribute]</visibility></field0>"
                       "<field1><name>AMOUNT</name><jsName>amount</jsName><label>Amount</label><type>Int</type>"
                       "<visibility>[search,result,attribute]</visibility></field1>"
                       "<field2><name>BORN</name><jsName>born</jsName><label>Born</label><type>Date</type>"
                       "<visibility>[attribute]</visibility></field2>"),
        QString());
    const TRef<TDataRecords> set(new TDataRecords(ASession, contact));
    for (const auto& [name, amount] : SContacts) {
        TRecord* record = set->Add();
        record->SetValueByName(QStringLiteral("NAME"), QString::fromLatin1(name));
        record->SetValueByName(QStringLiteral("AMOUNT"), amount);
        record->Save();
    }
}

} // namespace RecordsViewE2E
