/*
 * Checks a host setting by splitting it into a host and an optional port, then testing the host by
 * its form: a bracketed host must parse as IPv6, and any other must be a dotted IPv4 address or a
 * host name of letter, digit and hyphen labels. Each check works on views of the one value and
 * rejects empty parts, so "host:" and "[::1]:" fail at the port.
 */
#include "commands/host_setting.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace velbrook {
namespace {

constexpr std::size_t kMaxHostNameBytes = 253;
constexpr std::size_t kMaxLabelBytes = 63;
constexpr std::size_t kMaxPortDigits = 5;
constexpr unsigned kMaxPort = 65535;
constexpr unsigned kMaxAddressByte = 255;
constexpr std::size_t kAddressBytes = 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

bool IsPort(std::string_view text) {
  // The length cap keeps stoul in range, and the leading-zero test refuses both "0" and padded
  // ports such as "080"; "65536" passes the digits and fails the bound.
  if (!AllDigits(text) || text.size() > kMaxPortDigits || text.front() == '0') return false;
  return std::stoul(std::string(text)) <= kMaxPort;
}

// Four decimal bytes without leading zeros, which some resolvers would read as octal.
bool IsIpv4Address(std::string_view text) {
  std::size_t parts = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // Three digits at most, so stoul cannot overflow; an empty part, as in "1..2.3", fails
    // AllDigits, and "1.2.3" fails at the count below.
    if (!AllDigits(part) || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return false;
    if (std::stoul(std::string(part)) > kMaxAddressByte) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts == kAddressBytes;
}

bool IsHostName(std::string_view text) {
  if (text.empty() || text.size() > kMaxHostNameBytes) return false;
  // Digits and dots alone read as an address, so they must make a valid one.
  if (std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || c == '.'; })) {
    return IsIpv4Address(text);
  }
  // Splits on dots, so an empty label, as from a trailing "example.com.", is refused.
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view label = text.substr(0, dot);
    if (label.empty() || label.size() > kMaxLabelBytes || label.front() == '-' || label.back() == '-') {
      return false;
    }
    if (!std::all_of(label.begin(), label.end(), [](char c) { return IsLetterOrDigit(c) || c == '-'; })) {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

bool IsIpv6Address(std::string_view text) {
  in6_addr address{};
  // A zone suffix after "%" is refused before inet_pton sees the text.
  return text.find('%') == std::string_view::npos &&
         inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

}  // namespace

bool IsHostSetting(std::string_view value) {
  std::string_view host = value;
  std::string_view port;
  bool bracketed = false;
  if (value.starts_with('[')) {
    const std::size_t close = value.find(']');
    if (close == std::string_view::npos) return false;
    host = value.substr(1, close - 1);
    const std::string_view rest = value.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (!IsPort(port)) return false;
    }
    bracketed = true;
  } else if (const std::size_t colon = value.rfind(':'); colon != std::string_view::npos) {
    host = value.substr(0, colon);
    port = value.substr(colon + 1);
    if (!IsPort(port)) return false;
  }
  return bracketed ? IsIpv6Address(host) : IsHostName(host);
}

}  // namespace velbrook
