// What the directory storage driver decides by itself, apart from the directory: the storage's
// host text, the ID column and the UTF-16 texts of the driver boundary.
#pragma once

#include "Storages/Data/DirectoryServices.h"

#include <string>

namespace zev::ds::driver {

struct HostSetting {
    int32_t kind = ActiveDirectory;
    bool ssl = false;
    bool known = true;
    std::string host; // the server, with ":port" when the host text gives one
};

// "AD:server", "LDAP:server" or "LDAPS:server", each optionally with ":port" after the server.
HostSetting ParseHost(const std::string& host);

// The ID column: a UUID as its 32 hexadecimal digits in upper case, up to 32 hexadecimal digits
// padded with "0" on the left, anything else the first 32 digits of its SHA-256 in upper case.
std::string GranteeID(const std::string& id);

std::string Utf8(const char16_t* text, size_t length);
std::string Utf8(const char16_t* text);
std::u16string Utf16(const std::string& text);

} // namespace zev::ds::driver
