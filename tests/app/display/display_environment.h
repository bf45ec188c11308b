#pragma once

#include <string>

#include "tests/app/display/display_server.h"

namespace velbrook::test {

// The display that the test program's X server runs on, ":N", once it has started.
std::string& SharedDisplay();

}  // namespace velbrook::test
