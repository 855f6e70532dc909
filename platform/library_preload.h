#pragma once

#include <QString>

namespace platform {

// Loads the libraries that the library at `path` needs and that are not loaded yet, one at a time,
// each after those it needs itself; the library at `path` is left to its caller. The program's
// loader holds a lock over the whole of each load that every thread start waits for: a library
// that needs a hundred others, loaded in one piece, keeps every thread of the program (the window
// thread, and the helpers Qt's painting starts) from starting a thread for the whole of it, where
// one at a time each wait is the load of one library. A needed library that cannot be found or
// read is left to the load of `path`, which finds it as usual (or fails, with its reason).
void PreloadNeededLibraries(const QString& path);

} // namespace platform
