// The nine exports of the directory interface over the directory context. Nothing raises out of
// them; failures travel as the boolean, a null handle and the caller's error buffer.
#include "Storages/Data/DirectoryServices.Exports.h"
#include "Storages/Data/DirectoryServices.h"

#include "server/Server.Storage.DataDriver.Interface.h"

#include <cstdlib>
#include <cstring>
#include <new>

using zev::ds::Account;
using zev::ds::AccountList;
using zev::ds::DirectoryServices;

// Turns calls across a plain C boundary into calls on a DirectoryServices context, and the results
// back into flat memory. Creation hands the context out as an opaque handle; the functions that
// take the handle cast it back, and DirectoryServicesFree deletes it, after which it must not be
// used. Found accounts are copied out of their references into one malloc block, which therefore
// outlives the context and is released separately. Error texts reach the caller through CopyError
// alone.
static_assert(sizeof(Account) == DS_ACCOUNT_SIZE);
// Callers reach the fields by fixed offsets, so both sizes are part of the binary contract: 1 + 9
// * 256 = 2305 bytes before the partition record, plus 1280 gives 3585. Swapping two fields of
// equal size would pass these checks and still break callers.
static_assert(sizeof(zev::ds::Domain) == DS_DOMAIN_SIZE);

namespace {

// Constructing a std::string from a null pointer is undefined, hence the test.
std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

void CopyError(const std::string& text, char* buffer, uint32_t length) {
    if (!buffer || length == 0) return;
    // One byte is kept for the terminator: with a length of 4, "Out of memory" arrives as "Out".
    const size_t n = std::min<size_t>(text.size(), length - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Found accounts into a new array; with none, the caller's outputs stay as they were.
TDirectoryBool Hand(DirectoryServices& context, const AccountList& found, void** accounts, int32_t* count,
                    char* error, uint32_t length) {
    if (!found.empty() && accounts && count) {
        // Allocated with malloc because DirectoryServicesFreeAccounts releases it with free; new[]
        // would not match.
        auto* block = static_cast<Account*>(std::malloc(found.size() * sizeof(Account)));
        if (!block) {
            CopyError("Out of memory", error, length);
            return 0;
        }
        for (size_t i = 0; i < found.size(); ++i)
            std::memcpy(&block[i], found[i].get(), sizeof(Account));
        *accounts = block;
        *count = int32_t(found.size());
    }
    // The context's error decides the result even when accounts were found. The array has then
    // already been handed over, so the caller has to release it although the answer is 0.
    if (!context.Error().empty()) CopyError(context.Error(), error, length);
    return context.Error().empty() ? 1 : 0;
}

} // namespace

extern "C" {

QV_DRIVER_EXPORT TDirectoryHandle DirectoryServicesCreate(int32_t kind, const char* naming_context,
                                                          const char* host, const char* user,
                                                          const char* password, uint8_t ssl,
                                                          int32_t time_limit, int32_t size_limit, char* error,
                                                          uint32_t error_length) {
    try {
        auto context = std::make_unique<DirectoryServices>(kind, Text(naming_context), std::string(),
                                                           Text(host), Text(user), Text(password), ssl != 0,
                                                           zev::ds::SearchOptions{time_limit, size_limit});
        // Ownership passes to the caller only for a valid context; otherwise the unique_ptr
        // destroys it once its error text has been copied.
        if (context->Valid()) return context.release();
        CopyError(context->Error(), error, error_length);
    } catch (...) {
        CopyError("Out of memory", error, error_length);
    }
    return nullptr;
}

QV_DRIVER_EXPORT const void* DirectoryServicesDomains(TDirectoryHandle handle) {
    return handle ? static_cast<DirectoryServices*>(handle)->Domains() : nullptr;
}

QV_DRIVER_EXPORT TDirectoryBool DirectoryServicesUsers(TDirectoryHandle handle, const char* dn,
                                                       void** accounts, int32_t* count, char* error,
                                                       uint32_t error_length) {
    if (!handle) return 0;
    try {
        auto& context = *static_cast<DirectoryServices*>(handle);
        return Hand(context, context.Users({}, Text(dn), {}, {}), accounts, count, error, error_length);
    } catch (...) {
        CopyError("Out of memory", error, error_length);
        return 0;
    }
}

// Users and groups come from the same lookup: a DN of a group gives the group.
QV_DRIVER_EXPORT TDirectoryBool DirectoryServicesGroups(TDirectoryHandle, const char*, void**, int32_t*,
                                                        char*, uint32_t)
    __attribute__((alias("DirectoryServicesUsers")));

QV_DRIVER_EXPORT TDirectoryBool DirectoryServicesLogin(TDirectoryHandle handle, const char* login,
                                                       const char* password, void* account, char* error,
                                                       uint32_t error_length) {
    if (!handle || !account) return 0;
    try {
        auto& context = *static_cast<DirectoryServices*>(handle);
        // The caller's record is written only on success. A result of 0 with an untouched error
        // buffer means that no account came back and the context recorded no error.
        if (const zev::ds::AccountRef found = context.Login(Text(login), Text(password))) {
            std::memcpy(account, found.get(), sizeof(Account));
            return 1;
        }
        if (!context.Error().empty()) CopyError(context.Error(), error, error_length);
    } catch (...) {
        CopyError("Out of memory", error, error_length);
    }
    return 0;
}

QV_DRIVER_EXPORT TDirectoryBool DirectoryServicesMemberOf(TDirectoryHandle handle, const void* account,
                                                          void** accounts, int32_t* count, char* error,
                                                          uint32_t error_length) {
    if (!handle || !account || !accounts) return 0;
    try {
        auto& context = *static_cast<DirectoryServices*>(handle);
        // The lookup works on its own copy, so the caller's record is only read.
        Account copy;
        std::memcpy(&copy, account, sizeof copy);
        return Hand(context, context.MemberOf(copy, {}), accounts, count, error, error_length);
    } catch (...) {
        CopyError("Out of memory", error, error_length);
        return 0;
    }
}

QV_DRIVER_EXPORT void DirectoryServicesFree(TDirectoryHandle handle) {
    // Deleting a null handle does nothing.
    delete static_cast<DirectoryServices*>(handle);
}

QV_DRIVER_EXPORT void DirectoryServicesFreeAccounts(void* accounts) {
    std::free(accounts);
}

// An alias needs its target defined in this same source file. Being the same code, it takes only
// blocks from malloc, not the record a caller supplies to DirectoryServicesLogin.
QV_DRIVER_EXPORT void DirectoryServicesFreeAccount(void*)
    __attribute__((alias("DirectoryServicesFreeAccounts")));

} // extern "C"
