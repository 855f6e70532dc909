#pragma once

#include <cstdint>
#include <sys/types.h>

// Counts the heap calls (malloc, free and their kin; operator new and delete go through them)
// that one thread of the test program makes, so a test can hold a thread that must never wait
// for the heap (the sound thread's passes) to none. The program's own malloc stands in front of
// the C library's for that; under a sanitizer, whose allocator takes the heap's place, nothing
// is counted (Available is false).
namespace thread_allocations {

bool Available();
// Counts the calls of the thread (its kernel id) from now on, from zero; 0 counts none.
void Watch(pid_t thread);
int64_t Count();
// The bytes the counted allocations asked for.
int64_t Bytes();
// The kernel id of this process's thread of that name (its first 15 bytes); 0 when there is none.
pid_t ThreadNamed(const char* name);

} // namespace thread_allocations
