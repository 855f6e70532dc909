#pragma once

namespace platform {

// Gives the pages of freed memory back to the system. The allocator keeps freed small blocks for
// reuse, and after a large piece of work has freed its memory, what follows would add its own to
// what stays resident: called between the two (a load given up, before another way of loading
// the same file), it keeps the process to the larger of the two rather than their sum.
void ReturnFreedMemory();

} // namespace platform
