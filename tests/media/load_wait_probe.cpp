// Opens the library named on the command line through OpenLibraryEntry on a thread of its own,
// while this thread starts and joins one thread after another until the library is open. Prints
// the time the opening took and the longest start of a thread meanwhile, both in milliseconds,
// or the reason the library could not be opened (exit code 1).

#include "media/media_api.h"
#include "platform/support_library.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    using Clock = std::chrono::steady_clock;
    const auto millisecondsSince = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::atomic<bool> opened { false };
    double openMs = 0;
    QString errorText;
    QFunctionPointer entry = nullptr;
    std::thread opener([&] {
        const Clock::time_point start = Clock::now();
        entry = platform::OpenLibraryEntry(
            QString::fromLocal8Bit(argv[1]), KALEIDRA_MEDIA_API_ENTRY, errorText);
        openMs = millisecondsSince(start);
        opened = true;
    });
    double longestStartMs = 0;
    while (!opened) {
        const Clock::time_point start = Clock::now();
        std::thread([] {}).join();
        longestStartMs = std::max(longestStartMs, millisecondsSince(start));
    }
    opener.join();
    if (!entry) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(errorText));
        return 1;
    }
    std::printf("%.3f %.3f\n", openMs, longestStartMs);
    return 0;
}
