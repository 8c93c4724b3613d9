// Logged-user statistics: one entry per open server session (who, from where, since when, how
// recently active, how much traffic).
#include "Common/Common.UserStatistics.h"

#include "Common/Common.Serialization.h"
#include "Common/Common.Stream.h"

void TLoggedUser::Assign(ILoggedUserStatistics* Source) {
    if (!Source) {
        fSID = -1;
        fID.clear();
        fUserName.clear();
        fLabel.clear();
        fComputer.clear();
        fIPAddress.clear();
        fLastLoginAt = 0;
        fLastRequestAt = 0;
        fBytesSent = 0;
        fBytesReceived = 0;
        fApplicationType.clear();
        return;
    }
    fSID = Source->GetSID();
    fID = Source->GetID();
    fUserName = Source->GetUserName();
    fLabel = Source->GetLabel();
    fComputer = Source->GetComputer();
    fIPAddress = Source->GetIPAddress();
    fLastLoginAt = Source->GetLastLoginAt();
    fLastRequestAt = Source->GetLastRequestAt();
    fBytesSent = Source->GetBytesSent();
    fBytesReceived = Source->GetBytesReceived();
    fApplicationType = Source->GetApplicationType();
}

TLoggedUser* TLoggedUsers::Item(int32_t index) const {
    if (index < 0 || size_t(index) >= fList.size())
        throw EListError(Format("List index out of bounds (%d)", index));
    return fList[size_t(index)].get();
}

TObject* TLoggedUsers::_Add() {
    fList.push_back(std::make_unique<TLoggedUser>());
    return fList.back().get();
}

TObject* TLoggedUsers::_Items(int32_t index) {
    return Item(index);
}

ILoggedUserStatistics* TLoggedUsers::Add() {
    return static_cast<TLoggedUser*>(_Add());
}

ILoggedUserStatistics* TLoggedUsers::Get(int32_t index) {
    return Item(index);
}

void TLoggedUsers::FromString(const QString& s) {
    // Read into a list of its own first: a text that does not read must not cost the entries held.
    TLoggedUsers fresh;
    TStringStream stream(s);
    TReader(SerializeReadOptions).ReadObject(&fresh, stream);
    fList.swap(fresh.fList);
}

QString TLoggedUsers::ToString() {
    TStringStream stream;
    TWriter(SerializeWriteOptions).WriteObject(this, stream);
    return stream.DataString();
}

#include "moc_Common.UserStatistics.cpp"
