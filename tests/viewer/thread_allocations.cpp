/*
 * Replaces the C library's heap functions with versions that, for one watched thread, count each
 * call and the bytes it asks for, then pass the call on to the C library's own functions. Watch
 * picks the thread by kernel id and zeroes the counters, Count and Bytes read them, and
 * ThreadNamed finds a thread's id by its name under /proc. The replacements are compiled only when
 * no address or thread sanitizer is built in, and Available reports which case applies.
 */
#include "tests/viewer/thread_allocations.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KALEIDRA_COUNTS_HEAP_CALLS 1
#endif

namespace {

// Kernel id of the counted thread; 0 counts no thread.
std::atomic<pid_t> g_watched { 0 };
std::atomic<int64_t> g_count { 0 };
std::atomic<int64_t> g_bytes { 0 };

#ifdef KALEIDRA_COUNTS_HEAP_CALLS
// The calling thread's kernel id, asked once (a system call that allocates nothing).
pid_t ThisThread()
{
    // Cached per thread, so only the thread's first heap call makes the system call.
    static thread_local pid_t id = 0;
    if (id == 0)
        id = ::gettid();
    return id;
}

void Note(size_t bytes)
{
    const pid_t watched = g_watched.load(std::memory_order_relaxed);
    if (watched != 0 && ThisThread() == watched) {
        g_count.fetch_add(1, std::memory_order_relaxed);
        g_bytes.fetch_add(int64_t(bytes), std::memory_order_relaxed);
    }
}
#endif

} // namespace

#ifdef KALEIDRA_COUNTS_HEAP_CALLS
// The C library's own allocator, which these hand every call on to.
extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* pointer);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);

void* malloc(size_t size) noexcept
{
    Note(size);
    return __libc_malloc(size);
}

void free(void* pointer) noexcept
{
    // Freeing null is not counted; a counted free adds a call but no bytes.
    if (pointer)
        Note(0);
    __libc_free(pointer);
}

void* calloc(size_t count, size_t size) noexcept
{
    Note(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) noexcept
{
    Note(size);
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) noexcept
{
    Note(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    Note(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** made, size_t alignment, size_t size) noexcept
{
    // Counted before the check, so a refused request still counts.
    Note(size);
    // The alignment must be a power of two and a multiple of the pointer size. For example, on a
    // 64-bit build 24 passes 24 % 8 but 24 & 23 is 16, so it returns EINVAL.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer && size != 0)
        return ENOMEM;
    *made = pointer;
    return 0;
}

void* valloc(size_t size) noexcept
{
    Note(size);
    return __libc_valloc(size);
}

void* pvalloc(size_t size) noexcept
{
    Note(size);
    return __libc_pvalloc(size);
}
}
#endif

namespace thread_allocations {

bool Available()
{
#ifdef KALEIDRA_COUNTS_HEAP_CALLS
    return true;
#else
    return false;
#endif
}

void Watch(pid_t thread)
{
    // The watch is cleared first, and the new thread is set only after the counters are zeroed.
    g_watched.store(0);
    g_count.store(0);
    g_bytes.store(0);
    g_watched.store(thread);
}

int64_t Count()
{
    return g_count.load();
}

int64_t Bytes()
{
    return g_bytes.load();
}

pid_t ThreadNamed(const char* name)
{
    // Kernel thread names keep at most 15 bytes, so the wanted name is cut the same way.
    const QByteArray wanted = QByteArray(name).left(15);
    const QStringList threads
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(thread));
        // Each task directory is named by its thread's kernel id, and comm ends in a newline,
        // which is why the text is trimmed.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == wanted)
            return pid_t(thread.toInt());
    }
    return 0;
}

} // namespace thread_allocations
