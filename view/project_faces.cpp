/*
 * Turns a loaded project store into what the timeline and the user are shown. ReadProjectFaces
 * converts each face entry of the current channel and adds the items kept under the same face
 * number. UnreadFacesText joins the store's per-face load errors into one message.
 */
#include "view/project_faces.h"

#include "project/project_folder_store.h"
#include "project/record_conversion.h"

std::vector<tagTL_FACE_DATA> ReadProjectFaces(const CProjectFolderStore& store)
{
    const int32_t channel = store.GetCurrentChannel();
    const std::map<int32_t, CItemListXml>& faceItems = store.GetFaceItemMap();
    std::vector<tagTL_FACE_DATA> faces;
    for (const auto& [number, entry] : store.GetFaceListXml().Faces()) {
        tagTL_FACE_DATA face = ToFaceData(entry, channel);
        // The item map is keyed by face number; a face with no entry there keeps the items
        // ToFaceData gave it.
        const auto items = faceItems.find(number);
        if (items != faceItems.end()) {
            for (const auto& [start, item] : items->second.Items())
                face.Items.push_back(ToFaceItemData(item, channel, number, LookUpLinkMode(item, faceItems)));
        }
        faces.push_back(std::move(face));
    }
    return faces;
}

QString UnreadFacesText(const CProjectFolderStore& store, const QString& headline)
{
    const std::map<int32_t, QString>& unread = store.FaceLoadErrors();
    if (unread.empty())
        return QString();
    QString faces;
    QString causes;
    // The map walks faces by ascending number: errors for faces 3 and 7 give " Face3 Face7", then
    // "\n" and the cause of 3, then "\n" and the cause of 7.
    for (const auto& [number, cause] : unread) {
        faces += QStringLiteral(" Face%1").arg(number);
        causes += QLatin1Char('\n') + cause;
    }
    return headline + faces + causes;
}
