/* The directory interface of quorvane.directoryservices: plain C exports through which any program
 * reads an LDAP directory or Active Directory without the storage layer. Texts are narrow and
 * zero-terminated (a null text reads as empty); booleans are one byte. Account arrays are made by
 * the library and released only by DirectoryServicesFreeAccounts; the partition list belongs to the
 * context. A handle is used by one thread at a time.
 *
 * Account record (3,585 bytes, packed): IsGroup at 0; ID 1, Name 257, DN 513, DisplayName 769,
 * UserPrincipalName 1025, Department 1281, Mail 1537, Country 1793, Title 2049 (256 bytes each);
 * the 1,280-byte partition record at 2305 (ID, Host, DnsName, Name, NamingContext, 256 bytes each).
 * Partition list: a 32-bit count followed by that many partition records.
 */
#ifndef QUORVANE_DIRECTORYSERVICES_EXPORTS_H
#define QUORVANE_DIRECTORYSERVICES_EXPORTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DS_ACCOUNT_SIZE 3585
#define DS_DOMAIN_SIZE 1280

typedef void* TDirectoryHandle;
typedef uint8_t TDirectoryBool;

typedef TDirectoryHandle (*TDirectoryServicesCreateFunc)(int32_t kind, const char* naming_context,
                                                         const char* host, const char* user,
                                                         const char* password, uint8_t ssl,
                                                         int32_t time_limit, int32_t size_limit, char* error,
                                                         uint32_t error_length);
typedef const void* (*TDirectoryServicesDomainsFunc)(TDirectoryHandle handle);
typedef TDirectoryBool (*TDirectoryServicesUsersFunc)(TDirectoryHandle handle, const char* dn,
                                                      void** accounts, int32_t* count, char* error,
                                                      uint32_t error_length);
typedef TDirectoryBool (*TDirectoryServicesLoginFunc)(TDirectoryHandle handle, const char* login,
                                                      const char* password, void* account, char* error,
                                                      uint32_t error_length);
typedef TDirectoryBool (*TDirectoryServicesMemberOfFunc)(TDirectoryHandle handle, const void* account,
                                                         void** accounts, int32_t* count, char* error,
                                                         uint32_t error_length);
typedef void (*TDirectoryServicesFreeFunc)(TDirectoryHandle handle);
typedef void (*TDirectoryServicesFreeAccountsFunc)(void* accounts);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_DIRECTORYSERVICES_EXPORTS_H */
