// A small request-path table for the tests: some of the server's rows and its wildcard rows.
#pragma once

#include "Communication/Socket.Request.h"
#include "Communication/Socket.RequestIDs.h"

#include <gtest/gtest.h>

// Fills the static request-path table before each test and empties it afterwards; a derived
// fixture that overrides either step has to call this one too.
class TMappedTest : public ::testing::Test {
protected:
    static constexpr int32_t RecordRead = RequestID::RecordRead;
    static constexpr int32_t Login = RequestID::Login;
    static constexpr int32_t App = RequestID::App;
    static constexpr int32_t AppAny = RequestID::AppOverHTTP;
    static constexpr int32_t Any = RequestID::WebRoot;
    static constexpr int32_t WebAny = RequestID::WebApp;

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
    // The table is static and does not go away with the fixture object.
    void TearDown() override { TRequestMappings::ClearMappings(); }
};
