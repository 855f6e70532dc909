// The properties page: typed times, the movie preview, IN and OUT, the replay clock and the
// thumbnail capture.
#include "itempanel/propety_dlg.h"

#include "controls/gdi_button.h"
#include "controls/gdi_combo_box.h"
#include "controls/gdi_slider_ctrl.h"
#include "controls/msk_edit.h"
#include "core/dialog_services.h"
#include "core/message_box.h"
#include "core/message_catalog.h"
#include "itempanel/page_owner.h"
#include "itempanel/time_rules.h"
#include "platform/dialog_service.h"
#include "platform/number_text.h"
#include "platform/paths.h"
#include "timeline/thumbnail_writer.h"

#include <algorithm>

using namespace itempanel;

namespace {

// Message catalog number shown, followed by the path, when a movie cannot be opened.
constexpr int kMsgMovieLoadFailed = 105;

// Reads an edit's time clamped into the 32-bit range, so a window time of 3,000,000,000 comes back
// as INT32_MAX rather than wrapping.
int32_t TimeIn(const CMskEdit* edit)
{
    return int32_t(std::clamp<int64_t>(edit->GetWindowTime(), INT32_MIN, INT32_MAX));
}

} // namespace

// ---- Typed start and play time -------------------------------------------------------------

void CPropetyDlg::OnStartTimeTyped()
{
    const int64_t typed = m_startEdit->GetWindowTime();
    const StartTimeCheck check = CheckTypedStartTime(typed, m_loadedStart, TimeIn(m_playEdit), SelectedKind(),
        Faces(), m_faceNo, [this](int id, unsigned type) { return Ask(id, type); });
    // The checked value is written back even when the check refuses, so a rejected entry puts the
    // edit back on the value the check chose.
    m_startEdit->SetWindowTime(int64_t(check.value));
    if (!check.accepted)
        return;
    // The selected link face number is kept before the list is rebuilt for the new start, so the
    // loop below can select the same number again; if no rebuilt entry matches, the combo keeps
    // the selection FillLinkFaceCombo left.
    const int previousLink
        = m_linkCombo->currentIndex() < 0 ? -1 : platform::WToI(m_linkCombo->currentText());
    // The mirroring items found by the check go to the owner before the loaded start changes.
    if (m_owner)
        m_owner->OnApplyToItems(check.mirrors);
    // The item now lies at its new start: later checks, moves and thumbnails use it.
    m_loadedStart = check.value;
    m_loadedItem.Start = check.value;
    BuildLinkFaceList(m_channel, m_faceNo, m_loadedStart);
    FillLinkFaceCombo();
    for (int i = 0; i < m_linkCombo->count(); ++i) {
        if (platform::WToI(m_linkCombo->itemText(i)) == previousLink) {
            m_linkCombo->setCurrentIndex(i);
            break;
        }
    }
}

void CPropetyDlg::OnPlayTimeTyped()
{
    const PlayTimeCheck check = CheckTypedPlayTime(m_playEdit->GetWindowTime(), m_acceptedPlayTime, Faces(),
        m_faceNo, m_loadedStart, [this](int id, unsigned type) { return Ask(id, type); });
    // SetPlayTime always gets the checked value; the owner hears of it only when the check asks
    // for a report.
    SetPlayTime(check.value);
    if (check.report)
        Notify(&CItemPageOwner::OnPropertyChanged);
}

// ---- The movie preview ----------------------------------------------------------------------

bool CPropetyDlg::OpenMoviePreview(const QString& path, int32_t inTime, int32_t outTime)
{
    if (!m_media)
        return false;
    // The previous movie is closed first, so an empty path, a missing file or a failed open leaves
    // no movie open.
    m_media->CloseMovie();
    if (path.isEmpty() || !platform::IsRegularFile(path))
        return false;
    // The movie is opened and its first frame decoded as the owner runs long work, off the window
    // thread: an open takes tens of milliseconds, many more on a busy machine.
    CPreviewMedia& media = *m_media;
    bool opened = false;
    QImage firstFrame;
    // The work captures locals by reference and 'opened' is read right after, so the long work
    // must have finished when RunLongWork returns.
    RunLongWork([&media, &path, &opened, &firstFrame, inTime] {
        opened = media.OpenMovie(path);
        if (opened)
            firstFrame = media.GetFrameBitmap(inTime * 10);
    });
    if (!opened) {
        KaleidraMessageBox(
            dialog_services::Messages().GetMessage(kMsgMovieLoadFailed) + path, platform::MB_OK);
        return false;
    }
    const QSize size = m_media->MovieSize();
    // The display area is reset to the whole movie frame, at 0,0 with the movie's width and
    // height.
    m_xEdit->setText(QStringLiteral("0"));
    m_yEdit->setText(QStringLiteral("0"));
    m_wEdit->setText(QString::number(size.width()));
    m_hEdit->setText(QString::number(size.height()));
    SetPositionLimits(size.width(), size.height());
    // The media duration is turned into edit units: a duration of 61,234 gives a length of 6123,
    // the maximum of the preview, IN and OUT edits.
    const int32_t length = m_media->MovieDuration() / 10;
    for (CMskEdit* edit : { m_previewTimeEdit, m_inEdit, m_outEdit })
        edit->SetTimeMax(length);
    SetPlayTime(ShortenToNextItem(FacesAt(m_faceNo, m_loadedStart), m_faceNo, m_loadedStart, length));
    m_inEdit->SetWindowTime(int64_t(inTime));
    // An OUT below 1 means the whole movie: ChooseMovieFile passes 0, so with a length of 6123 OUT
    // becomes 6123.
    m_outEdit->SetWindowTime(int64_t(outTime >= 1 ? outTime : length));
    m_inOutBar->Slider()->setRange(0, length);
    // OUT is read back from the edit so the bar shows what the edit holds.
    m_inOutBar->SetInOut(inTime, TimeIn(m_outEdit));
    // A movie of sound alone has no picture to show: not the one shown before.
    if (size.isEmpty())
        DropPicture();
    // A time without a frame leaves the picture shown before.
    if (!firstFrame.isNull())
        ShowPicture(firstFrame);
    return true;
}

bool CPropetyDlg::ChooseMovieFile(const QString& path)
{
    // A new movie is opened with IN 0 and OUT 0, so it starts from the whole movie.
    if (!OpenMoviePreview(path, 0, 0))
        return false;
    m_preview->ResetSelection();
    // The thumbnail is the frame at half the duration: a duration of 60,000 reads the frame at
    // 30,000 and stores a thumbnail time of 3000 in edit units.
    const int32_t halfMs = m_media->MovieDuration() / 2;
    QImage frame;
    CPreviewMedia& media = *m_media;
    RunLongWork([&media, &frame, halfMs] { frame = media.GetFrameBitmap(halfMs); });
    ThumbnailWriter().WriteBitmap(frame, ThumbnailFile());
    Notify(&CItemPageOwner::OnPreviewChanged);
    m_thumbnailTime = halfMs / 10;
    return true;
}

void CPropetyDlg::ShowFrame(int32_t time)
{
    if (!m_media || !m_media->IsMovieOpen())
        return;
    // A time without a frame leaves the picture shown before.
    const QImage frame = m_media->GetFrameBitmap(time * 10);
    if (!frame.isNull())
        ShowPicture(frame);
}

void CPropetyDlg::OnInOutSliderPos(int position)
{
    // The slider does nothing while no mode is selected or no movie is open.
    if (m_modeCombo->currentIndex() < 0 || !m_media || !m_media->IsMovieOpen())
        return;
    SetPreviewTime(position);
    // repaint draws the time edit at once, so it follows the slider while it is dragged.
    m_previewTimeEdit->repaint();
    ShowFrame(position);
}

void CPropetyDlg::OnPreviewTimeTyped()
{
    const PreviewTimeCheck check = CheckTypedPreviewTime(m_previewTimeEdit->GetWindowTime(),
        m_previewTimeEdit->GetTimeMax(), [this](int id, unsigned type) { return Ask(id, type); });
    // As with the start time, a rejected entry is put back on the value the check chose; only an
    // accepted time moves the slider and the picture.
    SetPreviewTime(check.value);
    if (!check.accepted)
        return;
    m_inOutBar->Slider()->setValue(check.value);
    ShowFrame(check.value);
}

// ---- IN and OUT -----------------------------------------------------------------------------

void CPropetyDlg::OnInOutTyped(bool focusInOut)
{
    const InOutCheck check
        = CheckTypedInOut(m_inEdit->GetWindowTime(), m_outEdit->GetWindowTime(), m_inEdit->GetTimeMax(),
            m_outEdit->GetTimeMax(), focusInOut, [this](int id, unsigned type) { return Ask(id, type); });
    // The edits always take the checked pair; the bar and the owner are updated only when the
    // check asks for a report.
    m_inEdit->SetWindowTime(int64_t(check.inTime));
    m_outEdit->SetWindowTime(int64_t(check.outTime));
    if (check.report)
        AcceptInOut(check.inTime, check.outTime);
}

// The one place that sets the IN and OUT edits, the bar and the report together.
void CPropetyDlg::AcceptInOut(int32_t inTime, int32_t outTime)
{
    m_inEdit->SetWindowTime(int64_t(inTime));
    m_outEdit->SetWindowTime(int64_t(outTime));
    m_inOutBar->SetInOut(inTime, outTime);
    Notify(&CItemPageOwner::OnPropertyChanged);
}

void CPropetyDlg::OnSetIn()
{
    const int32_t preview = TimeIn(m_previewTimeEdit);
    const int32_t outTime = TimeIn(m_outEdit);
    // IN is taken from the preview time only when it does not pass OUT: with a preview of 500 and
    // an OUT of 400 nothing changes.
    if (preview <= outTime)
        AcceptInOut(preview, outTime);
}

void CPropetyDlg::OnSetOut()
{
    const int32_t preview = TimeIn(m_previewTimeEdit);
    const int32_t inTime = TimeIn(m_inEdit);
    // OUT is taken only when the preview time is not before IN.
    if (preview >= inTime)
        AcceptInOut(inTime, preview);
}

void CPropetyDlg::OnSpin(int id)
{
    // A step of the spin buttons is an IN/OUT edit like a typed one: kept in order, within the
    // movie, shown on the bar and reported.
    int32_t inTime = TimeIn(m_inEdit);
    int32_t outTime = TimeIn(m_outEdit);
    switch (id) {
    case IDC_IN_UP:
        inTime = SpinInUp(inTime, outTime);
        break;
    case IDC_IN_DOWN:
        inTime = SpinInDown(inTime);
        break;
    case IDC_OUT_UP:
        outTime = SpinOutUp(outTime, m_outEdit->GetTimeMax());
        break;
    case IDC_OUT_DOWN:
        outTime = SpinOutDown(inTime, outTime);
        break;
    default:
        return;
    }
    // The focus flag is true only for the OUT buttons, so the check treats the spun end as the one
    // being edited.
    const InOutCheck check = CheckTypedInOut(inTime, outTime, m_inEdit->GetTimeMax(), m_outEdit->GetTimeMax(),
        id == IDC_OUT_UP || id == IDC_OUT_DOWN,
        [this](int message, unsigned type) { return Ask(message, type); });
    m_inEdit->SetWindowTime(int64_t(check.inTime));
    m_outEdit->SetWindowTime(int64_t(check.outTime));
    if (check.report)
        AcceptInOut(check.inTime, check.outTime);
}

// ---- Replay -----------------------------------------------------------------------------------

void CPropetyDlg::SetReplayImages(bool playing)
{
    const CSkinIni& skin = dialog_services::Skin();
    const auto image
        = [&](int state) { return playing ? skin.GetBtnStopImage(state) : skin.GetBtnReplayImage(state); };
    m_replayButton->LoadImages(
        SkinImage(image(0)), SkinImage(image(2)), SkinImage(image(3)), SkinImage(image(1)));
    m_replayButton->update();
}

void CPropetyDlg::OnReplay()
{
    if (m_playing)
        StopReplay();
    else
        StartReplay();
}

void CPropetyDlg::StartReplay()
{
    // A second start while playing would reset the clock base, so it is ignored.
    if (m_playing)
        return;
    m_playing = true;
    // Replay is based on the clock reading and the slider position at the start; each tick works
    // out its position from these two.
    m_replayStartMs = m_clock();
    m_replayStartPosition = m_inOutBar->Slider()->value();
    m_replayTimer.start();
    SetReplayImages(true);
}

void CPropetyDlg::OnReplayTimer()
{
    if (!m_playing)
        return;
    // The position follows the clock, not the number of ticks.
    const int64_t elapsedMs = std::max<int64_t>(0, m_clock() - m_replayStartMs);
    // Elapsed milliseconds become edit units: starting at 200 with 1530 ms elapsed gives 200 + 153
    // = 353, capped at INT32_MAX.
    const int32_t time = int32_t(std::min<int64_t>(m_replayStartPosition + elapsedMs / 10, INT32_MAX));
    m_inOutBar->Slider()->setValue(time);
    SetPreviewTime(time);
    ShowFrame(time);
    // Replay ends on its own once the position reaches the slider maximum, the movie length set
    // when the movie was opened.
    if (time >= m_inOutBar->Slider()->maximum())
        StopReplay();
}

void CPropetyDlg::StopReplay()
{
    if (!m_playing)
        return;
    m_replayTimer.stop();
    // The preview time is left where the slider stopped.
    SetPreviewTime(m_inOutBar->Slider()->value());
    m_playing = false;
    SetReplayImages(false);
}

// ---- Capture --------------------------------------------------------------------------------

void CPropetyDlg::OnCapture()
{
    // The picture the preview shows is written as the item's thumbnail and as the thumbnail of
    // each mirroring LINK item at the same start on the other faces of the channel.
    const QImage picture = m_preview->m_picture;
    if (!picture.isNull()) {
        const ThumbnailWriter writer;
        writer.WriteBitmap(picture, ThumbnailFile());
        for (const Record& link : MirroringLinks(Faces(), m_faceNo, m_loadedStart))
            writer.WriteBitmap(
                picture, ThumbnailPath(ThumbnailPlace(), m_channel, link.FaceNo, m_loadedStart));
    }
    // The thumbnail time and both reports follow even when the preview shows no picture.
    m_thumbnailTime = TimeIn(m_previewTimeEdit);
    Notify(&CItemPageOwner::OnPropertyChanged);
    Notify(&CItemPageOwner::OnPreviewChanged);
}
