/*
 * Keeps one channel of a project folder in memory and writes each change to its file at once.
 * Paths are built from the folder, the project name taken from the project file's name, the
 * channel number and the face number. A path longer than kMaxPathLength comes back empty, and
 * callers treat that as a refusal. OpenProject loads the project XML, then LoadChannel reads the
 * channel file that the channel's entry names and loads each listed face file into m_faceItems,
 * keeping per-face failures in m_faceLoadErrors. Each face or item write clears m_lastWriteError,
 * then sets it through Written, and StoreAndSave restores a map entry whose save failed.
 */
#include "project/project_folder_store.h"

#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

// The path if it fits a path field, else empty: a path is refused, never cut.
QString Fitting(QString path)
{
    // With kMaxPathLength at 1023, a 1023-character path is returned as it is, while a
    // 1024-character one becomes empty.
    return path.size() <= CProjectFolderStore::kMaxPathLength ? path : QString();
}

QString ChannelFolderName(int32_t channel)
{
    return QStringLiteral("Channel_%1").arg(channel);
}

QString FaceFileName(int32_t faceNo)
{
    return QStringLiteral("Face_%1.xml").arg(faceNo);
}

// Why a face file could not be read: a file larger than any load reads is said so with its size;
// otherwise what the load said.
QString FaceLoadError(const QString& path, const CItemListXml& items)
{
    const QFileInfo file(path);
    // Only a regular file over the limit gets the size text; a missing file or a folder falls
    // through to the load's own error text.
    if (file.isFile() && file.size() > CXmlData::kMaxFileBytes)
        return QStringLiteral("%1: %2 バイトは読み込める大きさの上限 (%3 バイト) を超えるため読み込めません")
            .arg(path)
            .arg(file.size())
            .arg(CXmlData::kMaxFileBytes);
    return QStringLiteral("%1: %2").arg(path, items.ErrorText());
}

// Stores a value in a map entry and saves; when the save fails the map gets its old entry back,
// so that the next save does not write a change that was reported as failed.
template <typename Map, typename Save>
bool StoreAndSave(Map& map, int32_t key, const typename Map::mapped_type& value, Save save)
{
    // The old entry is copied before it is overwritten. A failed save puts it back, or erases the
    // key when there was none, so the map is left as it was.
    std::optional<typename Map::mapped_type> previous;
    if (const auto found = map.find(key); found != map.end())
        previous = found->second;
    map[key] = value;
    if (save())
        return true;
    if (previous)
        map[key] = *previous;
    else
        map.erase(key);
    return false;
}

} // namespace

void CProjectFolderStore::SetFolder(const QString& folder)
{
    // Unlike SetProjectName, an over-long folder is not refused: it empties the folder, so every
    // path built from it then comes out empty.
    m_folder = folder.size() <= kMaxPathLength ? folder : QString();
}

bool CProjectFolderStore::SetProjectName(const QString& projectFilePath)
{
    if (projectFilePath.isEmpty() || projectFilePath.size() > kMaxPathLength)
        return false;
    QString name = platform::FileNameOf(projectFilePath);
    // Only the last extension goes, and only after the first character: "Show.v2.xml" gives
    // "Show.v2", while ".hidden" stays whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    // The name becomes a folder and file component of every path in the tree, so it must be a
    // single safe component.
    if (name.size() > kMaxProjectNameLength || !platform::IsSafeComponent(name))
        return false;
    m_projectName = name;
    return true;
}

QString CProjectFolderStore::ChannelFolderPath(int32_t channel) const
{
    if (m_folder.isEmpty() || m_projectName.isEmpty())
        return QString();
    return Fitting(
        platform::JoinPath(platform::JoinPath(m_folder, m_projectName), ChannelFolderName(channel)));
}

QString CProjectFolderStore::FaceFolderPath(int32_t faceNo) const
{
    const QString channelFolder = ChannelFolderPath(m_currentChannel);
    if (channelFolder.isEmpty())
        return QString();
    return Fitting(platform::JoinPath(channelFolder, QStringLiteral("Face_%1").arg(faceNo)));
}

bool CProjectFolderStore::CreateProject(
    const QString& projectFilePath, const QString& folder, int32_t playTime)
{
    // The folder is set to the given one only long enough to compute the channel path, then put
    // back to what SetFolder left.
    const QString previousFolder = m_folder;
    if (folder.isEmpty() || folder.size() > kMaxPathLength || !SetProjectName(projectFilePath))
        return false;
    // The channel file lies in the given folder; the store's own folder is set by SetFolder. Its
    // path is checked before anything is created, so that a refusal leaves nothing behind.
    m_folder = folder;
    const QString channelFolder = ChannelFolderPath(1);
    m_folder = previousFolder;
    const QString channelFile = channelFolder.isEmpty()
        ? QString()
        : Fitting(platform::JoinPath(channelFolder, ChannelFolderName(1) + QStringLiteral(".xml")));
    if (channelFile.isEmpty() || !m_projectXml.CreateProjectXml(projectFilePath, playTime))
        return false;
    CXmlData xml;
    if (xml.CreateXmlData(channelFile, QStringLiteral("Channel")))
        return true;
    // The project XML made above would stand without its channel: nothing half made stays.
    QFile::remove(projectFilePath);
    // The in-memory project is reset as well, so it does not describe the file just removed.
    m_projectXml = CProjectXml();
    return false;
}

bool CProjectFolderStore::OpenProject(const QString& projectFilePath, int32_t channel)
{
    // Zeroed first, so a failed load reports no channels rather than an earlier project's count.
    m_channelCount = 0;
    if (!m_projectXml.LoadProjectXml(projectFilePath))
        return false;
    m_channelCount = m_projectXml.GetChannelCount();
    if (!SetProjectName(projectFilePath))
        return false;
    // The path is recorded only once the name is accepted, and it is kept even when the channel
    // then fails to load.
    m_projectFilePath = projectFilePath;
    return LoadChannel(channel);
}

bool CProjectFolderStore::LoadChannel(int32_t channel)
{
    m_faceCount = 0;
    ChannelXmlRecord entry;
    if (!m_projectXml.GetChannel(channel, &entry))
        return false;
    // The name comes from the file: it must name a file in the channel folder and nothing else.
    if (!platform::IsSafeComponent(entry.FilePath))
        return false;
    const QString channelFolder = ChannelFolderPath(channel);
    const QString path
        = channelFolder.isEmpty() ? QString() : Fitting(platform::JoinPath(channelFolder, entry.FilePath));
    if (path.isEmpty() || !m_faceList.LoadFaceXml(path))
        return false;
    // This must be set before the face loop, because LoadFaceFile builds face paths through
    // FaceFolderPath from the current channel.
    m_currentChannel = channel;
    m_faceCount = m_faceList.GetCount();
    m_faceItems.clear();
    m_faceLoadErrors.clear();
    // A face file that fails is recorded in m_faceLoadErrors and does not stop the loop, so the
    // channel loads even when some faces have no items.
    for (int32_t position = 0; position < m_faceCount; ++position)
        LoadFaceItemsByIndex(position);
    return true;
}

bool CProjectFolderStore::LoadFaceFile(const FaceXmlRecord& face)
{
    const QString faceFolder = FaceFolderPath(face.No);
    const QString path = faceFolder.isEmpty() || !platform::IsSafeComponent(face.FilePath)
        ? QString()
        : Fitting(platform::JoinPath(faceFolder, face.FilePath));
    if (path.isEmpty()) {
        m_faceLoadErrors[face.No] = QStringLiteral("%1: 使えないファイル名です").arg(face.FilePath);
        return false;
    }
    CItemListXml items;
    if (!items.LoadItemXml(path)) {
        m_faceLoadErrors[face.No] = FaceLoadError(path, items);
        return false;
    }
    // This replaces any earlier item list of the face, and clears an error left by an earlier
    // failed load of it.
    m_faceItems.insert_or_assign(face.No, std::move(items));
    m_faceLoadErrors.erase(face.No);
    return true;
}

bool CProjectFolderStore::LoadFaceItemsByIndex(int32_t position)
{
    // With no faces (for example after a failed LoadChannel) nothing is read and the call
    // succeeds. Otherwise a count of 3 accepts positions 0 to 2, and position 3 fails.
    if (m_faceCount < 1)
        return true;
    if (position < 0 || position >= m_faceCount)
        return false;
    FaceXmlRecord face;
    if (m_faceList.GetFaceByIndex(position, &face) < 1)
        return false;
    return LoadFaceFile(face);
}

bool CProjectFolderStore::LoadFaceItems(int32_t faceNo)
{
    if (m_faceCount < 1)
        return true;
    FaceXmlRecord face;
    face.No = faceNo;
    return m_faceList.GetFace(&face) && LoadFaceFile(face);
}

int32_t CProjectFolderStore::GetItemCount(int32_t faceNo) const
{
    const auto items = m_faceItems.find(faceNo);
    return items == m_faceItems.end() ? 0 : items->second.GetCount();
}

bool CProjectFolderStore::GetFaceData(FaceXmlRecord* face) const
{
    return face && m_faceList.GetFace(face);
}

bool CProjectFolderStore::GetItemData(int32_t faceNo, int32_t position, ItemXmlRecord* out) const
{
    // GetItemCount is 0 for a face without a loaded list, so any position for such a face fails
    // here.
    if (!out || position < 0 || position >= GetItemCount(faceNo))
        return false;
    FaceXmlRecord face;
    face.No = faceNo;
    const auto items = m_faceItems.find(faceNo);
    if (!m_faceList.GetFace(&face) || items == m_faceItems.end())
        return false;
    return items->second.GetItemByIndex(position, out) >= 0;
}

bool CProjectFolderStore::Written(bool written, const QString& errorText)
{
    // A success empties the text, so LastWriteError only ever describes the latest write.
    m_lastWriteError = written ? QString() : errorText;
    return written;
}

bool CProjectFolderStore::AddFace(const FaceXmlRecord& face)
{
    m_lastWriteError.clear();
    if (!platform::IsSafeComponent(face.FilePath))
        return false;
    const QString faceFolder = FaceFolderPath(face.No);
    const QString path
        = faceFolder.isEmpty() ? QString() : Fitting(platform::JoinPath(faceFolder, FaceFileName(face.No)));
    if (path.isEmpty())
        return false;
    // Checked before the create, so the cleanup below removes only a face file this call made; a
    // file that was already there stays.
    const bool madeFaceFile = !QFile::exists(path);
    CXmlData xml;
    const bool created = xml.CreateXmlData(path, QStringLiteral("Face"));
    if (!Written(created, xml.ErrorText()))
        return false;
    // StoreAndSave restores the map but not the count the save set, so the old count is put back
    // by hand on failure.
    const int32_t previousCount = m_faceList.GetCount();
    const bool saved = StoreAndSave(m_faceList.Faces(), face.No, face, [this] {
        // The count follows the map size, so the saved file records it. With 4 faces, adding No 7
        // gives 5, while replacing an existing No keeps 4.
        m_faceList.SetCount(int32_t(m_faceList.Faces().size()));
        return m_faceList.SaveFaceXml();
    });
    if (!Written(saved, m_faceList.Xml().ErrorText())) {
        m_faceList.SetCount(previousCount);
        if (madeFaceFile)
            QFile::remove(path);
        return false;
    }
    m_faceCount = m_faceList.GetCount();
    // The count changes only after the channel file is saved, and the new face file is then loaded
    // into m_faceItems.
    return LoadFaceItems(face.No);
}

bool CProjectFolderStore::UpdateFace(const FaceXmlRecord& face)
{
    // Only a face the channel file lists can be updated; adding goes through AddFace.
    m_lastWriteError.clear();
    // The count check refuses a face number the channel file does not already list.
    if (!platform::IsSafeComponent(face.FilePath) || !m_faceList.Faces().count(face.No))
        return false;
    const bool saved
        = StoreAndSave(m_faceList.Faces(), face.No, face, [this] { return m_faceList.SaveFaceXml(); });
    return Written(saved, m_faceList.Xml().ErrorText());
}

bool CProjectFolderStore::SetItem(int32_t faceNo, const ItemXmlRecord& item)
{
    m_lastWriteError.clear();
    const auto found = m_faceItems.find(faceNo);
    if (found == m_faceItems.end())
        return false;
    CItemListXml& items = found->second;
    const int32_t previousCount = items.GetCount();
    // Items are keyed by their start, so an item whose start is already present replaces that item
    // instead of adding one.
    const bool saved = StoreAndSave(items.Items(), item.Start, item, [&items] {
        items.SetCount(int32_t(items.Items().size()));
        return items.SaveItemXml();
    });
    if (!saved)
        items.SetCount(previousCount);
    return Written(saved, items.ErrorText());
}

bool CProjectFolderStore::SetItems(int32_t faceNo, std::span<const ItemXmlRecord> items)
{
    m_lastWriteError.clear();
    const auto found = m_faceItems.find(faceNo);
    if (found == m_faceItems.end())
        return false;
    // The list writes all the items in one replacement of the face file, and its error text
    // explains a failure.
    const bool saved = found->second.SetItems(items);
    return Written(saved, found->second.ErrorText());
}

bool CProjectFolderStore::DeleteItem(int32_t faceNo, int32_t start)
{
    m_lastWriteError.clear();
    const auto found = m_faceItems.find(faceNo);
    if (found == m_faceItems.end())
        return false;
    // The item is removed by its start through the face's list, and a failure takes that list's
    // error text.
    const bool deleted = found->second.DeleteItem(start);
    return Written(deleted, found->second.ErrorText());
}
