// A small request-path table for the tests: some of the server's rows and its wildcard rows.
#pragma once

#include "Socket.Request.h"

#include <gtest/gtest.h>

class TMappedTest : public ::testing::Test {
protected:
    static constexpr int32_t RecordRead = 1001;
    static constexpr int32_t Login = 201;
    static constexpr int32_t App = 300;
    static constexpr int32_t AppAny = 301;
    static constexpr int32_t Any = 302;
    static constexpr int32_t WebAny = 303;

    void SetUp() override {
        TRequestMappings::InitMappings({
            {RecordRead, QStringLiteral("/record/read"), {rmoDecodeBodyToParams}},
            {Login, QStringLiteral("/login"), {rmoDecodeBodyToParams}},
            {App, QStringLiteral("/app"), {rmoDecodeBodyToParams}},
            {AppAny, QStringLiteral("/app/*"), {}},
            {Any, QStringLiteral("/*"), {}},
            {WebAny, QStringLiteral("/web/*"), {}},
        });
    }
    void TearDown() override { TRequestMappings::ClearMappings(); }
};
