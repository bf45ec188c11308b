#pragma once

#include "base/text.h"

namespace velbrook {

// An address read from a service's JSON as it goes out in a request: every byte beyond ASCII of its
// UTF-8 form percent-encoded, as servers expect; empty when it cannot be written in UTF-8.
Text UrlForRequest(const Text& url);

}  // namespace velbrook
