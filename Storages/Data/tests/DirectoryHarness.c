/*
 * Opens a driver library at run time and fills a table with its exported functions, which stay
 * callable until the unload closes the library and zeroes the table.
 */
#include "Storages/Data/tests/DirectoryHarness.h"

#include <dlfcn.h>
#include <string.h>

/* Writes through a void pointer because ISO C defines no conversion from an object pointer to a
   function pointer. */
#define BIND(field, name)                                                                                    \
    *(void**)(&exports->field) = dlsym(exports->Library, name);                                              \
    if (!exports->field) ok = 0;

/* A missing export returns 0 with the library still open, so the caller unloads after that failure
   too. */
int DirectoryExportsLoad(const char* path, TDirectoryExports* exports) {
    int ok = 1;
    memset(exports, 0, sizeof *exports);
    exports->Library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!exports->Library) return 0;
    BIND(Create, "DirectoryServicesCreate")
    BIND(Domains, "DirectoryServicesDomains")
    BIND(Users, "DirectoryServicesUsers")
    BIND(Groups, "DirectoryServicesGroups")
    BIND(Login, "DirectoryServicesLogin")
    BIND(MemberOf, "DirectoryServicesMemberOf")
    BIND(Free, "DirectoryServicesFree")
    BIND(FreeAccounts, "DirectoryServicesFreeAccounts")
    BIND(FreeAccount, "DirectoryServicesFreeAccount")
    return ok;
}

void DirectoryExportsUnload(TDirectoryExports* exports) {
    if (exports->Library) dlclose(exports->Library);
    memset(exports, 0, sizeof *exports);
}
