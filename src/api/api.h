// The api layer's start-up, run by the library entry (entry.cpp) on process
// attach: what only this layer can give the layers below, then the core's
// start-up.
#pragma once

namespace kvx {

void apiStartup();
// At exit or unload: what the asynchronous writer holds is written.
// writerGone: the process's exit already ended the library's threads.
void apiShutdown(bool writerGone);

}  // namespace kvx
