/*
 * Loads a shared library from a path and returns one named entry point, or nullptr. The path must
 * be a regular file, the libraries it needs are preloaded first, and errorText says which step
 * failed.
 */
#include "platform/support_library.h"

#include "platform/library_preload.h"
#include "platform/paths.h"

#include <QLibrary>

namespace platform {

QFunctionPointer OpenLibraryEntry(const QString& path, const char* entryName, QString& errorText)
{
    if (!IsRegularFile(path)) {
        errorText = QStringLiteral("%1 is missing or no regular file").arg(path);
        return nullptr;
    }
    PreloadNeededLibraries(path);
    // The QLibrary object going out of scope does not unload the library, so the returned pointer
    // stays usable.
    QLibrary library(path);
    if (!library.load()) {
        errorText = library.errorString();
        return nullptr;
    }
    const QFunctionPointer entry = library.resolve(entryName);
    if (!entry)
        errorText = QStringLiteral("%1 has no %2").arg(path, QLatin1String(entryName));
    return entry;
}

} // namespace platform
