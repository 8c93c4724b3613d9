// The recording session with the check-out, check-in, undo, finalize and pack requests written into
// its journal ("DocumentCheckIn tr=- LETTER <id> wver=<w> 1.1 comment=first"), a canned answer for
// the check-out, and a refusing mode of its own for each of them.
#pragma once

#include "Client/tests/ClientRecordingSession.h"

namespace ClientModelTests {

class TDocumentSession : public TRecordingSession {
public:
    // The table a check-out answers; none when unset.
    TRef<IData> CheckOutAnswer;
    // When set, each of the five requests raises this text after it is written down.
    QString DocumentRefusal;

    TRef<IData> DocumentCheckOut(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                 const QString& AVersionID, const QString& AWorkingVersionID,
                                 const QString& ADisplayLabel) override {
        Note(QStringLiteral("DocumentCheckOut"), ATransaction, ADataClass, AID,
             QStringLiteral("ver=%1 wver=%2 label=%3").arg(AVersionID, AWorkingVersionID, ADisplayLabel));
        return CheckOutAnswer;
    }
    void DocumentCheckIn(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                         const QString& AWorkingVersionID, int32_t AVersionMajor, int32_t AVersionMinor,
                         const QString& AVersionComment) override {
        Note(QStringLiteral("DocumentCheckIn"), ATransaction, ADataClass, AID,
             QStringLiteral("wver=%1 %2.%3 comment=%4")
                 .arg(AWorkingVersionID)
                 .arg(AVersionMajor)
                 .arg(AVersionMinor)
                 .arg(AVersionComment));
    }
    void DocumentUndoCheckOut(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                              const QString& AWorkingVersionID) override {
        Note(QStringLiteral("DocumentUndoCheckOut"), ATransaction, ADataClass, AID,
             QStringLiteral("wver=") + AWorkingVersionID);
    }
    void DocumentFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                          const QStringList& AVersionIDs) override {
        Note(QStringLiteral("DocumentFinalize"), ATransaction, ADataClass, AID,
             QStringLiteral("versions=") + AVersionIDs.join(u','));
    }
    void DocumentPack(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                      const QStringList& AVersionIDs) override {
        Note(QStringLiteral("DocumentPack"), ATransaction, ADataClass, AID,
             QStringLiteral("versions=") + AVersionIDs.join(u','));
    }
    void RecordFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) override {
        Note(QStringLiteral("RecordFinalize"), ATransaction, ADataClass, AID, QString());
    }

private:
    void Note(const QString& AOperation, ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
              const QString& ATail) {
        QString line = QStringLiteral("%1 tr=%2 %3 %4")
                           .arg(AOperation, ATransaction ? ATransaction->Name() : QStringLiteral("-"),
                                ADataClass ? ADataClass->GetName() : QStringLiteral("-"), AID);
        if (!ATail.isEmpty()) line += u' ' + ATail;
        Calls << line;
        if (!DocumentRefusal.isEmpty()) throw Exception(DocumentRefusal);
    }
};

} // namespace ClientModelTests
