#pragma once

#include "controls/gdi_button.h"
#include "controls/gdi_combo_box.h"
#include "controls/msk_edit.h"
#include "itempanel/propety_dlg.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/itempanel/page_fixtures.h"
#include "tests/itempanel/panel_fixtures.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A properties page made as the panel makes it, in a shown host window, with a recording owner,
// scripted dialogs, fake media and faces, and a project folder of its own.
class PropertyPageTest : public ::testing::Test {
protected:
    using Item = tagTL_FACE_ITEM_DATA;
    using Page = CPropetyDlg;

    void SetUp() override
    {
        auto media = std::make_unique<page_fixtures::CFakeMedia>();
        m_media = media.get();
        m_media->frameTimes = &m_frameTimes;
        m_page->SetMedia(std::move(media));
        m_page->SetOwner(&m_owner);
        m_page->SetClock([this] { return m_nowMs; });
        m_page->m_projectFolder = m_folder.Path();
        m_page->m_projectName = QStringLiteral("Show");
        m_page->SetCameraList(
            { { 0, QStringLiteral("cam A"), 640, 480 }, { 1, QStringLiteral("cam B"), 1280, 720 } });
        m_page->AddCameraImgSize(1, 640, 480);
        m_page->AddCameraImgSize(2, 1280, 720);
        m_page->Create(&m_host);
        m_page->InitComboItems();
        m_page->SetFaceList(&m_faces);
        m_host.resize(340, 620);
        m_host.show();
    }

    void Load(const Item& item, bool refresh = false)
    {
        m_page->SetLoadedItem(item);
        m_page->LoadItem(item, refresh);
    }

    template <typename T> T* Control(int id) const { return m_page->ItemAs<T>(id); }
    CMskEdit* Edit(int id) const { return Control<CMskEdit>(id); }
    CGdiComboBox* Combo(int id) const { return Control<CGdiComboBox>(id); }
    CGdiButton* Button(int id) const { return Control<CGdiButton>(id); }

    // A file the media access is asked for (the page opens only files that exist).
    QString MediaFile(const QString& name) const { return m_folder.WriteFile(name, "media"); }
    QString Picture(const QString& name, QSize size) const
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString path = m_folder.FilePath(name);
        image.save(path, "PNG");
        return path;
    }
    // A movie item of face 1 at 1000 whose file the media access opens.
    Item MovieItem(const QString& name, QSize size, int32_t durationMs, int32_t playTime = 1000) const
    {
        const QString movie = MediaFile(name);
        m_media->movies[movie] = { size, durationMs };
        Item film = panel_fixtures::MakeItem(1, 1000, playTime, Item::MODE_MOVIE);
        film.FilePath = movie;
        return film;
    }
    QString ThumbnailFolder(int faceNo) const
    {
        return m_folder.MakeFolder(QStringLiteral("Show/Channel_1/Face_%1").arg(faceNo));
    }

    CTempFolder m_folder;
    CScriptedDialogService m_dialogs;
    page_fixtures::CRecordingPageOwner m_owner;
    page_fixtures::CFakeFaces m_faces;
    page_fixtures::CFakeMedia* m_media = nullptr;
    std::vector<int32_t> m_frameTimes;
    int64_t m_nowMs = 0;
    QWidget m_host;
    Page* m_page = new Page(&m_host);
};

// A picture item of face 1 at 1000 with a display area, an ellipse and a mask picture.
inline tagTL_FACE_ITEM_DATA ImageItem(const QString& path)
{
    using Item = tagTL_FACE_ITEM_DATA;
    Item item = panel_fixtures::MakeItem(1, 1000, 500, Item::MODE_IMAGE);
    item.FilePath = path;
    item.MaskMode = 1;
    item.MaskX = 10;
    item.MaskY = 20;
    item.W = 300;
    item.H = 200;
    item.Volume = 150;
    item.MaskImageEnable = 1;
    item.MaskImage = QStringLiteral("/masks/m.png");
    item.ThumbnailTime = 42;
    return item;
}
