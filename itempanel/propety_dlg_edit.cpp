// The properties page: what the user changes besides the times and the movie preview.
#include "itempanel/propety_dlg.h"

#include "controls/control_messages.h"
#include "controls/gdi_button.h"
#include "controls/gdi_combo_box.h"
#include "controls/gdi_slider_ctrl.h"
#include "controls/msk_edit.h"
#include "core/constant_tables.h"
#include "core/dialog_services.h"
#include "core/language_data.h"
#include "core/message_box.h"
#include "core/message_catalog.h"
#include "itempanel/link_sync.h"
#include "itempanel/page_owner.h"
#include "platform/dialog_service.h"
#include "platform/number_text.h"
#include "timeline/thumbnail_writer.h"

#include <QFile>

using namespace itempanel;

namespace {

// The message catalog's entry that is shown ahead of the path of a sound file whose length could
// not be read.
constexpr int kMsgSoundLoadFailed = 104;

// Where a file dialog opens first: the entry of the kind's filter (counted from 1, as the
// file dialogs of the programs always counted) or, past the last entry, the one for all files of
// the kind.
QString InitialFilterEntry(const QString& qtFilter, int index)
{
    // The Qt filter separates its entries with ";;", and empty pieces are dropped so that they do
    // not shift the count.
    const QStringList entries = qtFilter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (entries.isEmpty())
        return QString();
    // The index is clamped into 1..count before it is made zero-based. With three entries, index 4
    // picks the third entry and index 0 picks the first. An empty filter gives an empty entry.
    return entries[std::clamp(index, 1, int(entries.size())) - 1];
}

// The folder of a chosen path, when it has one past its first character.
QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // The folder is the text before the last slash. "C:/pics/a.png" gives "C:/pics". "a.png" (no
    // slash) and "/a.png" (slash at 0) both give an empty folder.
    return slash > 0 ? path.left(slash) : QString();
}

// Converts the "description|pattern||" filter to Qt's form and preselects an entry. Callers treat
// no answer and an empty path alike as no choice.
std::optional<QString> AskForFile(const QString& windowsFilter, int filterIndex, const QString& folder)
{
    const QString filter = ToQtFileFilter(windowsFilter);
    QString selected = InitialFilterEntry(filter, filterIndex);
    return platform::DialogService().OpenFileName(QString(), folder, filter, &selected);
}

} // namespace

void CPropetyDlg::OnKindChanged()
{
    // With nothing selected in the kind list there is no kind to apply.
    if (m_modeCombo->currentIndex() < 0)
        return;
    const int32_t kind = SelectedKind();
    // Link kind 0: no link face is chosen yet for the new kind.
    EnableByMode(kind, 0);
    // Only a real change of kind clears the page. The file, link, rectangle, shape, play mode,
    // preview and IN/OUT points all belong to the old kind.
    if (kind != m_currentMode) {
        StopReplay();
        m_linkCombo->setCurrentIndex(-1);
        m_fileEdit->setText(QString());
        SetPosition(0, 0, 0, 0);
        m_shapeCombo->setCurrentIndex(0);
        m_playModeCombo->setCurrentIndex(0);
        // The picture and the open movie are let go together, so a reading under way for the old
        // kind is not shown later.
        DropPicture();
        if (m_media)
            m_media->CloseMovie();
        m_preview->m_maskMode = 0;
        m_preview->update();
        SetPreviewTime(0);
        ClearInOutBar();
        m_inEdit->SetWindowTime(int64_t(0));
        m_outEdit->SetWindowTime(int64_t(0));
        if (m_owner) {
            m_owner->OnResetEffectPage();
            m_owner->OnResetFilterPage();
        }
        // The thumbnail was made for the old kind's file.
        QFile::remove(ThumbnailFile());
        // A new picture item with no file gets the default play time, shortened so that it ends
        // before the face's next item.
        if (kind == Record::MODE_IMAGE && m_fileEdit->text().trimmed().isEmpty() && m_defaultImageTime > 0)
            SetPlayTime(ShortenToNextItem(Faces(), m_faceNo, m_loadedStart, m_defaultImageTime));
        else if (kind == Record::MODE_MOVIE)
            m_muteToggle->SetCheckState(1);
        m_cameraCombo->setCurrentIndex(0);
        // Stored only after clearing, so the next call compares against the kind now shown.
        m_currentMode = kind;
        UpdateMaskControls();
        // The lists now show what the new kind is to store.
        m_keepLinkFace = m_keepCamera = false;
    }
    // Sent even when the kind did not change.
    Notify(&CItemPageOwner::OnPropertyChanged);
}

void CPropetyDlg::OnBrowseFile()
{
    if (m_modeCombo->currentIndex() < 0)
        return;
    const int32_t kind = SelectedKind();
    const QString windowsFilter = FileDialogFilter(kind, dialog_services::Language());
    // The image filter opens at its fourth entry and the others at their first. An empty filter
    // yields no entry anyway.
    const int filterIndex = kind == Record::MODE_IMAGE ? 4 : (windowsFilter.isEmpty() ? 0 : 1);
    QString* lastFolder = kind == Record::MODE_MOVIE ? &m_lastMovieFolder
        : kind == Record::MODE_SOUND                 ? &m_lastSoundFolder
                                                     : &m_lastImageFolder;
    const std::optional<QString> chosen = AskForFile(windowsFilter, filterIndex, *lastFolder);
    if (!chosen || chosen->isEmpty())
        return;
    const QString path = *chosen;
    // Kept so that a movie or sound file that fails to open leaves the edit as it was.
    const QString previousPath = m_fileEdit->text();
    m_fileEdit->setText(path);
    if (kind == Record::MODE_IMAGE || kind == Record::MODE_MOVIE || kind == Record::MODE_SOUND)
        *lastFolder = FolderOf(path);
    // Kinds without a file check count as accepted.
    bool taken = true;
    if (kind == Record::MODE_IMAGE) {
        // No notification here: the page is now showing another item.
        if (!ChooseImageFile(path))
            return; // the page was given another item while the picture was read
    } else if (kind == Record::MODE_MOVIE)
        taken = ChooseMovieFile(path);
    else if (kind == Record::MODE_SOUND)
        taken = ChooseSoundFile(path);
    if (!taken) {
        // A file that could not be opened changes nothing of the item.
        m_fileEdit->setText(previousPath);
        return;
    }
    Notify(&CItemPageOwner::OnPropertyChanged);
}

bool CPropetyDlg::ChooseImageFile(const QString& path)
{
    // The picture is read once, at the preview's size, and its thumbnail made from that. The
    // item's display area and thumbnail wait for it, so it is read as the owner runs long work:
    // off the window thread, under the wait window.
    ForgetPictureRead();
    const QSize bound = m_preview->ReadSize();
    const uint64_t loads = m_itemLoads;
    platform::ScaledPicture read;
    // `read` and `path` are captured by reference and `read` is used right after, so this relies
    // on the work having finished when RunLongWork returns.
    RunLongWork([&read, &path, bound] {
        read = platform::ReadScaledPicture(path, bound, platform::PictureFit::Inside);
    });
    if (m_itemLoads != loads)
        return false;
    // Only a record loaded without a file, that is a new picture item, takes the default play
    // time.
    if (m_loadedItem.FilePath.isEmpty() && m_defaultImageTime > 0)
        SetPlayTime(ShortenToNextItem(Faces(), m_faceNo, m_loadedStart, m_defaultImageTime));
    ShowReadPicture(path, read);
    // The thumbnail is written from the preview's picture as just shown, so the file is not read a
    // second time.
    ThumbnailWriter().WriteBitmap(m_preview->m_picture, ThumbnailFile());
    Notify(&CItemPageOwner::OnPreviewChanged);
    // The selection is reset to fit the new picture, and then read back into X, Y, W and H. The
    // limits are set first, from the picture's own size.
    m_preview->ResetSelection();
    const QPoint position = m_preview->GetSelectionPos();
    const QSize size = m_preview->GetSelectionSize();
    const QSize picture = m_preview->PictureSize();
    SetPositionLimits(picture.width(), picture.height());
    SetPosition(position.x(), position.y(), size.width(), size.height());
    // -1: no preview time has been chosen for the thumbnail of the new file.
    m_thumbnailTime = -1;
    return true;
}

bool CPropetyDlg::ChooseSoundFile(const QString& path)
{
    int32_t lengthMs = 0;
    // Without a media access, or when the length cannot be read, the user is told and the caller
    // restores the previous path.
    if (!m_media || !m_media->GetSoundLength(path, lengthMs)) {
        KaleidraMessageBox(
            dialog_services::Messages().GetMessage(kMsgSoundLoadFailed) + path, platform::MB_OK);
        return false;
    }
    // Milliseconds to the page's hundredths, truncated: 12345 ms gives 1234.
    const int32_t length = lengthMs / 10;
    // OUT is set to the full length, and the play time is then shortened to fit before the next
    // item.
    m_outEdit->SetWindowTime(int64_t(length));
    SetPlayTime(ShortenToNextItem(Faces(), m_faceNo, m_loadedStart, length));
    m_thumbnailTime = -1;
    return true;
}

void CPropetyDlg::OnShapeChanged()
{
    const int shape = m_shapeCombo->currentIndex();
    // Shape entry 2 turns the mask toggle on and shows the mask.
    if (shape == 2) {
        m_maskToggle->SetCheckState(1);
        m_preview->m_showMask = true;
    }
    UpdateMaskControls();
    // With no entry selected (index -1) the mask mode becomes 0.
    m_preview->m_maskMode = std::max(shape, 0);
    m_preview->update();
    Notify(&CItemPageOwner::OnPropertyChanged);
}

void CPropetyDlg::OnBrowseMask()
{
    const std::optional<QString> chosen
        = AskForFile(QStringLiteral("Mask(*.png)|*.png||"), 1, m_lastMaskFolder);
    if (!chosen || chosen->isEmpty())
        return;
    m_maskPathEdit->setText(*chosen);
    ShowMaskFile(*chosen);
    m_lastMaskFolder = FolderOf(*chosen);
    Notify(&CItemPageOwner::OnPropertyChanged);
}

void CPropetyDlg::OnMaskToggle()
{
    // Any nonzero check state shows the mask.
    m_preview->m_showMask = m_maskToggle->GetCheckState() != 0;
    m_preview->update();
    Notify(&CItemPageOwner::OnPropertyChanged);
}

void CPropetyDlg::OnImageSelection(unsigned message, int, QSize size)
{
    const QPoint position = m_preview->GetSelectionPos();
    m_xEdit->setText(QString::number(position.x()));
    m_yEdit->setText(QString::number(position.y()));
    m_wEdit->setText(QString::number(size.width()));
    m_hEdit->setText(QString::number(size.height()));
    // During a drag only the edits follow the selection. The owner hears once, at its end.
    if (message == controls::UM_IMAGE_SELECTION_END)
        Notify(&CItemPageOwner::OnPropertyChanged);
}

void CPropetyDlg::OnPositionTyped()
{
    const int x = platform::WToI(m_xEdit->text());
    const int y = platform::WToI(m_yEdit->text());
    const int width = platform::WToI(m_wEdit->text());
    const int height = platform::WToI(m_hEdit->text());
    m_preview->SetSelection(x, y, width, height);
    m_preview->update();
    Notify(&CItemPageOwner::OnPropertyChanged);
}

void CPropetyDlg::OnCameraChanged()
{
    if (m_cameraCombo->currentIndex() < 0)
        return;
    // A camera the user picks replaces any stored camera the list could not show.
    m_keepCamera = false;
    const int32_t camera = m_cameraCombo->currentData().toInt();
    if (camera == kNoCameraData) {
        // "No camera" selects the first image size, or none when the list is empty. It also zeroes
        // the rectangle and drops the placeholder (size 0 loads none).
        m_sizeCombo->setCurrentIndex(m_sizeCombo->count() > 0 ? 0 : -1);
        m_keepImageSize = false;
        SetPosition(0, 0, 0, 0);
        LoadCameraPreview(0, 0);
        m_preview->update();
        Notify(&CItemPageOwner::OnPropertyChanged);
        return;
    }
    const QSize size = GetCameraSize(camera);
    // For a 1920 x 1080 camera, "1920 x 1080" is looked up among the sizes. Only a listed size
    // updates the preview, the limits and a rectangle that covers the whole image.
    if (SelectByText(m_sizeCombo, QString::asprintf("%d x %d", size.width(), size.height()))) {
        m_keepImageSize = false;
        LoadCameraPreview(size.width(), size.height());
        SetPositionLimits(size.width(), size.height());
        SetPosition(0, 0, size.width(), size.height());
    }
    Notify(&CItemPageOwner::OnPropertyChanged);
}

void CPropetyDlg::OnImageSizeChanged()
{
    if (m_sizeCombo->currentIndex() < 0)
        return;
    m_keepImageSize = false;
    const QSize size = GetCameraImgSize(m_sizeCombo->currentData().toInt());
    // An unknown size number gives an empty size, which leaves the preview and the rectangle
    // unchanged.
    if (!size.isEmpty()) {
        LoadCameraPreview(size.width(), size.height());
        SetPositionLimits(size.width(), size.height());
        SetPosition(0, 0, size.width(), size.height());
    }
    Notify(&CItemPageOwner::OnPropertyChanged);
}

void CPropetyDlg::OnLinkFaceChanged()
{
    if (m_linkCombo->currentIndex() < 0)
        return;
    // The entry's data is an index into m_linkCandidates. Anything outside that list is ignored.
    const int index = m_linkCombo->currentData().toInt();
    if (index < 0 || index >= int(m_linkCandidates.size()))
        return;
    m_keepLinkFace = false;
    const Record candidate = m_linkCandidates[size_t(index)];
    const int cameraIndex
        = m_cameraCombo->findData(candidate.CameraID < 0 ? kNoCameraData : candidate.CameraID);
    if (cameraIndex >= 0) {
        m_cameraCombo->setCurrentIndex(cameraIndex);
        m_keepCamera = false;
    }
    if (SelectByText(m_sizeCombo, QString::asprintf("%d x %d", candidate.CameraImgW, candidate.CameraImgH)))
        m_keepImageSize = false;
    m_fileEdit->setText(candidate.FilePath);
    SelectByData(m_playModeCombo, candidate.PlayMode);
    // A movie candidate opens the preview at its own IN and OUT with the bar at 0. Other kinds
    // only set the IN and OUT edits and clear the bar.
    if (candidate.Mode == Record::MODE_MOVIE) {
        OpenMoviePreview(candidate.FilePath, candidate.InTime, candidate.OutTime);
        m_inOutBar->Slider()->setValue(0);
    } else {
        if (candidate.Mode == Record::MODE_IMAGE)
            ShowPictureFile(candidate.FilePath);
        else
            LoadCameraPreview(candidate.CameraImgW, candidate.CameraImgH);
        m_inEdit->SetWindowTime(int64_t(candidate.InTime));
        m_outEdit->SetWindowTime(int64_t(candidate.OutTime));
        ClearInOutBar();
        SetPictureLimits();
    }
    SelectByData(m_shapeCombo, candidate.MaskMode);
    m_preview->m_maskMode = candidate.MaskMode;
    SetPosition(candidate.MaskX, candidate.MaskY, candidate.W, candidate.H);
    SetPreviewTime(0);
    SetPlayTime(candidate.PlayTime);
    // The candidate's thumbnail file is taken over as this item's thumbnail.
    ApplyThumbnailOps(
        { { ThumbnailPath(ThumbnailPlace(), candidate.Channel, candidate.FaceNo, candidate.Start),
            ThumbnailFile(), false } });
    // The controls follow the page's kind, with the candidate's kind passed as the link kind.
    EnableByMode(m_currentMode, candidate.Mode);
    Notify(&CItemPageOwner::OnPropertyChanged);
    // Sent after the property change, so the owner reacts to the link with the page already filled
    // in.
    Notify(&CItemPageOwner::OnLinkFaceChanged);
}

void CPropetyDlg::OnSliderHScroll(CGdiSliderBase& slider, int code, int)
{
    // Only the volume slider counts, and only while it is enabled.
    if (&slider != m_volumeSlider || !m_volumeSlider->isEnabled())
        return;
    // Every move is reported, so the owner follows the volume as it is dragged.
    Notify(&CItemPageOwner::OnPropertyChanged);
    // The end of a drag marked by m_volumeDragging closes the owner's edit group, which makes the
    // whole drag one edit.
    if (code == controls::TB_ENDTRACK && m_volumeDragging) {
        m_volumeDragging = false;
        if (m_owner)
            m_owner->OnEditGroup(false);
    }
}
