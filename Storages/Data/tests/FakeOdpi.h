// A stand-in for the Oracle client interface library: every call the Oracle driver makes is
// recorded as one line with its arguments, and statements answer what the test scripted for them
// (columns, rows, output values, failures). Loaded by the driver in place of the real library and
// reached by the tests through FakeOdpi().
#pragma once

#include "Storages/Data/Data.Access.Oracle.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct TFakeCell {
    dpiNativeTypeNum Native = DPI_NATIVE_TYPE_NULL;
    bool Null = false;
    // The value cannot be read: the call that hands it out fails.
    bool ReadFails = false;
    int64_t Int = 0;
    double Double = 0;
    // Text or bytes, and the content of a large object.
    std::string Bytes;
    dpiTimestamp Stamp{};
    dpiIntervalDS IntervalDS{};
    dpiIntervalYM IntervalYM{};
};

struct TFakeColumn {
    std::string Name;
    dpiOracleTypeNum Oracle = DPI_ORACLE_TYPE_VARCHAR;
    dpiNativeTypeNum DefaultNative = DPI_NATIVE_TYPE_BYTES;
    int16_t Precision = 0;
    int8_t Scale = 0;
    uint8_t FsPrecision = 0;
    uint32_t SizeInChars = 0;
    uint32_t ClientSize = 0;
    int NullOk = 1;
};

// What a statement whose text contains Match answers.
struct TFakeScript {
    std::string Match;
    std::vector<TFakeColumn> Columns;
    std::vector<std::vector<TFakeCell>> Rows;
    // The statement information; by default taken from the text's first word.
    std::optional<dpiStmtInfo> Info;
    // Values written into the bound variables of these names when the statement runs.
    std::map<std::string, TFakeCell> Outputs;
    bool FailPrepare = false;
    bool FailExecute = false;
    // What the cursor position reports after a scroll to the last row; the row count when unset.
    std::optional<uint32_t> Position;
};

struct TFakeOdpi {
    std::vector<std::string> Calls;
    std::vector<TFakeScript> Scripts;
    // Calls by name that fail, with their message.
    std::map<std::string, std::string> Failures;
    int CommitNeeded = 1;

    void Reset() {
        Calls.clear();
        Scripts.clear();
        Failures.clear();
        CommitNeeded = 1;
    }
};

using TFakeOdpiFunc = TFakeOdpi* (*)();
