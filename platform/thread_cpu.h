#pragma once

namespace platform {

// Names the calling thread (the first 15 bytes); threads it starts afterwards, a decoder's own
// among them, take the same name.
void NameCurrentThread(const char* name);

// Real-time round-robin scheduling at the priority for the calling thread, where the system
// grants it (it does to a privileged process) or else RealtimeKit does (realtime_request.h);
// false where neither does. Only for a thread that sleeps between short turns: it runs before
// every thread of normal priority.
bool RaiseCurrentThreadToRealTime(int priority);

// Every thread the process starts takes a heap of its own for its allocations: glibc hands
// threads beyond eight a core a heap already in use, whose lock a real-time thread may then wait
// on while the thread holding it waits for a processor (the sound thread's sound server library
// allocates on every turn). Threads that end leave their heaps to later ones. Called before the
// process has a second thread (glibc settles the most heaps once it has made nine).
void KeepThreadHeapsApart();

// The CPU time, in milliseconds, that the running threads of this process with that name have
// used so far (threads that ended no longer count); for measuring one kind of work.
double NamedThreadsCpuMs(const char* name);

} // namespace platform
