#pragma once

namespace velbrook {

// From now on, the first SIGINT (Ctrl-C) marks the command as interrupted and cuts every transfer
// of the process short, so that the song in flight ends within a second. A second SIGINT ends the
// program at once, as if nothing caught it.
bool CatchInterrupt();

// Whether a SIGINT has come since CatchInterrupt.
bool Interrupted();

// While on, a SIGINT ends the program at once with status 130 and "velbrook: interrupted" on stderr.
// For the fetch, which leaves nothing behind on disk but may spend seconds reading a large page
// without a place to stop at.
void EndAtOnceOnInterrupt(bool atOnce);

}  // namespace velbrook
