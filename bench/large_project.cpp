/*
 * Builds a large benchmark project and returns the path of its zipped .kdp file, or an empty
 * string if any step fails. It writes 20 solid-colour 1920 x 1080 JPEG photos and keeps a small
 * JPEG thumbnail of each in memory. It then creates a project with the requested number of faces,
 * each holding image items that cycle through the photos, with a thumbnail file per item. Finally
 * it zips the project folder.
 */
#include "bench/large_project.h"

#include "project/project_folder_store.h"
#include "project/record_conversion.h"
#include "project/zip_file.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPhotos = 20;

} // namespace

QString MakeLargeProject(const QString& folder, int faces, int itemsPerFace)
{
    const QString photos = folder + QStringLiteral("/photos");
    QDir().mkpath(photos);
    std::vector<QString> photoPaths;
    std::vector<QByteArray> thumbnails;
    for (int photo = 0; photo < kPhotos; ++photo) {
        QImage image(1920, 1080, QImage::Format_RGB32);
        // Hues spread evenly over the circle, e.g. photo 5 gets hue 5 * 360 / 20 = 90, so each
        // photo differs.
        image.fill(QColor::fromHsv(photo * 360 / kPhotos, 180, 200));
        const QString path = photos + QStringLiteral("/photo_%1.jpg").arg(photo, 2, 10, QLatin1Char('0'));
        QByteArray thumbnail;
        QBuffer buffer(&thumbnail);
        // 48 x 27 keeps the 16:9 shape; the thumbnail is encoded once here and reused by every
        // item showing this photo.
        if (!image.save(path, "JPG", 90) || !buffer.open(QIODevice::WriteOnly)
            || !image.scaled(48, 27, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .save(&buffer, "JPG", 100))
            return {};
        photoPaths.push_back(path);
        thumbnails.push_back(thumbnail);
    }
    const QString source = folder + QStringLiteral("/source");
    const QString xml = source + QStringLiteral("/Large/Large.xml");
    CProjectFolderStore store;
    store.SetFolder(source);
    if (!QDir().mkpath(source + QStringLiteral("/Large/Channel_1"))
        || !store.CreateProject(xml, source, 360000) || !store.OpenProject(xml, 1))
        return {};
    for (int faceNo = 1; faceNo <= faces; ++faceNo) {
        tagTL_FACE_DATA face;
        face.Channel = 1;
        face.No = faceNo;
        face.Status = 1;
        const QString faceFolder = store.FaceFolderPath(faceNo);
        if (!QDir().mkpath(faceFolder) || !store.AddFace(ToFaceXmlRecord(face)))
            return {};
        std::vector<ItemXmlRecord> entries;
        for (int index = 0; index < itemsPerFace; ++index) {
            tagTL_FACE_ITEM_DATA item;
            item.Channel = 1;
            item.FaceNo = faceNo;
            // Start is in hundredths of a second: items begin every 0.7 s and play 0.5 s, e.g.
            // index 3 runs from 2.10 to 2.60 s.
            item.Start = index * 70;
            item.PlayTime = 50;
            item.Mode = tagTL_FACE_ITEM_DATA::MODE_IMAGE;
            // Items wrap around the 20 photos, e.g. index 23 uses photo 3.
            item.FilePath = photoPaths[size_t(index % kPhotos)];
            ItemXmlRecord entry;
            // The file is named after the item's start, which differs for each item of a face.
            QFile thumbnail(faceFolder + QStringLiteral("/thumbnail_%1.jpg").arg(item.Start));
            if (!ToItemXmlRecord(item, entry) || !thumbnail.open(QIODevice::WriteOnly)
                || thumbnail.write(thumbnails[size_t(index % kPhotos)]) < 0)
                return {};
            entries.push_back(entry);
        }
        if (!store.SetItems(faceNo, entries))
            return {};
    }
    const QString file = folder + QStringLiteral("/Large.kdp");
    CZipFile zip;
    // The zip holds only the Large folder; the photos stay outside it, referenced by path.
    if (!zip.Zip(source + QStringLiteral("/Large"), file)) {
        std::fprintf(stderr, "large project: %s\n", qPrintable(zip.ErrorText()));
        return {};
    }
    return file;
}
