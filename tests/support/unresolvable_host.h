#pragma once

#include <string>

namespace velbrook::test_support {

// A host name that no lookup of this process, or of a program it starts, resolves, without any query
// leaving the machine: the C library's host aliases (HOSTALIASES, set as the test program starts,
// before any thread) map it to a name with a label longer than names may have, which the resolver
// refuses before it sends anything. A valid host name for every setting that takes one.
std::string UnresolvableHost();

}  // namespace velbrook::test_support
