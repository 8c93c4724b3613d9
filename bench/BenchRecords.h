// The record classes of the record-set benchmarks: plain client records and sets keyed by "ID",
// over a field list of the bench's own.
#pragma once

#include "Client/model/Client.Data.h"

class TBenchRecord : public TRecord {
public:
    using TRecord::TRecord;
    TRef<TRecord> CreateRecord() override {
        return TRef<TRecord>(new TBenchRecord(fSession, fFields, nullptr));
    }
    QString ObjectType() override { return QStringLiteral("bench"); }
    QString KeyField() override { return QStringLiteral("ID"); }
};

class TBenchRecords : public TRecords {
public:
    using TRecords::TRecords;
    TRef<TRecords> CreateRecords() override { return TRef<TRecords>(new TBenchRecords(fSession, fFields)); }
    TRef<TRecord> CreateRecord() override { return TRef<TRecord>(new TBenchRecord(fSession, fFields, this)); }
    QString ObjectType() override { return QStringLiteral("bench"); }
    QString KeyField() override { return QStringLiteral("ID"); }
};
