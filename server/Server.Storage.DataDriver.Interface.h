/* The boundary between the server and a database driver library: the packed records both sides
 * exchange and the types of the 17 exports that a driver library provides by name (ExecuteDDL and
 * NextSequenceValue may be missing). The server and every driver include this one header, so the
 * layout exists once; the static_asserts at the end pin every size and offset.
 *
 * Plain C: a driver may be written in C or C++ and needs nothing else to build. Texts are
 * zero-terminated UTF-16 (a null pointer reads as an empty text); inline arrays of UTF-16 units end
 * with a zero unit unless the text fills them. Memory behind a pointer belongs to the side that
 * filled it and is freed only by that side: driver handles, results and schemas through their own
 * free export. No C++ exception and no signal may leave an export; failures travel as error texts.
 */
#ifndef QUORVANE_SERVER_STORAGE_DATADRIVER_INTERFACE_H
#define QUORVANE_SERVER_STORAGE_DATADRIVER_INTERFACE_H

#include <stddef.h>
#include <stdint.h>
#include <uchar.h>

#if defined(__cplusplus) && defined(QUORVANE_WITH_FOUNDATION)
/* Inside the server the 24-byte variant record is the foundation's own TVarData. */
#include "Common/Common.Variant.h"
#define QUORVANE_DRIVER_FOUNDATION_VARDATA 1
#endif

#ifdef __cplusplus
namespace DriverIntf {
extern "C" {
#endif

enum TDriverTextCapacity {
    MAX_KIND_LEN = 20,
    MAX_FIELD_LEN = 128,
    MAX_DESCRIPTION_LEN = 256,
    MAX_INDEX_LEN = 30,
    MAX_INDEX_FIELDS_LEN = 256,
    MAX_TABLE_LEN = 30,
    MAX_CONSTRAINT_LEN = 30,
    MAX_CONSTRAINT_FIELDS_LEN = 256
};

/* The bits of TDriverInfo.Flags */
enum TDriverInfoFlag {
    DRIVER_FLAG_POOL_CONNECTIONS = 0x1u,
    DRIVER_FLAG_READ_SCHEMA = 0x4u,
    DRIVER_FLAG_SQL_DATABASE = 0x8u
};

/* TValue.Type */
enum TValueType {
    vtEmpty = 0xFFFFu,
    vtNull = 0u,
    vtInt8 = 1u,
    vtInt16 = 2u,
    vtInt32 = 3u,
    vtInt64 = 4u,
    vtCurrency = 8u,
    vtBool = 16u,
    vtUInt8 = 17u,
    vtUInt16 = 18u,
    vtUInt32 = 19u,
    vtUInt64 = 20u,
    vtFloat = 32u,
    vtDouble = 33u,
    vtDate = 34u,
    vtTime = 35u,
    vtDateTime = 36u,
    vtAnsiString = 256u,
    vtWideString = 257u,
    vtBytes = 2560u,
    vtGuid = 2561u
};

/* TDriverParameter.Kind */
enum TDriverParameterKind { DRIVER_PARAM_IN = 0u, DRIVER_PARAM_OUT = 1u, DRIVER_PARAM_INOUT = 2u };

/* Marks a driver library's exports; a driver built with hidden visibility exports only these. */
#define QV_DRIVER_EXPORT __attribute__((visibility("default")))

typedef const char16_t* PDriverWideStr;
typedef uint8_t TDriverBool; /* 0 false, any other value true */
typedef uint32_t TDriverInfoFlags;

#pragma pack(push, 1)

#ifdef QUORVANE_DRIVER_FOUNDATION_VARDATA
} /* extern "C" */
using ::TVarData;
extern "C" {
#else
/* The 24-byte automation variant: type code at 0, value from 8. Empty is type 0 with zero value;
 * the error kind is type 10 with the code in VInt64. */
typedef struct TVarData {
    uint16_t VType;
    uint16_t Reserved1;
    uint16_t Reserved2;
    uint16_t Reserved3;
    union {
        int64_t VInt64;
        double VDouble;
        void* VPointer;
        uint8_t VBytes[16];
    };
} TVarData;
#endif

typedef void* (*TDriverAllocMem)(int64_t size);
typedef void* (*TDriverReallocMem)(void* pointer, int64_t size);
typedef int32_t (*TDriverFreeMem)(void* pointer);

typedef struct TDriverCreateParameters {
    TDriverAllocMem AllocMemory;
    TDriverReallocMem ReallocMemory;
    TDriverFreeMem FreeMemory;
    PDriverWideStr Name;
    PDriverWideStr Host;
    PDriverWideStr User;
    PDriverWideStr Password;
    PDriverWideStr Charset;
    int32_t LicenseCount;
    PDriverWideStr Config;
} TDriverCreateParameters;

typedef struct TDriverTable {
    PDriverWideStr Grant;
    PDriverWideStr Create;
    PDriverWideStr Drop;
    PDriverWideStr AddColumn;
    PDriverWideStr DropColumn;
    PDriverWideStr AddPrimaryKeyConstraint;
    PDriverWideStr AddForeignKeyConstraint;
    PDriverWideStr AddUniqueConstraint;
    PDriverWideStr DropConstraint;
    PDriverWideStr CreateUniqueIndex;
    PDriverWideStr CreateIndex;
    PDriverWideStr DropIndex;
    PDriverWideStr SetDefault;
    PDriverWideStr DropDefault;
    PDriverWideStr SetNullable;
    PDriverWideStr DropNullable;
} TDriverTable;

typedef struct TDriverTypes {
    PDriverWideStr FixString;
    PDriverWideStr VarString;
    PDriverWideStr Integer;
    PDriverWideStr Largeint;
    PDriverWideStr Numeric;
    PDriverWideStr Currency;
    PDriverWideStr Float;
    PDriverWideStr Double;
    PDriverWideStr Date;
    PDriverWideStr Time;
    PDriverWideStr DateTime;
    PDriverWideStr Boolean;
    PDriverWideStr Clob;
    PDriverWideStr Blob;
} TDriverTypes;

typedef struct TDriverRules {
    PDriverWideStr NoAction;
    PDriverWideStr Restrict;
    PDriverWideStr Cascade;
    PDriverWideStr SetNull;
    PDriverWideStr SetDefault;
} TDriverRules;

typedef struct TDriverFormats {
    PDriverWideStr Date;
    PDriverWideStr Time;
    PDriverWideStr DateTime;
} TDriverFormats;

typedef struct TDriverSequence {
    PDriverWideStr Create;
    PDriverWideStr AlterStart;
    PDriverWideStr AlterIncrement;
    PDriverWideStr Drop;
    PDriverWideStr Grant;
} TDriverSequence;

typedef struct TDriverOperators {
    PDriverWideStr Containing;
    PDriverWideStr ContainingCaseInsensitive;
    PDriverWideStr StartsWith;
    PDriverWideStr StartsWithCaseInsensitive;
    PDriverWideStr EndsWith;
    PDriverWideStr EndsWithCaseInsensitive;
} TDriverOperators;

typedef struct TDriverSyntax {
    PDriverWideStr SelectOffset;
    PDriverWideStr WhereOffset;
    PDriverWideStr SelectLimit;
    PDriverWideStr WhereLimit;
    TDriverTable Table;
    TDriverTypes Types;
    TDriverRules Rules;
    TDriverFormats Formats;
    TDriverSequence Sequence;
    TDriverOperators Operators;
    char16_t QuotedChar;
    TDriverBool MergeSupport;
} TDriverSyntax;

typedef struct TDriverInfo {
    char16_t Kind[MAX_KIND_LEN];
    TDriverInfoFlags Flags;
    TDriverBool Valid;
    PDriverWideStr Error;
    const TDriverSyntax* Syntax;
} TDriverInfo;

typedef struct TDateStamp {
    uint16_t Year;
    uint16_t Month;
    uint16_t Day;
} TDateStamp;

typedef struct TTimeStamp {
    uint16_t Hour;
    uint16_t Minute;
    uint16_t Second;
    uint16_t Milliseconds;
} TTimeStamp;

typedef struct TDateTimeStamp {
    uint16_t Year;
    uint16_t Month;
    uint16_t Day;
    uint16_t Hour;
    uint16_t Minute;
    uint16_t Second;
    uint16_t Milliseconds;
} TDateTimeStamp;

typedef struct TAnsiString {
    uint32_t Size; /* bytes */
    const char* Data;
} TAnsiString;

typedef struct TWideString {
    uint32_t Size; /* UTF-16 units */
    const char16_t* Data;
} TWideString;

typedef struct TBytes {
    uint32_t Size; /* bytes */
    const uint8_t* Data;
} TBytes;

typedef struct TValue {
    uint16_t Type;
    union {
        uint16_t AsBool;
        int8_t AsInt8;
        uint8_t AsUInt8;
        int16_t AsInt16;
        uint16_t AsUInt16;
        int32_t AsInt32;
        uint32_t AsUInt32;
        int64_t AsInt64;
        uint64_t AsUInt64;
        int64_t AsCurrency; /* the amount times 10000 */
        float AsFloat;
        double AsDouble;
        TDateStamp AsDate;
        TTimeStamp AsTime;
        TDateTimeStamp AsDateTime;
        TAnsiString AsAnsiString;
        TWideString AsWideString;
        TBytes AsBytes;
        const uint8_t* AsGuid; /* 16 bytes */
        uint8_t Payload[14];
    };
} TValue;

typedef struct TDriverParameter {
    PDriverWideStr Name;
    uint8_t Kind;
    TValue Value;
} TDriverParameter;

typedef struct TFieldInfo {
    PDriverWideStr Name;
    uint16_t Type;
} TFieldInfo;

typedef struct TDriverResult {
    int32_t FieldCount;
    const TFieldInfo* Fields;
    int32_t Fetched;
    PDriverWideStr Error;
} TDriverResult;

typedef struct TDriverTableField {
    char16_t Name[MAX_FIELD_LEN];
    char16_t Description[MAX_DESCRIPTION_LEN];
    uint8_t Type;
    int32_t Size;
    int32_t Scale;
    TDriverBool Nullable;
    TVarData DefaultValue;
} TDriverTableField;

typedef struct TDriverTableIndex {
    char16_t Name[MAX_INDEX_LEN];
    char16_t Fields[MAX_INDEX_FIELDS_LEN];
    TDriverBool IsUnique;
} TDriverTableIndex;

typedef struct TDriverTableConstraint {
    char16_t Name[MAX_CONSTRAINT_LEN];
    char16_t TableName[MAX_TABLE_LEN];
    char16_t FieldName[MAX_CONSTRAINT_FIELDS_LEN];
    TDriverBool IsPrimaryKey;
    TDriverBool IsForeignKey;
    TDriverBool IsUniqueKey;
    char16_t RefTableName[MAX_TABLE_LEN];
    char16_t RefFieldName[MAX_CONSTRAINT_FIELDS_LEN];
    uint8_t UpdateRule; /* 0 no action, 1 cascade, 2 set null, 3 set default, 4 restrict */
    uint8_t DeleteRule;
} TDriverTableConstraint;

#pragma pack(pop)

/* Handles are the driver's own objects; the server never looks inside them. */
typedef void* TDriverHandle;
typedef void* TTransactionHandle;
typedef void* TSQLResultHandle;
typedef void* TSchemaHandle;

/* The exports, in the order the server binds them. The names of the exports are the names without
 * the leading "T" and the trailing "Func". */
typedef TDriverHandle (*TCreateDriverFunc)(PDriverWideStr name, TDriverCreateParameters* parameters,
                                           TDriverInfo* info);
/* Optional beside the 17: CreateDatabase has the type of CreateDriver and makes the database that the
 * parameters name when it is not there yet, then connects as CreateDriver does. The server calls it
 * only for a storage attached with creation (the set-up, a storage add); every other attach goes
 * through CreateDriver, which never makes a database. A library without it is always created with
 * CreateDriver (one that has nothing to make, or that makes its database on its own). */
typedef TCreateDriverFunc TCreateDatabaseFunc;
typedef void (*TFreeDriverFunc)(TDriverHandle driver);
typedef TTransactionHandle (*TCreateTransactionFunc)(TDriverHandle driver);
typedef void (*TFreeTransactionFunc)(TTransactionHandle transaction);
typedef int32_t (*TStartTransactionFunc)(TTransactionHandle transaction);
/* Optional beside the 17: StartReadOnlyTransaction has the type of StartTransaction and starts a
 * transaction in which only reads follow; a library without it is started with StartTransaction. */
typedef TStartTransactionFunc TStartReadOnlyTransactionFunc;
typedef TDriverBool (*TCommitTransactionPhase1Func)(TTransactionHandle transaction);
typedef TDriverBool (*TCommitTransactionPhase2Func)(TTransactionHandle transaction);
typedef TDriverBool (*TRollbackTransactionFunc)(TTransactionHandle transaction);
typedef PDriverWideStr (*TTransactionErrorFunc)(TTransactionHandle transaction);
typedef TSQLResultHandle (*TExecuteSQLFunc)(TTransactionHandle transaction, PDriverWideStr sql,
                                            TDriverParameter* parameters, int32_t parameters_count,
                                            TDriverResult* info);
typedef TSQLResultHandle (*TExecuteProcedureFunc)(TTransactionHandle transaction, PDriverWideStr proc,
                                                  TDriverParameter* parameters, int32_t parameters_count,
                                                  TDriverResult* info);
typedef void (*TExecuteDDLFunc)(TTransactionHandle transaction, PDriverWideStr sql,
                                TDriverParameter* parameters, int32_t parameters_count);
/* The next row into data; *fetched gets the rows known so far, a count that may grow while the rows
 * are read. A negative count: the row could not be fetched, and the transaction's error says why. */
typedef void (*TReadSQLResultFunc)(TSQLResultHandle sql_result, TValue* data, int32_t* fetched);
typedef void (*TFreeSQLResultFunc)(TSQLResultHandle sql_result);
/* The variant is returned through storage the caller supplies, its address first: the same call as a
 * function returning the 24-byte record by value. */
typedef TVarData* (*TNextSequenceValueFunc)(TVarData* result, TDriverHandle driver, PDriverWideStr name);
typedef TSchemaHandle (*TGetSchemaFunc)(TTransactionHandle transaction, PDriverWideStr table,
                                        TDriverTableField** fields, int32_t* fields_count,
                                        TDriverTableIndex** indices, int32_t* indices_count,
                                        TDriverTableConstraint** constraints, int32_t* constraints_count);
typedef void (*TFreeSchemaFunc)(TSchemaHandle schema);

#ifdef __cplusplus
} /* extern "C" */
} /* namespace DriverIntf */
#define QV_DRIVER_ASSERT(cond, text) static_assert(cond, text)
#define QV_DRIVER_NS DriverIntf::
#else
#define QV_DRIVER_ASSERT(cond, text) _Static_assert(cond, text)
#define QV_DRIVER_NS
#endif

#define QV_DRIVER_LAYOUT(type, size) QV_DRIVER_ASSERT(sizeof(QV_DRIVER_NS type) == (size), #type " size")
#define QV_DRIVER_AT(type, field, offset)                                                                    \
    QV_DRIVER_ASSERT(offsetof(QV_DRIVER_NS type, field) == (offset), #type "." #field " offset")

QV_DRIVER_LAYOUT(TVarData, 24);
QV_DRIVER_AT(TVarData, VType, 0);
QV_DRIVER_AT(TVarData, VInt64, 8);

QV_DRIVER_LAYOUT(TDriverCreateParameters, 76);
QV_DRIVER_AT(TDriverCreateParameters, AllocMemory, 0);
QV_DRIVER_AT(TDriverCreateParameters, ReallocMemory, 8);
QV_DRIVER_AT(TDriverCreateParameters, FreeMemory, 16);
QV_DRIVER_AT(TDriverCreateParameters, Name, 24);
QV_DRIVER_AT(TDriverCreateParameters, Host, 32);
QV_DRIVER_AT(TDriverCreateParameters, User, 40);
QV_DRIVER_AT(TDriverCreateParameters, Password, 48);
QV_DRIVER_AT(TDriverCreateParameters, Charset, 56);
QV_DRIVER_AT(TDriverCreateParameters, LicenseCount, 64);
QV_DRIVER_AT(TDriverCreateParameters, Config, 68);

QV_DRIVER_LAYOUT(TDriverInfo, 61);
QV_DRIVER_AT(TDriverInfo, Kind, 0);
QV_DRIVER_AT(TDriverInfo, Flags, 40);
QV_DRIVER_AT(TDriverInfo, Valid, 44);
QV_DRIVER_AT(TDriverInfo, Error, 45);
QV_DRIVER_AT(TDriverInfo, Syntax, 53);

QV_DRIVER_LAYOUT(TDriverTable, 128);
QV_DRIVER_AT(TDriverTable, Grant, 0);
QV_DRIVER_AT(TDriverTable, Create, 8);
QV_DRIVER_AT(TDriverTable, Drop, 16);
QV_DRIVER_AT(TDriverTable, AddColumn, 24);
QV_DRIVER_AT(TDriverTable, DropColumn, 32);
QV_DRIVER_AT(TDriverTable, AddPrimaryKeyConstraint, 40);
QV_DRIVER_AT(TDriverTable, AddForeignKeyConstraint, 48);
QV_DRIVER_AT(TDriverTable, AddUniqueConstraint, 56);
QV_DRIVER_AT(TDriverTable, DropConstraint, 64);
QV_DRIVER_AT(TDriverTable, CreateUniqueIndex, 72);
QV_DRIVER_AT(TDriverTable, CreateIndex, 80);
QV_DRIVER_AT(TDriverTable, DropIndex, 88);
QV_DRIVER_AT(TDriverTable, SetDefault, 96);
QV_DRIVER_AT(TDriverTable, DropDefault, 104);
QV_DRIVER_AT(TDriverTable, SetNullable, 112);
QV_DRIVER_AT(TDriverTable, DropNullable, 120);

QV_DRIVER_LAYOUT(TDriverTypes, 112);
QV_DRIVER_AT(TDriverTypes, FixString, 0);
QV_DRIVER_AT(TDriverTypes, VarString, 8);
QV_DRIVER_AT(TDriverTypes, Integer, 16);
QV_DRIVER_AT(TDriverTypes, Largeint, 24);
QV_DRIVER_AT(TDriverTypes, Numeric, 32);
QV_DRIVER_AT(TDriverTypes, Currency, 40);
QV_DRIVER_AT(TDriverTypes, Float, 48);
QV_DRIVER_AT(TDriverTypes, Double, 56);
QV_DRIVER_AT(TDriverTypes, Date, 64);
QV_DRIVER_AT(TDriverTypes, Time, 72);
QV_DRIVER_AT(TDriverTypes, DateTime, 80);
QV_DRIVER_AT(TDriverTypes, Boolean, 88);
QV_DRIVER_AT(TDriverTypes, Clob, 96);
QV_DRIVER_AT(TDriverTypes, Blob, 104);

QV_DRIVER_LAYOUT(TDriverRules, 40);
QV_DRIVER_AT(TDriverRules, NoAction, 0);
QV_DRIVER_AT(TDriverRules, Restrict, 8);
QV_DRIVER_AT(TDriverRules, Cascade, 16);
QV_DRIVER_AT(TDriverRules, SetNull, 24);
QV_DRIVER_AT(TDriverRules, SetDefault, 32);

QV_DRIVER_LAYOUT(TDriverFormats, 24);
QV_DRIVER_AT(TDriverFormats, Date, 0);
QV_DRIVER_AT(TDriverFormats, Time, 8);
QV_DRIVER_AT(TDriverFormats, DateTime, 16);

QV_DRIVER_LAYOUT(TDriverSequence, 40);
QV_DRIVER_AT(TDriverSequence, Create, 0);
QV_DRIVER_AT(TDriverSequence, AlterStart, 8);
QV_DRIVER_AT(TDriverSequence, AlterIncrement, 16);
QV_DRIVER_AT(TDriverSequence, Drop, 24);
QV_DRIVER_AT(TDriverSequence, Grant, 32);

QV_DRIVER_LAYOUT(TDriverOperators, 48);
QV_DRIVER_AT(TDriverOperators, Containing, 0);
QV_DRIVER_AT(TDriverOperators, ContainingCaseInsensitive, 8);
QV_DRIVER_AT(TDriverOperators, StartsWith, 16);
QV_DRIVER_AT(TDriverOperators, StartsWithCaseInsensitive, 24);
QV_DRIVER_AT(TDriverOperators, EndsWith, 32);
QV_DRIVER_AT(TDriverOperators, EndsWithCaseInsensitive, 40);

QV_DRIVER_LAYOUT(TDriverSyntax, 427);
QV_DRIVER_AT(TDriverSyntax, SelectOffset, 0);
QV_DRIVER_AT(TDriverSyntax, WhereOffset, 8);
QV_DRIVER_AT(TDriverSyntax, SelectLimit, 16);
QV_DRIVER_AT(TDriverSyntax, WhereLimit, 24);
QV_DRIVER_AT(TDriverSyntax, Table, 32);
QV_DRIVER_AT(TDriverSyntax, Types, 160);
QV_DRIVER_AT(TDriverSyntax, Rules, 272);
QV_DRIVER_AT(TDriverSyntax, Formats, 312);
QV_DRIVER_AT(TDriverSyntax, Sequence, 336);
QV_DRIVER_AT(TDriverSyntax, Operators, 376);
QV_DRIVER_AT(TDriverSyntax, QuotedChar, 424);
QV_DRIVER_AT(TDriverSyntax, MergeSupport, 426);

QV_DRIVER_LAYOUT(TDateStamp, 6);
QV_DRIVER_AT(TDateStamp, Year, 0);
QV_DRIVER_AT(TDateStamp, Month, 2);
QV_DRIVER_AT(TDateStamp, Day, 4);
QV_DRIVER_LAYOUT(TTimeStamp, 8);
QV_DRIVER_AT(TTimeStamp, Hour, 0);
QV_DRIVER_AT(TTimeStamp, Minute, 2);
QV_DRIVER_AT(TTimeStamp, Second, 4);
QV_DRIVER_AT(TTimeStamp, Milliseconds, 6);
QV_DRIVER_LAYOUT(TDateTimeStamp, 14);
QV_DRIVER_AT(TDateTimeStamp, Year, 0);
QV_DRIVER_AT(TDateTimeStamp, Month, 2);
QV_DRIVER_AT(TDateTimeStamp, Day, 4);
QV_DRIVER_AT(TDateTimeStamp, Hour, 6);
QV_DRIVER_AT(TDateTimeStamp, Minute, 8);
QV_DRIVER_AT(TDateTimeStamp, Second, 10);
QV_DRIVER_AT(TDateTimeStamp, Milliseconds, 12);
QV_DRIVER_LAYOUT(TAnsiString, 12);
QV_DRIVER_AT(TAnsiString, Size, 0);
QV_DRIVER_AT(TAnsiString, Data, 4);
QV_DRIVER_LAYOUT(TWideString, 12);
QV_DRIVER_AT(TWideString, Size, 0);
QV_DRIVER_AT(TWideString, Data, 4);
QV_DRIVER_LAYOUT(TBytes, 12);
QV_DRIVER_AT(TBytes, Size, 0);
QV_DRIVER_AT(TBytes, Data, 4);

QV_DRIVER_LAYOUT(TValue, 16);
QV_DRIVER_AT(TValue, Type, 0);
QV_DRIVER_AT(TValue, AsBool, 2);
QV_DRIVER_AT(TValue, AsInt64, 2);
QV_DRIVER_AT(TValue, AsDouble, 2);
QV_DRIVER_AT(TValue, AsDateTime, 2);
QV_DRIVER_AT(TValue, AsWideString, 2);
QV_DRIVER_AT(TValue, AsGuid, 2);

QV_DRIVER_LAYOUT(TDriverParameter, 25);
QV_DRIVER_AT(TDriverParameter, Name, 0);
QV_DRIVER_AT(TDriverParameter, Kind, 8);
QV_DRIVER_AT(TDriverParameter, Value, 9);

QV_DRIVER_LAYOUT(TFieldInfo, 10);
QV_DRIVER_AT(TFieldInfo, Name, 0);
QV_DRIVER_AT(TFieldInfo, Type, 8);

QV_DRIVER_LAYOUT(TDriverResult, 24);
QV_DRIVER_AT(TDriverResult, FieldCount, 0);
QV_DRIVER_AT(TDriverResult, Fields, 4);
QV_DRIVER_AT(TDriverResult, Fetched, 12);
QV_DRIVER_AT(TDriverResult, Error, 16);

QV_DRIVER_LAYOUT(TDriverTableField, 802);
QV_DRIVER_AT(TDriverTableField, Name, 0);
QV_DRIVER_AT(TDriverTableField, Description, 256);
QV_DRIVER_AT(TDriverTableField, Type, 768);
QV_DRIVER_AT(TDriverTableField, Size, 769);
QV_DRIVER_AT(TDriverTableField, Scale, 773);
QV_DRIVER_AT(TDriverTableField, Nullable, 777);
QV_DRIVER_AT(TDriverTableField, DefaultValue, 778);

QV_DRIVER_LAYOUT(TDriverTableIndex, 573);
QV_DRIVER_AT(TDriverTableIndex, Name, 0);
QV_DRIVER_AT(TDriverTableIndex, Fields, 60);
QV_DRIVER_AT(TDriverTableIndex, IsUnique, 572);

QV_DRIVER_LAYOUT(TDriverTableConstraint, 1209);
QV_DRIVER_AT(TDriverTableConstraint, Name, 0);
QV_DRIVER_AT(TDriverTableConstraint, TableName, 60);
QV_DRIVER_AT(TDriverTableConstraint, FieldName, 120);
QV_DRIVER_AT(TDriverTableConstraint, IsPrimaryKey, 632);
QV_DRIVER_AT(TDriverTableConstraint, IsForeignKey, 633);
QV_DRIVER_AT(TDriverTableConstraint, IsUniqueKey, 634);
QV_DRIVER_AT(TDriverTableConstraint, RefTableName, 635);
QV_DRIVER_AT(TDriverTableConstraint, RefFieldName, 695);
QV_DRIVER_AT(TDriverTableConstraint, UpdateRule, 1207);
QV_DRIVER_AT(TDriverTableConstraint, DeleteRule, 1208);

#endif /* QUORVANE_SERVER_STORAGE_DATADRIVER_INTERFACE_H */
