#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "web/internet.h"

namespace velbrook {

// What the downloader needs from the final response's header block.
struct ResponseHead {
  std::string contentType;  // as sent, without the blanks around it; empty when none
  // Whether the body is sent as the resource itself, without a Content-Encoding other than identity,
  // so that the announced length is the length of what is written.
  bool identityEncoding = true;
  // The first byte position of a Content-Range "bytes FIRST-LAST/LENGTH"; nullopt when there is none
  // or it does not parse.
  std::optional<std::uint64_t> rangeFirst;
};

// Reads the header block of an HTTP request handle's final response.
ResponseHead ReadResponseHead(inet::Handle request);

}  // namespace velbrook
