/* The directory interface's exports as a C program binds them: by name from the loaded library,
 * through the types of DirectoryServices.Exports.h only. */
#ifndef QUORVANE_DIRECTORY_HARNESS_H
#define QUORVANE_DIRECTORY_HARNESS_H

#include "Storages/Data/DirectoryServices.Exports.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TDirectoryExports {
    void* Library;
    TDirectoryServicesCreateFunc Create;
    TDirectoryServicesDomainsFunc Domains;
    TDirectoryServicesUsersFunc Users;
    TDirectoryServicesUsersFunc Groups;
    TDirectoryServicesLoginFunc Login;
    TDirectoryServicesMemberOfFunc MemberOf;
    TDirectoryServicesFreeFunc Free;
    TDirectoryServicesFreeAccountsFunc FreeAccounts;
    TDirectoryServicesFreeAccountsFunc FreeAccount;
} TDirectoryExports;

/* 1 when the library loaded and all nine exports were found. */
int DirectoryExportsLoad(const char* path, TDirectoryExports* exports);
void DirectoryExportsUnload(TDirectoryExports* exports);

#ifdef __cplusplus
}
#endif

#endif
