// The records benchmarks' own attachments to an embedded Firebird database through the client
// library: a plain one, and short ones for a statement or a count of the monitoring tables.
#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// An attachment as SYSDBA with UTF-8 texts.
inline Firebird::IAttachment* AttachEmbedded(Firebird::IMaster* AMaster,
                                             Firebird::ThrowStatusWrapper& AStatus,
                                             Firebird::IProvider* AProvider, const std::string& ADatabase) {
    using namespace Firebird;
    IXpbBuilder* dpb = AMaster->getUtilInterface()->getXpbBuilder(&AStatus, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&AStatus, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&AStatus, isc_dpb_lc_ctype, "UTF8");
    IAttachment* attachment = AProvider->attachDatabase(
        &AStatus, ADatabase.c_str(), dpb->getBufferLength(&AStatus), dpb->getBuffer(&AStatus));
    dpb->dispose();
    return attachment;
}

// ABody(attachment, transaction, status) in a transaction of a short attachment of its own.
template <class F> auto InShortAttachment(const std::string& ADatabase, F&& ABody) {
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    IProvider* provider = master->getDispatcher();
    IAttachment* attachment = AttachEmbedded(master, status, provider, ADatabase);
    Firebird::ITransaction* t = attachment->startTransaction(&status, 0, nullptr);
    auto result = ABody(attachment, t, status);
    t->commit(&status);
    attachment->detach(&status);
    provider->release();
    status.dispose();
    return result;
}

// The 64-bit count the select's first column gives.
inline int64_t MonitoredCount(const std::string& ADatabase, const char* ASelect) {
    using namespace Firebird;
    return InShortAttachment(
        ADatabase, [&](IAttachment* attachment, Firebird::ITransaction* t, ThrowStatusWrapper& status) {
            IStatement* statement = attachment->prepare(&status, t, 0, ASelect, SQL_DIALECT_V6,
                                                        IStatement::PREPARE_PREFETCH_METADATA);
            IMessageMetadata* meta = statement->getOutputMetadata(&status);
            std::vector<unsigned char> row(meta->getMessageLength(&status));
            IResultSet* cursor = statement->openCursor(&status, t, nullptr, nullptr, meta, 0);
            int64_t count = 0;
            if (cursor->fetchNext(&status, row.data()) == IStatus::RESULT_OK)
                std::memcpy(&count, row.data() + meta->getOffset(&status, 0), sizeof count);
            cursor->close(&status);
            meta->release();
            statement->free(&status);
            return count;
        });
}

// The pages the engine has written to the database since it opened it, all attachments together
// (the count starts again when the last attachment goes).
inline int64_t PageWrites(const std::string& ADatabase) {
    return MonitoredCount(ADatabase, "SELECT MON$PAGE_WRITES FROM MON$IO_STATS WHERE MON$STAT_GROUP = 0");
}

// The number the next transaction will get: the transactions started so far.
inline int64_t NextTransaction(const std::string& ADatabase) {
    return MonitoredCount(ADatabase, "SELECT MON$NEXT_TRANSACTION FROM MON$DATABASE");
}
