// A request and a response without a connection that open their straight text path to a caller:
// the tests hold it to the driver's, the benchmarks time both.
#pragma once

#include "Communication/Socket.Request.h"

struct TRequestProbe : TSocketRequest {
    TRequestProbe() : TSocketRequest(nullptr) {}
    using TSocketRequest::ReadWireText;
    using TSocketRequest::WriteWireText;
};

struct TResponseProbe : TSocketResponse {
    TResponseProbe() : TSocketResponse(nullptr) {}
    using TSocketResponse::ReadWireText;
    using TSocketResponse::WriteWireText;
};
