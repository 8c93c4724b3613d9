/* The boundary between the server and the ACME client library "quorvane.acme.so": the two exports
   the server looks up and the four routines it hands over. Texts are zero-terminated UTF-8. A
   library includes this header alone. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A zero-filled block of that many bytes; the library releases it with the free routine. */
typedef void* (*TAllocCallback)(int64_t ASize);
typedef void (*TFreeCallback)(void* ABlock);
/* Both answer the HTTP status, or 500 when the exchange failed (an error status included); the
   body and the header lines (each ending in CR LF) come in new blocks with a terminating zero
   beyond their sizes, and stay untouched after a failure. */
typedef int32_t (*THttpGetCallback)(const char* AUrl, char** AResponse, int64_t* AResponseSize,
                                    char** AHeaders, int64_t* AHeadersSize);
typedef int32_t (*THttpPostCallback)(const char* AUrl, const char* AContentType, const char* ABody,
                                     const char* const* AHeaders, int32_t AHeaderCount, char** AResponse,
                                     int64_t* AResponseSize, char** AResponseHeaders,
                                     int64_t* AResponseHeadersSize);

/* "Init": once after every load, before "IssueCertificate". */
typedef void (*TInitFunc)(TAllocCallback AAlloc, TFreeCallback AFree, THttpGetCallback AGet,
                          THttpPostCallback APost, const char* AChallengeFolder);
/* "IssueCertificate": writes the certificate and its private key to the two output files. The
   result is not read: the two files existing afterwards is the success. */
typedef int32_t (*TIssueCertificateFunc)(const char* AAccountKeyFile, const char* ALetsEncrypt,
                                         const char* ACertFile, const char* AKeyFile);

#ifdef __cplusplus
}
#endif
