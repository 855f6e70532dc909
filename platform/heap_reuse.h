#pragma once

namespace platform {

// Keeps the memory the program frees for its own reuse instead of handing it back to the system
// after every large action. An edit of ten thousand items allocates and frees tens of megabytes
// of records on the window thread; pages taken from the system anew cost far more than the work
// itself where faulting a page in is dear (a virtual machine: some microseconds a page), so the
// same action would pay for them again every time. The heap keeps up to kKeptFreeBytes at its
// top, and blocks below kOwnMappingBytes come from the heap rather than from mappings of their
// own that are returned whole when freed. Called once at the start of the editor.
constexpr long kKeptFreeBytes = 256L << 20;
constexpr long kOwnMappingBytes = 32L << 20;
bool KeepFreedHeapForReuse();

} // namespace platform
