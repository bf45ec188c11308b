#pragma once

#include "base/text.h"

namespace velbrook {

// A response body that is UTF-8 (the playlist page, a resolver's JSON answer) as a Text in GB18030,
// up to its first zero byte. Empty when the body is not UTF-8. The body is consumed, so a large page
// is held at most twice at once.
Text TextOfUtf8Body(Bytes body);

}  // namespace velbrook
