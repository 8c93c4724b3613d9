// The interfaces through which client and server code meet data classes, storages, transactions,
// number generators and sessions.
#include "Common/Common.Interfaces.h"

namespace {
// Clears an existing list in place, so anyone else holding a reference to it sees it emptied too.
void ClearOrCreate(TRef<IParameters>& params) {
    if (params)
        params->Clear();
    else
        params = MakeRef<TParameters>();
}
} // namespace

// Parameters belong to the statement text, so set the text first and fill the lists afterwards.
void TSQLs::SelectSQL(const QString& value) {
    Select.SQL = value;
    ClearOrCreate(Select.Params);
    ClearOrCreate(Select.AdditionalParams);
}

QStringList TSQLs::Texts(const std::vector<TSQL>& statements) {
    QStringList texts;
    texts.reserve(qsizetype(statements.size()));
    for (const TSQL& statement : statements)
        texts.push_back(statement.SQL);
    return texts;
}

// Makes new lists for each statement, so that filling the parameters of one leaves the others
// unchanged.
std::vector<TSQL> TSQLs::Statements(const QStringList& texts) {
    std::vector<TSQL> statements;
    statements.reserve(size_t(texts.size()));
    for (const QString& text : texts)
        statements.push_back(TSQL{text, MakeRef<TParameters>(), MakeRef<TParameters>()});
    return statements;
}

#include "moc_Common.Interfaces.cpp"
