#include "viewer/picture_loader.h"

#include "platform/paths.h"
#include "platform/picture_reader.h"
#include "viewer/item_shape.h"
#include "viewer/picture_integrity.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr int kLongSideStep = 512;

int ThreadCount()
{
    // Several pictures at once, leaving cores to the drawing and the movies.
    return std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 4);
}

} // namespace

int PictureNeed::LongSide(QSize fullSize) const
{
    const int fullLongSide = std::max(fullSize.width(), fullSize.height());
    if (fullSize.isEmpty())
        return std::min(maxSide, kLongSideStep);
    int longSide = maxSide;
    if (!faceExtent.isEmpty()) {
        // Canvas pixels per picture pixel where the face shows the picture largest.
        const QRectF area = ShownAreaIn(storedArea, fullSize);
        const double scale = std::max(faceExtent.width() / area.width(), faceExtent.height() / area.height());
        const int shown = int(std::ceil(fullLongSide * scale));
        longSide = std::min(maxSide, (shown + kLongSideStep - 1) / kLongSideStep * kLongSideStep);
    }
    return std::clamp(longSide, 1, fullLongSide);
}

PictureNeed PictureNeed::Fixed(int maxSide)
{
    PictureNeed need;
    need.maxSide = maxSide;
    return need;
}

CPictureLoader::CPictureLoader()
    : m_delayMs(std::max(0, qEnvironmentVariableIntValue("KALEIDRA_VIEWER_PICTURE_DELAY_MS")))
{
    for (int thread = ThreadCount(); thread > 0; --thread)
        m_threads.emplace_back([this](std::stop_token stop) { Run(stop); });
}

CPictureLoader::~CPictureLoader()
{
    for (std::jthread& thread : m_threads)
        thread.request_stop();
    m_wake.notify_all();
}

CPictureLoader::Picture CPictureLoader::Read(const QString& path, const PictureNeed& need)
{
    return Read(path, [&need](QSize fullSize) { return need.LongSide(fullSize); });
}

CPictureLoader::Picture CPictureLoader::Read(
    const QString& path, const std::function<int(QSize)>& longSideFor)
{
    Picture picture;
    // Only a regular file is read, checked on the opened file: a pipe or a device named as a
    // picture would hold this thread, and every picture queued after it, for good. The open
    // never waits; a link is read where it leads, as the editor reads it.
    QFile file;
    const int fd = platform::OpenRegularFileForReading(path, platform::LinkHandling::Follow);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return picture;
    const platform::ScaledPicture read = platform::ReadScaledPicture(
        file, path,
        [&longSideFor](QSize fullSize) {
            const int longSide = longSideFor(fullSize);
            return QSize(longSide, longSide);
        },
        platform::PictureFit::Inside);
    if (!read.IsRead())
        return picture;
    picture.image = read.picture.convertToFormat(QImage::Format_RGBA8888);
    picture.fullSize = read.fullSize;
    picture.damaged = EndsBeforeThePicture(file);
    return picture;
}

void CPictureLoader::Queue(const QString& path, Entry& entry)
{
    if (entry.queued || entry.running)
        return;
    entry.queued = true;
    m_queue.insert({ entry.dueUs, path });
    m_wake.notify_all();
}

CPictureLoader::State CPictureLoader::Get(
    const QString& path, const PictureNeed& need, int64_t dueUs, Picture* picture)
{
    std::lock_guard lock(m_mutex);
    const auto [found, added] = m_entries.try_emplace(path);
    Entry& entry = found->second;
    if (added || dueUs < entry.dueUs) {
        // A sooner start moves the reading forward.
        if (entry.queued)
            m_queue.erase({ entry.dueUs, path });
        entry.dueUs = dueUs;
        if (entry.queued)
            m_queue.insert({ entry.dueUs, path });
    }
    if (entry.state == State::Pending && entry.readLongSide == 0) {
        // The size is not known yet: the reading takes the largest of the needs.
        if (std::find(entry.needs.begin(), entry.needs.end(), need) == entry.needs.end())
            entry.needs.push_back(need);
        Queue(path, entry);
    } else if (entry.state == State::Ready) {
        const int longSide = need.LongSide(entry.picture.fullSize);
        if (longSide > entry.wantedLongSide) {
            entry.wantedLongSide = longSide;
            Queue(path, entry);
        }
    }
    if (picture && entry.state == State::Ready)
        *picture = entry.picture;
    return entry.state;
}

CPictureLoader::State CPictureLoader::Peek(const QString& path, Picture* picture) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(path);
    if (found == m_entries.end())
        return State::Pending;
    if (picture && found->second.state == State::Ready)
        *picture = found->second.picture;
    return found->second.state;
}

void CPictureLoader::KeepOnly(const std::set<QString>& paths)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&paths](const auto& entry) { return !paths.count(entry.first); });
    std::erase_if(m_queue, [&paths](const auto& queued) { return !paths.count(queued.second); });
}

bool CPictureLoader::IsBusy() const
{
    std::lock_guard lock(m_mutex);
    return !m_queue.empty() || m_running > 0;
}

int CPictureLoader::LargestLongSide(const std::vector<PictureNeed>& needs, QSize fullSize)
{
    int longSide = 0;
    for (const PictureNeed& need : needs)
        longSide = std::max(longSide, need.LongSide(fullSize));
    return longSide;
}

void CPictureLoader::Run(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        m_wake.wait(lock, stop, [this] { return !m_queue.empty(); });
        if (stop.stop_requested())
            return;
        const QString path = m_queue.begin()->second;
        m_queue.erase(m_queue.begin());
        Entry& taken = m_entries.at(path);
        taken.queued = false;
        taken.running = true;
        ++m_running;
        // The first reading takes the largest of the needs once the file tells its size; a later
        // one the long side asked for.
        const std::vector<PictureNeed> needs = taken.needs;
        const int wanted = taken.wantedLongSide;
        lock.unlock();
        if (m_delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
        int readLongSide = 0;
        Picture picture = Read(path, [&](QSize fullSize) {
            readLongSide = wanted > 0 ? wanted : LargestLongSide(needs, fullSize);
            return readLongSide;
        });
        lock.lock();
        --m_running;
        // The entry may have been dropped meanwhile; then the picture is not wanted any more.
        const auto found = m_entries.find(path);
        if (found == m_entries.end())
            continue;
        Entry& entry = found->second;
        entry.running = false;
        if (picture.image.isNull()) {
            // A picture read before is kept when reading it larger fails.
            if (entry.state != State::Ready)
                entry.state = State::Failed;
            continue;
        }
        entry.state = State::Ready;
        entry.readLongSide = readLongSide;
        // Needs that came while it was read are held against the size now known.
        entry.wantedLongSide = std::max(
            { entry.wantedLongSide, readLongSide, LargestLongSide(entry.needs, picture.fullSize) });
        entry.needs.clear();
        entry.picture = std::move(picture);
        if (entry.wantedLongSide > entry.readLongSide)
            Queue(path, entry);
    }
}
