#pragma once

#include <memory>

#include "web/internet_transfer.h"

namespace velbrook::inet::detail {

// Whether a request follows its redirects here, one transfer per hop, rather than in curl: a HEAD that
// carries a body, which curl knows only as a custom verb and so waits for the body that a redirect
// announces, which never comes after a HEAD.
bool FollowsRedirectsItself(const TransferSetup& setup);

// Starts the transfer of `setup` and follows its redirects as curl does, up to kMaxRedirects hops and
// only to http and https: a 301, 302 or 303 drops the body, a 307 or 308 keeps it, and a hop to
// another origin drops the Cookie and Authorization lines. Gives the last hop's transfer (which may
// have failed to start); null when the hops run out or one leads to another scheme.
std::unique_ptr<Transfer> StartFollowingRedirects(TransferSetup setup);

}  // namespace velbrook::inet::detail
