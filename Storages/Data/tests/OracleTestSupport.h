// The Oracle driver library as the server loads it, over the recording stand-in of the client
// interface library: the stand-in's script and call record, a driver per test and helpers to read
// what was recorded.
#pragma once

#include "Storages/Data/tests/FakeOdpi.h"
#include "Storages/Data/tests/FirebirdTestSupport.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>

inline TFakeOdpi& Fake() {
    static TFakeOdpi* state = [] {
        void* library = dlopen(QUORVANE_FAKE_ODPI, RTLD_NOW);
        return library ? reinterpret_cast<TFakeOdpiFunc>(dlsym(library, "FakeOdpi"))() : nullptr;
    }();
    return *state;
}

inline TRef<TDataDriver> LoadOracle(const QString& charset = QStringLiteral("UTF8"), int32_t licenses = 4) {
    return TRef<TDataDriver>(new TDataDriver(
        QStringLiteral(QUORVANE_ORACLE_DRIVER), QStringLiteral("ORCL"), QStringLiteral("db.example:1521"),
        QStringLiteral("SCOTT"), QStringLiteral("tiger"), charset, true, licenses, QString(), {}));
}

class OracleTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QUORVANE_ODPIC_LIBRARY", QUORVANE_FAKE_ODPI, 1);
        Fake().Reset();
        Driver = LoadOracle();
        ASSERT_TRUE(Driver->Valid()) << Driver->Error().toStdString();
        Fake().Calls.clear();
    }
    void TearDown() override { unsetenv("QUORVANE_ODPIC_LIBRARY"); }

    // The calls recorded since mark, in order.
    static std::vector<std::string> CallsSince(size_t mark) {
        const auto& calls = Fake().Calls;
        return std::vector<std::string>(calls.begin() + std::ptrdiff_t(std::min(mark, calls.size())),
                                        calls.end());
    }
    // The recorded calls that begin with prefix.
    static std::vector<std::string> Calls(const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& call : Fake().Calls)
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }
    // The position of the first recorded call beginning with prefix at or after from; npos if none.
    static size_t Find(const std::string& prefix, size_t from = 0) {
        const auto& calls = Fake().Calls;
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0) return i;
        return std::string::npos;
    }

    TRef<TDataDriver> Driver;
};

inline TFakeCell Bytes(const std::string& text) {
    TFakeCell c;
    c.Native = DPI_NATIVE_TYPE_BYTES;
    c.Bytes = text;
    return c;
}

inline TFakeCell Int(int64_t value) {
    TFakeCell c;
    c.Native = DPI_NATIVE_TYPE_INT64;
    c.Int = value;
    return c;
}
