// The commands a record's script offers for itself and a document's for its files; apart from the
// tree, since the commands stand above the record.
#include "Client/model/Client.Files.h"

#include "Client/model/Client.Commands.h"
#include "Client/model/Client.DataRecord.h"

TCommandArray TDocumentFile::Commands() {
    TDataRecord* doc = Document();
    if (!doc) return {};
    return TCommand::FromArray(fClientSession, this, doc->GetJSValueByName(QStringLiteral("fileCommands")));
}

TCommandArray TDataRecord::Commands() {
    return TCommand::FromArray(fClientSession, this, GetJSValueByName(QStringLiteral("commands")));
}
