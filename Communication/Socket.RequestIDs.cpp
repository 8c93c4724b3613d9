// The socket protocol's request table, one for client and server: every request by its named id and
// its path.
#include "Communication/Socket.RequestIDs.h"

#include "Communication/Socket.Request.h"

#include <mutex>
#include <string_view>

namespace {

constexpr bool SamePath(const char* A, const char* B) {
    return std::string_view(A) == std::string_view(B);
}

// A second row with an id or a path would make the lookups refuse the whole table at start-up;
// the compiler refuses it first.
constexpr bool UniqueIDsAndPaths() {
    for (size_t i = 0; i < RequestPathCount; ++i)
        for (size_t j = i + 1; j < RequestPathCount; ++j)
            if (RequestPaths[i].ID == RequestPaths[j].ID ||
                SamePath(RequestPaths[i].Path, RequestPaths[j].Path))
                return false;
    return true;
}
static_assert(UniqueIDsAndPaths(), "every request id and every path has one row");

} // namespace

const std::vector<TRequestMapping>& RequestMappingRows() {
    static const std::vector<TRequestMapping> rows = [] {
        std::vector<TRequestMapping> built;
        built.reserve(RequestPathCount);
        for (const TRequestPath& row : RequestPaths)
            built.push_back({row.ID, QString::fromLatin1(row.Path),
                             row.Body == TRequestBody::DecodeToParams
                                 ? TRequestMappingOptions{rmoDecodeBodyToParams}
                                 : TRequestMappingOptions{}});
        return built;
    }();
    return rows;
}

void RegisterRequestMappings() {
    static std::once_flag once;
    std::call_once(once, [] { TRequestMappings::InitMappings(RequestMappingRows()); });
}
