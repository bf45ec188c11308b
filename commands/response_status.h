#pragma once

#include "base/text.h"

namespace velbrook {

// The status of the last response in a raw header block ("HTTP/1.1 404 Not Found..."); 0 when the
// block holds none.
int FinalStatus(const Text& rawHeaders);

bool IsSuccessStatus(int status);

}  // namespace velbrook
