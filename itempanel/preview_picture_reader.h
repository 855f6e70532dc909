#pragma once

#include "platform/picture_reader.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

// Reads the pictures the properties page previews (the item's picture and its mask picture) on a
// thread of its own, at the size the preview shows them, so that a photo of any size never stops
// the window. Each is handed to the receiver's (window) thread as a queued call carrying a copy
// of what was read and the key it was asked with; the receiver shows it only while that key is
// still its own. One reading of each kind at a time: a new one takes the place of the one of its
// kind not begun yet and makes the one under way give up (its file's reads fail from then on), so
// a quick run through many items reads only the last one's pictures. Made, used and destroyed on
// the receiver's thread; its destruction gives up the reading under way and joins the thread, and
// a call still queued is dropped with the receiver.
class CPreviewPictureReader {
public:
    enum class Kind { Picture = 0, Mask = 1 };
    struct Read {
        Kind kind = Kind::Picture;
        uint64_t key = 0;
        platform::ScaledPicture picture;
    };

    // `deliver` runs on the receiver's thread while the receiver lives.
    CPreviewPictureReader(QObject& receiver, std::function<void(const Read&)> deliver);
    ~CPreviewPictureReader();
    CPreviewPictureReader(const CPreviewPictureReader&) = delete;
    CPreviewPictureReader& operator=(const CPreviewPictureReader&) = delete;

    // Reads the file's picture at `bound` (device pixels), fitted inside it.
    void Ask(Kind kind, uint64_t key, const QString& path, QSize bound);
    // The reading of that kind, asked for or under way, is given up: what it read is not handed
    // over (a reading that ended just before is, and its key tells the receiver it is late).
    void GiveUp(Kind kind);
    // True from an Ask until its reading has ended (its result may still wait in the queue).
    bool IsBusy() const;

private:
    struct Request {
        uint64_t key = 0;
        QString path;
        QSize bound;
    };
    struct Slot {
        std::optional<Request> waiting;
        std::optional<std::stop_source> running; // the reading under way, to be told to stop
    };

    void Run(std::stop_token stop);

    QObject& m_receiver;
    const std::function<void(const Read&)> m_deliver;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_asked;
    std::array<Slot, 2> m_slots;
    std::jthread m_thread;
};
