#include "itempanel/preview_picture_reader.h"

#include "platform/queued_call.h"

#include <utility>

CPreviewPictureReader::CPreviewPictureReader(QObject& receiver, std::function<void(const Read&)> deliver)
    : m_receiver(receiver)
    , m_deliver(std::move(deliver))
    , m_thread([this](std::stop_token stop) { Run(stop); })
{
}

CPreviewPictureReader::~CPreviewPictureReader()
{
    // The thread's stop also stops the reading under way (see Run).
    m_thread.request_stop();
    m_thread.join();
}

void CPreviewPictureReader::Ask(Kind kind, uint64_t key, const QString& path, QSize bound)
{
    {
        const std::lock_guard lock(m_mutex);
        Slot& slot = m_slots[size_t(kind)];
        slot.waiting = Request { key, path, bound };
        if (slot.running)
            slot.running->request_stop();
    }
    m_asked.notify_all();
}

void CPreviewPictureReader::GiveUp(Kind kind)
{
    const std::lock_guard lock(m_mutex);
    Slot& slot = m_slots[size_t(kind)];
    slot.waiting.reset();
    if (slot.running)
        slot.running->request_stop();
}

bool CPreviewPictureReader::IsBusy() const
{
    const std::lock_guard lock(m_mutex);
    for (const Slot& slot : m_slots) {
        if (slot.waiting || slot.running)
            return true;
    }
    return false;
}

void CPreviewPictureReader::Run(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_asked.wait(lock, stop, [this] { return m_slots[0].waiting || m_slots[1].waiting; });
        if (stop.stop_requested())
            return;
        // The item's picture before its mask: it is what the preview is about.
        const Kind kind = m_slots[size_t(Kind::Picture)].waiting ? Kind::Picture : Kind::Mask;
        Slot& slot = m_slots[size_t(kind)];
        const Request request = std::move(*slot.waiting);
        slot.waiting.reset();
        std::stop_source reading;
        slot.running = reading;
        lock.unlock();
        platform::ScaledPicture picture;
        {
            // The reader's end gives the reading up too.
            const std::stop_callback ended(stop, [&reading] { reading.request_stop(); });
            picture = platform::ReadScaledPicture(
                request.path, request.bound, platform::PictureFit::Inside, reading.get_token());
        }
        lock.lock();
        slot.running.reset();
        if (!reading.stop_requested()) {
            // Queued under the lock, so that the reader counts as busy until the call is queued.
            platform::QueueCall(
                &m_receiver, [deliver = m_deliver, read = Read { kind, request.key, std::move(picture) }] {
                    deliver(read);
                });
        }
    }
}
