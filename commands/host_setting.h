#pragma once

#include <string_view>

namespace velbrook {

// Whether `value` names a web host the way the service settings take one: a host name, a dotted IPv4
// address or a bracketed IPv6 address, then optionally ":" and a port from 1 to 65535. Nothing else is
// allowed (no scheme, path, user, blank or control character), because the value goes straight into
// "http://" + value + path.
bool IsHostSetting(std::string_view value);

}  // namespace velbrook
