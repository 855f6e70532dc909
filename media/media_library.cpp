#include "media/media_library.h"

#include "media/media_api.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/support_library.h"

#include <QtGlobal>
#include <atomic>
#include <mutex>

namespace {

// Set once the shared library's load has ended, with the thread it ran on.
std::atomic<bool> g_sharedLoaded { false };
std::thread::id g_sharedLoadedOn;

QString SharedLibraryPath()
{
    return platform::JoinPath(platform::ExecutableFolder(), QString::fromLatin1(CMediaLibrary::kFileName));
}

// The shared library, loaded from `path` by the first call on any thread.
const CMediaLibrary& LoadShared(const QString& path)
{
    static const CMediaLibrary library = [&path] {
        CMediaLibrary loaded(path);
        g_sharedLoadedOn = std::this_thread::get_id();
        g_sharedLoaded.store(true, std::memory_order_release);
        return loaded;
    }();
    return library;
}

} // namespace

const CMediaLibrary& CMediaLibrary::Shared()
{
    return LoadShared(g_sharedLoaded.load(std::memory_order_acquire) ? QString() : SharedLibraryPath());
}

void CMediaLibrary::LoadAhead()
{
    // Joined when the program ends: a load under way is let finish. The path is found here, on
    // the caller's thread, where the application object is used.
    static std::jthread loader;
    static std::once_flag started;
    std::call_once(started, [] { loader = std::jthread([path = SharedLibraryPath()] { LoadShared(path); }); });
}

std::optional<std::thread::id> CMediaLibrary::SharedLoadedOn()
{
    if (!g_sharedLoaded.load(std::memory_order_acquire))
        return std::nullopt;
    return g_sharedLoadedOn;
}

CMediaLibrary::CMediaLibrary(const QString& path)
{
    if (const auto entry = reinterpret_cast<KaleidraMediaApiEntry>(
            platform::OpenLibraryEntry(path, KALEIDRA_MEDIA_API_ENTRY, m_errorText))) {
        const KaleidraMediaApi* api = entry();
        if (api && api->version == KALEIDRA_MEDIA_API_VERSION && api->support)
            m_support = api->support;
        else
            m_errorText = QStringLiteral("%1 is of another version than this program").arg(path);
    }
    if (!m_support)
        qWarning("The media support could not be loaded, so no movie or sound can be opened: %s",
            qUtf8Printable(m_errorText));
}
