// The properties page: the preview's picture and mask picture, read off the window thread.
#include "itempanel/propety_dlg.h"

#include "controls/msk_edit.h"
#include "itempanel/page_owner.h"
#include "platform/number_text.h"

using Kind = CPreviewPictureReader::Kind;

void CPropetyDlg::ForgetPictureRead()
{
    ++m_pictureKey;
    m_picturePath.clear();
    m_pictureWaited = false;
    m_pictureReader->GiveUp(Kind::Picture);
}

void CPropetyDlg::DropPicture()
{
    ForgetPictureRead();
    m_preview->m_picture = QImage();
    m_preview->update();
}

void CPropetyDlg::ShowPicture(const QImage& picture)
{
    ForgetPictureRead();
    m_preview->SetImage(picture);
}

void CPropetyDlg::ShowPictureFile(const QString& path)
{
    // The file shown again (the item refreshed, or another item of the same picture) keeps its
    // picture, or its reading.
    if (!path.isEmpty() && path == m_picturePath)
        return;
    DropPicture();
    if (path.isEmpty())
        return;
    m_picturePath = path;
    m_pictureWaited = true;
    m_pictureReader->Ask(Kind::Picture, m_pictureKey, path, m_preview->ReadSize());
}

bool CPropetyDlg::OnImageFileDropped(const QString& path)
{
    // Shown in the preview like the item's own picture: read off the window thread.
    ShowPictureFile(path);
    return true;
}

void CPropetyDlg::ShowReadPicture(const QString& path, const platform::ScaledPicture& read)
{
    ForgetPictureRead();
    m_preview->SetReadPicture(read);
    if (!m_preview->m_picture.isNull())
        m_picturePath = path;
}

void CPropetyDlg::ShowMaskFile(const QString& path)
{
    if (!path.isEmpty() && path == m_maskPath)
        return;
    ++m_maskKey;
    m_maskPath = path;
    m_preview->m_maskImage = QImage();
    if (path.isEmpty())
        m_pictureReader->GiveUp(Kind::Mask);
    else
        m_pictureReader->Ask(Kind::Mask, m_maskKey, path, m_preview->ReadSize());
}

void CPropetyDlg::OnPictureRead(const CPreviewPictureReader::Read& read)
{
    // A picture asked for before the preview changed again is not shown.
    if (read.kind == Kind::Mask) {
        if (read.key != m_maskKey)
            return;
        m_preview->m_maskImage = read.picture.picture;
        if (m_preview->m_maskImage.isNull())
            m_maskPath.clear();
        m_preview->update();
        return;
    }
    if (read.key != m_pictureKey)
        return;
    m_pictureWaited = false;
    m_preview->SetReadPicture(read.picture);
    if (m_preview->m_picture.isNull())
        m_picturePath.clear();
    SetPictureLimits();
    // The display area, as loaded or typed meanwhile, is placed on the picture.
    m_preview->SetSelection(platform::WToI(m_xEdit->text()), platform::WToI(m_yEdit->text()),
        platform::WToI(m_wEdit->text()), platform::WToI(m_hEdit->text()));
}

void CPropetyDlg::SetPictureLimits()
{
    // While the picture is read its size is not known: the limits of no picture.
    if (m_pictureWaited) {
        SetPositionLimits(kDefaultPositionMaximum, kDefaultPositionMaximum);
        return;
    }
    const QSize picture = m_preview->PictureSize();
    SetPositionLimits(picture.width(), picture.height());
}

void CPropetyDlg::RunLongWork(const std::function<void()>& work)
{
    if (m_owner)
        m_owner->OnLongWork(work);
    else
        work();
}
