// The server's table of request paths and ids, handed once to the wire layer's lookups, and the
// ids that the dispatch itself names.
#pragma once

#include "Socket.Request.h"

#include <cstdint>
#include <vector>

namespace RequestID {
inline constexpr int32_t Login = 201;
inline constexpr int32_t Logout = 202;
inline constexpr int32_t GranteeRelationAdd = 207;
inline constexpr int32_t GranteeRelationDelete = 209;
inline constexpr int32_t GranteeRead = 210;
inline constexpr int32_t GranteeAdd = 211;
inline constexpr int32_t GranteeEdit = 212;
inline constexpr int32_t GranteeDelete = 213;
inline constexpr int32_t GranteeMembers = 214;
inline constexpr int32_t GranteeMemberOf = 215;
inline constexpr int32_t GranteePasswordChange = 216;
inline constexpr int32_t GranteePasswordReset = 217;
inline constexpr int32_t SessionsRead = 219;
inline constexpr int32_t KeepAlive = 220;
inline constexpr int32_t GranteeLanguageChange = 221;
inline constexpr int32_t Message = 10000;
inline constexpr int32_t Restart = 11000;
} // namespace RequestID

// Every row of the table, in no particular order.
const std::vector<TRequestMapping>& ServerRequestMappings();
// Fills the wire layer's lookups from the table; later calls do nothing.
void RegisterServerRequestMappings();
