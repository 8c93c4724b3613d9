// The pieces every request member of the client session shares: the tables of a response, the
// parameter list of a request, the exchange in the transfer-object form, and the file-list step of
// document and data-class writes. Only the session's own sources include this header.
#pragma once

#include "Common/Common.Data.h"
#include "Common/Common.FileTransfer.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.Stream.h"
#include "Communication/Socket.ClientConnection.h"
#include "Communication/Socket.Request.h"

#include <initializer_list>
#include <utility>

namespace ClientRequests {

inline QString Text(IData* ATable, const char* AField) {
    return V2Str(ATable->GetValueByName(0, QLatin1String(AField)));
}

// The tables attached to a response, one per attachment in order; an empty attachment gives an
// empty table.
inline TDataArray Tables(TSocketResponse& AResponse) {
    TDataArray tables;
    if (!AResponse.IsDataStored()) return tables;
    TLargeDataList& data = *AResponse.GetData();
    for (int32_t i = 0; i < data.Count(); ++i) {
        const TRef<TData> table = MakeRef<TData>();
        TLargeData* entry = data.Get(i);
        if (entry->GetSize() > 0) {
            TStream* stream = entry->GetStream();
            stream->SetPosition(0);
            table->LoadFromStream(*stream, dsfBinary);
        }
        tables.push_back(TRef<IData>(table.get()));
    }
    return tables;
}

inline TRef<TParameters> Params(std::initializer_list<std::pair<const char*, TVariant>> AValues) {
    TRef<TParameters> params = MakeRef<TParameters>();
    for (const auto& [name, value] : AValues)
        params->Add(QLatin1String(name), value);
    return params;
}

inline int64_t TransactionID(ITransaction* ATransaction) {
    return ATransaction ? ATransaction->ID() : 0;
}

// One exchange in the transfer-object form: the request is filled in order, posted under the
// request lock with one retry allowed, and the response's results and attachments read after.
class TExchange {
public:
    TExchange(TSocketClientConnection& AConnection, int32_t ARequestID, ITransaction* ATransaction)
        : fConnection(AConnection),
          fDiagnostics(AConnection.Diagnostics()),
          fRequest(AConnection.TCPSocket(), fDiagnostics.get()),
          fResponse(AConnection.TCPSocket(), fDiagnostics.get()) {
        fRequest.SetRid(ARequestID);
        fRequest.SetTID(TransactionID(ATransaction));
    }
    TExchange& Add(const char* AName, const TVariant& AValue) {
        fRequest.AddParam(QLatin1String(AName), AValue);
        return *this;
    }
    TSocketRequest& Request() noexcept { return fRequest; }
    TSocketResponse& Post() {
        fConnection.PostRequest(fRequest, fResponse, true, true);
        return fResponse;
    }

private:
    TSocketClientConnection& fConnection;
    TRef<ISessionDiagnostics> fDiagnostics;
    TSocketRequest fRequest;
    TSocketResponse fResponse;
};

// The table of the response's first attachment. Without the size check an empty attachment
// reaches the loader (and fails there); a response with no attachment at all, as the server sends
// for a statement that returns no rows, gives an empty table either way.
inline TRef<IData> FirstTable(TSocketResponse& AResponse, bool ACheckSize) {
    const TRef<TData> table = MakeRef<TData>();
    if (!AResponse.IsDataStored() || AResponse.GetData()->Count() == 0) return TRef<IData>(table.get());
    TLargeData* entry = AResponse.GetData()->Get(0);
    if (ACheckSize && entry->GetSize() <= 0) return TRef<IData>(table.get());
    TMemoryStream none;
    TStream* stream = entry->GetStream();
    if (!stream) stream = &none;
    stream->SetPosition(0);
    table->LoadFromStream(*stream, dsfBinary);
    return TRef<IData>(table.get());
}

inline QString NameOf(IDataClass* ADataClass) {
    return ADataClass ? ADataClass->GetName() : QString();
}

inline QString NameOf(IStorage* AStorage) {
    return AStorage ? AStorage->GetName() : QString();
}

// Access dates that stand for "never": no date goes to the server for them.
inline bool IsNoAccessDate(TDateTime ADate) {
    return ADate == 0.0 || ADate == -700000.0 || ADate == -328351.0;
}

// The lock list as the server returned it: cleared even when the response brings none.
inline bool LockResult(TSocketResponse& AResponse, const char* AResultName, IRecordLockInfos* ALockInfos) {
    const bool result = V2Bool(AResponse.GetResults()->Value(QLatin1String(AResultName)), false);
    ALockInfos->Clear();
    const QString locks = QStringLiteral("locks");
    if (AResponse.GetResults()->Exists(locks)) ALockInfos->FromString(V2Str(AResponse.Result(locks)));
    return result;
}

// The file-list step of DocumentAdd, DocumentEdit, DataClassAdd and DataClassEdit: every item that
// inserts or updates a file with a local path gets the next attachment of the request, which names
// the file (its contents are read when the request is sent) and whose index the item keeps in
// largeDataIndex; other items keep theirs. "files" follows, as the list itself or as its text.
inline void AttachFileList(TExchange& AExchange, IFileTransfer* AFiles, bool AAsText) {
    TSocketRequest& request = AExchange.Request();
    for (int32_t i = 0; i < AFiles->Count(); ++i) {
        TFileTransferItem* item = AFiles->Get(i);
        if (item->FilePath.isEmpty()) continue;
        if (item->action != QLatin1String("insert") && item->action != QLatin1String("update")) continue;
        item->largeDataIndex = request.GetData()->Count();
        request.GetData()->Add(nullptr, true, false, item->FilePath);
    }
    if (AAsText)
        AExchange.Add("files", TVariant(AFiles->ToString()));
    else
        AExchange.Add("files", TVariant(static_cast<IUnknown*>(AFiles)));
}

// After the response: the caller's list becomes the server's version of it ("files" is required).
inline void ReloadFileList(TSocketResponse& AResponse, IFileTransfer* AFiles) {
    AFiles->FromString(V2Str(AResponse.GetResults()->Value(QStringLiteral("files"))));
}

} // namespace ClientRequests
