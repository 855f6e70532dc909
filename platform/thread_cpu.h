#pragma once

namespace platform {

// Names the calling thread (the first 15 bytes); threads it starts afterwards, a decoder's own
// among them, take the same name.
void NameCurrentThread(const char* name);

// The CPU time, in milliseconds, that the running threads of this process with that name have
// used so far (threads that ended no longer count); for measuring one kind of work.
double NamedThreadsCpuMs(const char* name);

} // namespace platform
