#pragma once

#include <cstddef>
#include <optional>

namespace velbrook {

// Whether standard error is a terminal, and how many columns it has (nothing when unknown).
bool StandardErrorIsTerminal();
std::optional<std::size_t> StandardErrorColumns();

}  // namespace velbrook
