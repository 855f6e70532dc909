/*
 * Caches pictures read from files and scaled to a box, keyed by path, box size and device pixel
 * ratio, with the most recently used first and at most m_capacity entries. Picture returns a
 * cached image and moves it to the front; otherwise it reads and scales the file, stores the
 * result and evicts from the back. Each folder a picture was looked for in is watched, and a
 * change there drops every cached picture of that folder and then calls m_changed. Clear empties
 * the cache and stops every watch.
 */
#include "timeline/timeline_pictures.h"

#include "platform/picture_reader.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <cmath>

// A capacity below 1 becomes 1, so the eviction loop always keeps the picture just added.
CTimeLinePictures::CTimeLinePictures(int capacity)
    : m_capacity(std::max(capacity, 1))
{
}

CTimeLinePictures::~CTimeLinePictures() = default;

QImage CTimeLinePictures::Picture(const QString& path, QSize box, qreal devicePixelRatio)
{
    if (path.isEmpty() || box.isEmpty())
        return QImage();
    // The size and ratio are part of the key, so one file shown at two sizes has two entries.
    const QString key
        = QStringLiteral("%1|%2x%3@%4").arg(path).arg(box.width()).arg(box.height()).arg(devicePixelRatio);
    if (const auto found = m_index.find(key); found != m_index.end()) {
        // splice moves the hit to the front without copying, and the iterators stored in m_index
        // stay valid.
        m_order.splice(m_order.begin(), m_order, found.value());
        return m_order.front().image;
    }

    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    QImage picture;
    if (file.isFile()) {
        // The box in device pixels: 40x30 at ratio 1.5 gives 60x45.
        const QSize pixels(int(std::lround(box.width() * devicePixelRatio)),
            int(std::lround(box.height() * devicePixelRatio)));
        const QImage loaded
            = platform::ReadScaledPicture(path, pixels, platform::PictureFit::Covering).picture;
        if (!loaded.isNull()) {
            // Scaling with IgnoreAspectRatio makes the stored image exactly the device-pixel size,
            // whatever size the reader returned.
            picture = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                          .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            picture.setDevicePixelRatio(devicePixelRatio);
        }
    }
    // A missing picture is looked for again at every paint: one written a moment ago must show
    // at once, before the folder's watch can tell. Its folder is watched so that one written
    // later is drawn then.
    if (picture.isNull()) {
        if (QFileInfo(folder).isDir())
            Watch(folder);
        return picture;
    }
    Watch(folder);
    m_order.push_front(Entry { key, folder, picture });
    m_index.insert(key, m_order.begin());
    // Evicts least recently used entries; the index entry goes first, while back() still names it.
    while (int(m_order.size()) > m_capacity) {
        m_index.remove(m_order.back().key);
        m_order.pop_back();
    }
    return picture;
}

void CTimeLinePictures::Watch(const QString& folder)
{
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        // Connected once, when the first folder is watched.
        QObject::connect(
            m_watcher.get(), &QFileSystemWatcher::directoryChanged, [this](const QString& changed) {
                DropFolder(changed);
                if (m_changed)
                    m_changed();
            });
    }
    if (!m_watched.contains(folder)) {
        m_watched.insert(folder);
        m_watcher->addPath(folder);
    }
}

void CTimeLinePictures::DropFolder(const QString& folder)
{
    for (auto entry = m_order.begin(); entry != m_order.end();) {
        if (entry->folder == folder) {
            m_index.remove(entry->key);
            // erase returns the next entry, so the loop does not advance after removing one.
            entry = m_order.erase(entry);
        } else {
            ++entry;
        }
    }
}

void CTimeLinePictures::Clear()
{
    m_order.clear();
    m_index.clear();
    // removePaths is called only when directories are watched.
    if (m_watcher && !m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    m_watched.clear();
}
