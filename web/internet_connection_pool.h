#pragma once

#include "web/internet_curl_handles.h"

namespace velbrook::inet::detail {

// The process's kept-alive connections and resolved names live in curl multi handles, each with a
// connection cache and a name cache of its own. A transfer takes an idle multi handle for its whole
// life and gives it back when it ends; a connection that curl found fit for reuse (the response read
// to its end, no "Connection: close") stays in that handle's cache for the next transfer that takes
// it. Each multi handle is driven by one thread at a time, so threads share nothing but the list of
// idle handles, which sits behind one lock. A handle idle for 60 s is closed with its connections.

// An idle multi handle, the one given back last, or a new one; null when curl cannot make one.
MultiPtr TakeMulti();

// Hands a multi handle that drives no transfer back to the pool. After the pool has been destroyed
// at exit, the handle is simply cleaned up.
void GiveMulti(MultiPtr multi);

// Closes every idle multi handle and so every kept connection that no transfer uses.
void CloseIdleMultis();

}  // namespace velbrook::inet::detail
