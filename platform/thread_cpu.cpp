#include "platform/thread_cpu.h"

#include "platform/realtime_request.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <climits>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace platform {

void NameCurrentThread(const char* name)
{
    ::pthread_setname_np(::pthread_self(), QByteArray(name).left(15).constData());
}

bool RaiseCurrentThreadToRealTime(int priority)
{
    return RequestRealtimeForCurrentThread(priority).grant != RealtimeGrant::None;
}

void KeepThreadHeapsApart()
{
    // Heaps are made only as threads first allocate; one of 64 MB address space each, filled as
    // used.
    ::mallopt(M_ARENA_MAX, INT_MAX);
}

double NamedThreadsCpuMs(const char* name)
{
    const QByteArray wanted = QByteArray(name).left(15);
    const double msPerTick = 1000.0 / double(::sysconf(_SC_CLK_TCK));
    double total = 0;
    const QStringList threads
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "tid (name) state ...": the name may hold blanks and parentheses, the fields follow the
        // last ")"; user and system time are the 12th and 13th after it.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open || line.mid(open + 1, close - open - 1) != wanted)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 12)
            total += double(fields[11].toLongLong() + fields[12].toLongLong()) * msPerTick;
    }
    return total;
}

} // namespace platform
