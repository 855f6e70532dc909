/*
 * Wraps the QuickTime-based media object in the preview media interface that the properties page
 * plays movies through, and MakeProgramPreviewMedia hands out that wrapper. Construction passes
 * three catalogue messages to the media object and initializes it at once. Every other call
 * forwards to the media object unchanged, except that closing a movie hands the decoder's release
 * to another thread.
 */
#include "itempanel/preview_media.h"

#include "core/dialog_services.h"
#include "core/long_work.h"
#include "core/message_catalog.h"
#include "project/quicktime_media.h"

namespace {

class CQuickTimePreviewMedia final : public CPreviewMedia {
public:
    CQuickTimePreviewMedia()
        : m_media(dialog_services::Messages().GetMessage(119),
            dialog_services::Messages().GetMessage(120),
            dialog_services::Messages().GetMessage(121))
    {
        m_media.Initialize();
    }

    bool OpenMovie(const QString& path) override { return m_media.OpenMovie(path); }
    // The decoder's release waits for its threads: the window thread leaves it to another.
    void CloseMovie() override { m_media.CloseMovie(&RunReleaseOffWindowThread); }
    bool IsMovieOpen() const override { return m_media.IsMovieOpen(); }
    QSize MovieSize() const override
    {
        const CQuickTimeMedia::tagMOVIE_BOX& box = m_media.MovieBox();
        // The size is the movie box's extent, not its position: a box from left 0 to right 640 and
        // top 0 to bottom 360 gives 640 x 360.
        return QSize(box.right - box.left, box.bottom - box.top);
    }
    int32_t MovieDuration() const override { return m_media.MovieDuration(); }
    QImage GetFrameBitmap(int32_t timeMs) override { return m_media.GetFrameBitmap(timeMs); }
    bool GetSoundLength(const QString& path, int32_t& lengthMs) override
    {
        return m_media.GetSoundLength(path, lengthMs);
    }

private:
    CQuickTimeMedia m_media;
};

} // namespace

std::unique_ptr<CPreviewMedia> MakeProgramPreviewMedia()
{
    return std::make_unique<CQuickTimePreviewMedia>();
}
