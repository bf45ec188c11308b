#pragma once

#include "base/text.h"

namespace velbrook {

// The absolute URL that `reference` names when it is read on the page at `base`, as a browser reads a
// redirect's Location: an absolute URL stays as it is, a relative one ("/a", "a", "//host/a", "?q")
// takes the missing parts from `base`. Blanks and bytes beyond ASCII in `reference` come back
// percent-encoded, so that the URL can stand on a request line. Empty when `base` is no absolute URL
// or `reference` cannot be read against it.
Text ResolveUrlReference(const Text& base, const Text& reference);

}  // namespace velbrook
