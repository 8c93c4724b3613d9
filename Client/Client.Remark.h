// The remarks of a record, as far as the record model needs them until the documents model is
// built: a list that a record creates, copies and clears with itself.
#pragma once

#include <QString>
#include <QStringList>

class TRecord;
class TSession;

class TRemarks {
public:
    TRemarks(TSession* ASession, TRecord* ARecord) : fSession(ASession), fRecord(ARecord) {}
    TSession* Session() const { return fSession; }
    TRecord* Record() const { return fRecord; }
    void Assign(const TRemarks& ASource) { Items = ASource.Items; }
    void Clear() { Items.clear(); }

    QStringList Items;

private:
    TSession* fSession = nullptr;
    TRecord* fRecord = nullptr;
};
