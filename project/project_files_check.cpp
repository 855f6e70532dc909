/*
 * Checks that a project folder on disk holds the files a project needs, and returns the first
 * problem as a message, or an empty string when there is none. MissingProjectFile follows the
 * chain from the project XML to the channel 1 file and then to each face file of that channel,
 * loading the two XML documents and requiring each recorded file name to be one safe path
 * component. WorkCopyGoneText checks only that the project XML and the Channel_1 folder are
 * present.
 */
#include "project/project_files_check.h"

#include "platform/paths.h"
#include "project/face_list_xml.h"
#include "project/project_xml.h"

namespace {

QString Missing(const QString& path)
{
    return QStringLiteral("ファイルがありません: %1").arg(path);
}

QString Unreadable(const QString& path, const QString& why)
{
    return QStringLiteral("ファイルを読み込めません: %1 (%2)").arg(path, why);
}

} // namespace

QString MissingProjectFile(const QString& projectFolder)
{
    // The project name is the folder's last component; e.g. /w/N_Package/N gives N and the XML
    // /w/N_Package/N/N.xml.
    const QString name = platform::FileNameOf(projectFolder);
    const QString projectXml = platform::JoinPath(projectFolder, name + QStringLiteral(".xml"));
    if (!platform::IsRegularFile(projectXml))
        return Missing(projectXml);
    CProjectXml project;
    if (!project.LoadProjectXml(projectXml))
        return Unreadable(projectXml, project.Xml().ErrorText());
    ChannelXmlRecord channel;
    const QString channelFolder = platform::JoinPath(projectFolder, QStringLiteral("Channel_1"));
    // A missing channel 1, or a recorded file name that is not one safe component, is reported
    // under the default name Channel_1.xml, since the recorded name cannot be joined to a path.
    if (!project.GetChannel(1, &channel) || !platform::IsSafeComponent(channel.FilePath))
        return Missing(platform::JoinPath(channelFolder, QStringLiteral("Channel_1.xml")));
    const QString channelFile = platform::JoinPath(channelFolder, channel.FilePath);
    if (!platform::IsRegularFile(channelFile))
        return Missing(channelFile);
    CFaceListXml faces;
    if (!faces.LoadFaceXml(channelFile))
        return Unreadable(channelFile, faces.Xml().ErrorText());
    // Face files are only checked to exist; they are not loaded.
    for (const auto& [number, face] : faces.Faces()) {
        const QString faceFolder = platform::JoinPath(channelFolder, QStringLiteral("Face_%1").arg(number));
        // An unsafe face file name is reported as missing under the default name, e.g.
        // Face_3/Face_3.xml for face 3.
        const QString faceFile = platform::IsSafeComponent(face.FilePath)
            ? platform::JoinPath(faceFolder, face.FilePath)
            : platform::JoinPath(faceFolder, QStringLiteral("Face_%1.xml").arg(number));
        if (!platform::IsSafeComponent(face.FilePath) || !platform::IsRegularFile(faceFile))
            return Missing(faceFile);
    }
    return QString();
}

QString WorkCopyGoneText(const QString& projectFolder)
{
    const QString name = platform::FileNameOf(projectFolder);
    // An empty folder path gives no message.
    if (projectFolder.isEmpty()
        || (platform::IsRegularFile(platform::JoinPath(projectFolder, name + QStringLiteral(".xml")))
            && platform::IsDirectory(platform::JoinPath(projectFolder, QStringLiteral("Channel_1")))))
        return QString();
    return QStringLiteral("作業フォルダにあったプロジェクトがなくなっています: %1").arg(projectFolder);
}
