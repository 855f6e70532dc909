#include "viewer/picture_loader.h"

#include "platform/paths.h"
#include "platform/picture_reader.h"
#include "viewer/item_shape.h"
#include "viewer/picture_integrity.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLongSideStep = 512;

int ThreadCount()
{
    // Several pictures at once, leaving cores to the drawing and the movies.
    return std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 4);
}

int64_t BudgetOf(int64_t asked)
{
    if (asked > 0)
        return asked;
    const int64_t megabytes = qEnvironmentVariableIntValue("KALEIDRA_VIEWER_PICTURE_BUDGET_MB");
    return megabytes > 0 ? megabytes << 20 : CPictureLoader::kDefaultBudgetBytes;
}

// The picture as the renderer takes it. A PNG's opaque filler is already the alpha of RGBA, and
// a JPEG's 32-bit pixels turn into RGBA in place: neither needs a copy.
QImage AsRgba(QImage image)
{
    if (image.format() == QImage::Format_RGBX8888)
        image.reinterpretAsFormat(QImage::Format_RGBA8888);
    else if (image.format() != QImage::Format_RGBA8888)
        image.convertTo(QImage::Format_RGBA8888);
    return image;
}

struct ReadResult {
    CPictureLoader::Picture picture;
    platform::ScaledPicture::Result result = platform::ScaledPicture::Result::Unreadable;
};

ReadResult ReadPicture(const QString& path,
    const std::function<int(QSize)>& longSideFor,
    const platform::PictureReadOptions& options)
{
    ReadResult read;
    try {
        const platform::ScaledPicture scaled = platform::ReadScaledPicture(
            path,
            [&longSideFor](QSize fullSize) {
                const int longSide = longSideFor(fullSize);
                return QSize(longSide, longSide);
            },
            options);
        read.result = scaled.result;
        if (!scaled.IsRead())
            return read;
        read.picture.image = AsRgba(scaled.picture);
        read.picture.fullSize = scaled.fullSize;
    } catch (const std::bad_alloc&) {
        // A picture that cannot get its memory is this file's failure.
        read.picture.image = QImage();
    }
    if (read.picture.image.isNull() || options.stop.stop_requested()) {
        read.picture = {};
        read.result = platform::ScaledPicture::Result::Unreadable;
        return read;
    }
    // Whether the file ends before the picture, read again from its start (a regular file only:
    // it was one a moment ago).
    QFile file;
    const int fd = platform::OpenRegularFileForReading(path, platform::LinkHandling::Follow);
    if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        read.picture.damaged = EndsBeforeThePicture(file);
    return read;
}

// Waits the time, or less when the stop is asked for.
void SleepUnlessStopped(int ms, const std::stop_token& stop)
{
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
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
        const int shown = int(std::min(std::ceil(fullLongSide * scale), double(maxSide)));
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

// One reading of an entry, as its thread sees it.
struct CPictureLoader::Reading {
    QString path;
    uint64_t generation = 0;
    std::vector<PictureNeed> needs;
    int wantedLongSide = 0;
    std::stop_token stop;
    int64_t reservedBytes = 0;
    // What came of it.
    ReadResult read;
    int readLongSide = 0;
    int64_t elapsedUs = 0;
};

CPictureLoader::CPictureLoader(int64_t budgetBytes)
    : m_budgetBytes(BudgetOf(budgetBytes))
    , m_delayMs(std::max(0, qEnvironmentVariableIntValue("KALEIDRA_VIEWER_PICTURE_DELAY_MS")))
{
    for (int thread = ThreadCount(); thread > 0; --thread)
        m_threads.emplace_back([this](std::stop_token stop) { Run(stop); });
}

CPictureLoader::~CPictureLoader()
{
    {
        // Readings in progress end at their next read of the file.
        const std::lock_guard lock(m_mutex);
        for (auto& [path, entry] : m_entries)
            entry.stop.request_stop();
    }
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
    return ReadPicture(path, longSideFor, {}).picture;
}

void CPictureLoader::Changed()
{
    ++m_changes;
    m_wake.notify_all();
}

void CPictureLoader::NoteMemory()
{
    m_peakBytes = std::max(m_peakBytes, m_heldBytes + m_readingBytes);
}

void CPictureLoader::Queue(const QString& path, Entry& entry)
{
    if (entry.queued || entry.running)
        return;
    entry.queued = true;
    m_queue.insert({ entry.dueUs, path });
    Changed();
}

CPictureLoader::State CPictureLoader::Get(
    const QString& path, const PictureNeed& need, int64_t dueUs, Picture* picture)
{
    std::lock_guard lock(m_mutex);
    const auto [found, added] = m_entries.try_emplace(path);
    Entry& entry = found->second;
    if (added)
        entry.generation = m_nextGeneration++;
    if (added || dueUs < entry.dueUs) {
        // A sooner start moves the reading forward.
        if (entry.queued)
            m_queue.erase({ entry.dueUs, path });
        entry.dueUs = dueUs;
        if (entry.queued) {
            m_queue.insert({ entry.dueUs, path });
            Changed();
        }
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

void CPictureLoader::Drop(Entries::iterator entry)
{
    // Its reading ends at its next read of the file; what it holds is let go when it does.
    entry->second.stop.request_stop();
    if (entry->second.queued)
        m_queue.erase({ entry->second.dueUs, entry->first });
    m_heldBytes -= entry->second.heldBytes;
    m_entries.erase(entry);
}

void CPictureLoader::KeepOnly(const std::set<QString>& paths)
{
    std::lock_guard lock(m_mutex);
    bool dropped = false;
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        const auto next = std::next(entry);
        if (!paths.count(entry->first)) {
            Drop(entry);
            dropped = true;
        }
        entry = next;
    }
    // Memory came free: a reading waiting for it may start. The threads are woken only then,
    // not at every call of the show's clock.
    if (dropped)
        Changed();
}

void CPictureLoader::SetShowTime(int64_t showUs)
{
    std::lock_guard lock(m_mutex);
    if (showUs == m_showUs)
        return;
    m_showUs = showUs;
    // Pictures shown now keep their memory: a reading waiting for it is looked at again.
    if (!m_queue.empty())
        Changed();
}

bool CPictureLoader::IsBusy() const
{
    std::lock_guard lock(m_mutex);
    return !m_queue.empty() || m_running > 0;
}

int CPictureLoader::RunningReads() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

int64_t CPictureLoader::ReadAheadUs(int64_t leastUs) const
{
    std::lock_guard lock(m_mutex);
    const int64_t slowest = *std::max_element(m_readUs.begin(), m_readUs.end());
    // A change's picture waits behind the readings before it and then takes its own time, which
    // varies with the load: three of the slowest readings more than the least leaves room for both.
    return std::max(leastUs, std::min(leastUs + 3 * slowest, kMaxReadAheadUs));
}

CPictureLoader::Memory CPictureLoader::MemoryUse() const
{
    std::lock_guard lock(m_mutex);
    return { m_heldBytes, m_readingBytes, m_peakBytes, m_budgetBytes };
}

int CPictureLoader::LargestLongSide(const std::vector<PictureNeed>& needs, QSize fullSize)
{
    int longSide = 0;
    for (const PictureNeed& need : needs)
        longSide = std::max(longSide, need.LongSide(fullSize));
    return longSide;
}

bool CPictureLoader::Fits(int64_t bytes) const
{
    return m_heldBytes + m_readingBytes + bytes <= m_budgetBytes;
}

bool CPictureLoader::IsAlone(const Reading* own) const
{
    return m_heldBytes == 0 && m_readingBytes == (own ? own->reservedBytes : 0) && m_running == (own ? 1 : 0);
}

bool CPictureLoader::IsWaitingForMemory() const
{
    std::lock_guard lock(m_mutex);
    if (m_queue.empty() || m_running > 0 || IsAlone(nullptr))
        return false;
    const Entry& head = m_entries.at(m_queue.begin()->second);
    return head.costBytes > 0 && !Fits(head.costBytes - GivableBytes(head));
}

int64_t CPictureLoader::GivableBytes(const Entry& entry) const
{
    // What is shown now or due before the entry keeps its memory; what is due after it gives way.
    const int64_t after = std::max(entry.dueUs, m_showUs);
    int64_t bytes = 0;
    for (const auto& [path, other] : m_entries) {
        if (&other != &entry && other.dueUs > after && other.state == State::Ready && !other.running)
            bytes += other.heldBytes;
    }
    return bytes;
}

bool CPictureLoader::MakeRoom(const Entry& entry, int64_t bytes)
{
    if (Fits(bytes))
        return true;
    // What is shown now or due before this picture keeps its memory (GivableBytes); what is due
    // after it gives way: readings in progress stop (their memory comes free as they end) and
    // pictures held are let go, the latest first, to be read again when there is room.
    const int64_t after = std::max(entry.dueUs, m_showUs);
    std::vector<Entries::iterator> later;
    for (auto other = m_entries.begin(); other != m_entries.end(); ++other) {
        if (&other->second == &entry || other->second.dueUs <= after)
            continue;
        if (other->second.running)
            other->second.stop.request_stop();
        else if (other->second.state == State::Ready)
            later.push_back(other);
    }
    std::sort(later.begin(), later.end(),
        [](const auto& a, const auto& b) { return a->second.dueUs > b->second.dueUs; });
    for (const Entries::iterator& other : later) {
        if (Fits(bytes))
            break;
        Entry& given = other->second;
        m_heldBytes -= given.heldBytes;
        given.heldBytes = 0;
        given.picture = Picture();
        given.state = State::Pending;
        given.readLongSide = 0;
        Queue(other->first, given);
    }
    return Fits(bytes);
}

void CPictureLoader::Run(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        const uint64_t seen = m_changes;
        // The soonest picture is read first; once its header told what it holds, only when that
        // fits (or, larger than the whole budget, when nothing else is held or read).
        if (!m_queue.empty()) {
            const QString path = m_queue.begin()->second;
            Entry& head = m_entries.at(path);
            if (head.costBytes == 0 || MakeRoom(head, head.costBytes) || IsAlone(nullptr)) {
                m_queue.erase(m_queue.begin());
                head.queued = false;
                head.running = true;
                head.stop = std::stop_source();
                Reading reading;
                reading.path = path;
                reading.generation = head.generation;
                // The first reading takes the largest of the needs once the file tells its size;
                // a later one the long side asked for.
                reading.needs = head.needs;
                reading.wantedLongSide = head.wantedLongSide;
                reading.stop = head.stop.get_token();
                reading.reservedBytes = head.costBytes;
                m_readingBytes += reading.reservedBytes;
                NoteMemory();
                ++m_running;
                ReadEntry(reading, lock);
                --m_running;
                Store(reading);
                Changed();
                continue;
            }
        }
        m_wake.wait(lock, stop, [&] { return m_changes != seen; });
    }
}

void CPictureLoader::ReadEntry(Reading& reading, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    const Clock::time_point started = Clock::now();
    if (m_delayMs > 0)
        SleepUnlessStopped(m_delayMs, reading.stop);
    platform::PictureReadOptions options;
    options.stop = reading.stop;
    // Once the header tells what the reading holds, it goes on only within the budget.
    options.admit = [this, &reading](const platform::PictureReadCost& cost) {
        std::lock_guard admitting(m_mutex);
        const auto found = m_entries.find(reading.path);
        if (found == m_entries.end() || found->second.generation != reading.generation)
            return false;
        Entry& entry = found->second;
        entry.costBytes = cost.peakBytes;
        const int64_t more = cost.peakBytes - reading.reservedBytes;
        if (more > 0 && !MakeRoom(entry, more) && !IsAlone(&reading))
            return false;
        m_readingBytes += more;
        reading.reservedBytes = cost.peakBytes;
        NoteMemory();
        return true;
    };
    reading.read = ReadPicture(
        reading.path,
        [&reading](QSize fullSize) {
            reading.readLongSide = reading.wantedLongSide > 0 ? reading.wantedLongSide
                                                              : LargestLongSide(reading.needs, fullSize);
            return reading.readLongSide;
        },
        options);
    reading.elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    lock.lock();
}

void CPictureLoader::Store(Reading& reading)
{
    m_readingBytes -= reading.reservedBytes;
    const bool cancelled = reading.stop.stop_requested();
    if (reading.read.result == platform::ScaledPicture::Result::Read && !cancelled) {
        m_readUs[m_nextReadUs] = reading.elapsedUs;
        m_nextReadUs = (m_nextReadUs + 1) % m_readUs.size();
    }
    // The entry may have been dropped meanwhile, or dropped and asked for again: then this
    // picture is not the one wanted any more.
    const auto found = m_entries.find(reading.path);
    if (found == m_entries.end() || found->second.generation != reading.generation)
        return;
    Entry& entry = found->second;
    entry.running = false;
    // Stopped to make room for a picture due sooner, or waiting for room: read when there is.
    Picture& picture = reading.read.picture;
    if ((cancelled && picture.image.isNull())
        || reading.read.result == platform::ScaledPicture::Result::NotAdmitted) {
        Queue(reading.path, entry);
        return;
    }
    if (picture.image.isNull()) {
        // A picture read before is kept when reading it larger fails.
        if (entry.state != State::Ready)
            entry.state = State::Failed;
        return;
    }
    entry.state = State::Ready;
    entry.readLongSide = reading.readLongSide;
    // Needs that came while it was read are held against the size now known.
    entry.wantedLongSide = std::max(
        { entry.wantedLongSide, reading.readLongSide, LargestLongSide(entry.needs, picture.fullSize) });
    entry.needs.clear();
    m_heldBytes += picture.image.sizeInBytes() - entry.heldBytes;
    entry.heldBytes = picture.image.sizeInBytes();
    entry.picture = std::move(picture);
    NoteMemory();
    if (entry.wantedLongSide > entry.readLongSide)
        Queue(reading.path, entry);
}
