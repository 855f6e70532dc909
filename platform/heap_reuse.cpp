#include "platform/heap_reuse.h"

#include <malloc.h>

namespace platform {

bool KeepFreedHeapForReuse()
{
    // mallopt returns 1 when it took the value.
    const bool trimKept = ::mallopt(M_TRIM_THRESHOLD, int(kKeptFreeBytes)) == 1;
    const bool mappingsKept = ::mallopt(M_MMAP_THRESHOLD, int(kOwnMappingBytes)) == 1;
    return trimKept && mappingsKept;
}

} // namespace platform
