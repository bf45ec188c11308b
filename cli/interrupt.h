#pragma once

namespace velbrook {

// From now on, the first SIGINT (Ctrl-C) marks the command as interrupted and cuts every transfer
// of the process short, so that the song in flight ends within a second. A second SIGINT ends the
// program at once, as if nothing caught it.
bool CatchInterrupt();

// Whether a SIGINT has come since CatchInterrupt.
bool Interrupted();

}  // namespace velbrook
