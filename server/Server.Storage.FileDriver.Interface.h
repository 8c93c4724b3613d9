/* The boundary between the server and a file driver library: the two packed records and the types
 * of the five exports, all required. A file driver stores, fetches and deletes document files under
 * archive ids of its own making. Same rules as the database driver boundary, whose basic types this
 * header shares: UTF-16 texts, memory freed by the side that made it, no exception leaving an
 * export. Texts the library hands back go into the caller's buffers (ids 64 units, paths and error
 * texts 256), read up to their first zero unit or their whole capacity.
 */
#ifndef QUORVANE_SERVER_STORAGE_FILEDRIVER_INTERFACE_H
#define QUORVANE_SERVER_STORAGE_FILEDRIVER_INTERFACE_H

#include "server/Server.Storage.DataDriver.Interface.h"

#ifdef __cplusplus
namespace FileDriverIntf {
using namespace DriverIntf;
extern "C" {
#endif

enum TFileDriverBufferCapacity {
    FILE_DRIVER_ID_LEN = 64,
    FILE_DRIVER_PATH_LEN = 256,
    FILE_DRIVER_ERROR_LEN = 256
};

#pragma pack(push, 1)

typedef struct TFileDriverCreateParameters {
    TDriverAllocMem AllocMemory;
    TDriverReallocMem ReallocMemory;
    TDriverFreeMem FreeMemory;
    PDriverWideStr Name; /* the storage's file-storage name */
    PDriverWideStr Host;
    PDriverWideStr User;
    PDriverWideStr Password;
    int32_t LicenseCount;
    PDriverWideStr Config; /* the driver's ".ini" in the drivers folder, or empty */
} TFileDriverCreateParameters;

/* Valid comes before Flags here, unlike the database driver's record. */
typedef struct TFileDriverInfo {
    char16_t Kind[MAX_KIND_LEN];
    TDriverBool Valid;
    TDriverInfoFlags Flags; /* DRIVER_FLAG_POOL_CONNECTIONS: one instance serves every request */
    PDriverWideStr Error;
} TFileDriverInfo;

#pragma pack(pop)

typedef void* TFileDriverHandle;

typedef TFileDriverHandle (*TCreateFileDriverFunc)(PDriverWideStr name,
                                                   TFileDriverCreateParameters* parameters,
                                                   TFileDriverInfo* info);
typedef void (*TFreeFileDriverFunc)(TFileDriverHandle driver);
typedef TDriverBool (*TFileArchiveFunc)(TFileDriverHandle driver, PDriverWideStr filePath,
                                        char16_t* archiveIDBuffer, char16_t* errorBuffer);
typedef TDriverBool (*TFileRetrieveFunc)(TFileDriverHandle driver, PDriverWideStr archiveID,
                                         char16_t* filePathBuffer, char16_t* errorBuffer);
typedef TDriverBool (*TFileDeleteFunc)(TFileDriverHandle driver, PDriverWideStr archiveID,
                                       char16_t* errorBuffer);

#ifdef __cplusplus
} /* extern "C" */
} /* namespace FileDriverIntf */
#define QV_FILE_DRIVER_NS FileDriverIntf::
#else
#define QV_FILE_DRIVER_NS
#endif

#define QV_FILE_DRIVER_LAYOUT(type, size)                                                                    \
    QV_DRIVER_ASSERT(sizeof(QV_FILE_DRIVER_NS type) == (size), #type " size")
#define QV_FILE_DRIVER_AT(type, field, offset)                                                               \
    QV_DRIVER_ASSERT(offsetof(QV_FILE_DRIVER_NS type, field) == (offset), #type "." #field " offset")

QV_FILE_DRIVER_LAYOUT(TFileDriverCreateParameters, 68);
QV_FILE_DRIVER_AT(TFileDriverCreateParameters, Name, 24);
QV_FILE_DRIVER_AT(TFileDriverCreateParameters, Password, 48);
QV_FILE_DRIVER_AT(TFileDriverCreateParameters, LicenseCount, 56);
QV_FILE_DRIVER_AT(TFileDriverCreateParameters, Config, 60);

QV_FILE_DRIVER_LAYOUT(TFileDriverInfo, 53);
QV_FILE_DRIVER_AT(TFileDriverInfo, Valid, 40);
QV_FILE_DRIVER_AT(TFileDriverInfo, Flags, 41);
QV_FILE_DRIVER_AT(TFileDriverInfo, Error, 45);

#endif /* QUORVANE_SERVER_STORAGE_FILEDRIVER_INTERFACE_H */
