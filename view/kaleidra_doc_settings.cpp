// Reading and writing "Kaleidra.ini".
#include "view/kaleidra_doc.h"

#include "core/message_catalog.h"
#include "platform/number_text.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "view/work_folder.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::CProfileFile;

// Message numbers for ErrorText; each written value has its own, so a failed write can name the
// value it could not write.
enum : int {
    kMsgNoWorkFolder = 90,
    kMsgBadWorkFolder = 91,
    kMsgNoSettingsFile = 92,
    kMsgImageDefaultTime = 93,
    kMsgEffectDefaultTime = 94,
    kMsgSrvIPAdd = 95,
    kMsgViewerMode = 96,
    kMsgResoMode = 97,
    kMsgCameraId = 98,
    kMsgCameraName = 99,
    kMsgCameraImgSizeX = 100,
    kMsgCameraImgSizeY = 101,
    kMsgCameraCount = 102,
    kMsgProjectorDisplayNo = 103,
};

// The file's section names; kWhite is the frame colour a missing or empty FrameColor key falls
// back to.
const QString kSystem = QStringLiteral("SYSTEM");
const QString kViewer = QStringLiteral("VIEWER");
const QString kRemote = QStringLiteral("REMOTE");
const QString kCamera = QStringLiteral("CAMERA");
const QString kAutoPlay = QStringLiteral("AUTO_PLAY");
const QString kWhite = QStringLiteral("255,255,255");

// The key with a two-digit number: Numbered("CameraId", 7) gives "CameraId07". A number from 100
// up would take three digits, which is why the counts stop at 99.
QString Numbered(const char* key, int number)
{
    return QStringLiteral("%1%2").arg(QLatin1String(key)).arg(number, 2, 10, QLatin1Char('0'));
}

// Why the file may not be written, in the system's words ("Read-only file system"); empty when
// it may. A file marked read-only is not written, as the system's profile writer refuses it, even
// for a user who could replace it.
QString WhyNotWritable(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info { };
    // Either failing call leaves its errno, so the cause is that of the first check that failed.
    if (::access(name.constData(), W_OK) != 0 || ::stat(name.constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // A path that is not a regular file gets the EINVAL text; a regular file with no write bit
    // gets the EACCES text even when access allowed the write.
    if (!S_ISREG(info.st_mode) || !(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        return QString::fromLocal8Bit(std::strerror(S_ISREG(info.st_mode) ? EACCES : EINVAL));
    return QString();
}

// One value to write, with the message that reports it when it is not written, and the value
// a read takes when the file has none (the value in force then).
struct PendingValue {
    QString section;
    QString key;
    QString value;
    int messageId;
    // Has to match the default the read uses for the same key, or a missing key counts as a
    // change; ResoMode and ProjectorDisplayNo pass "1" and "2", text values an empty string.
    QString readDefault = QStringLiteral("0");
};

// Writes all values in one replacement of the file: either every value is written or the file
// stays as it was. On failure `failedMessage` names the value that could not be written: the
// first one the write would change when the file itself cannot be written; `cause` says why.
bool WriteValues(
    const QString& path, const std::vector<PendingValue>& values, int& failedMessage, QString& cause)
{
    // Precondition: values is not empty. When no value would change, the report names the first
    // value.
    failedMessage = values.front().messageId;
    CProfileFile file;
    // The load result is only checked after the writability test, so a file that cannot be written
    // reports that cause first.
    const bool loaded = file.Load(path) == CProfileFile::LoadStatus::Loaded;
    for (const PendingValue& pending : values) {
        // A missing key compares as its readDefault; the first value that differs names the
        // failure. Example: the file holds ViewerMode 0 and the dialog set 1, so a read-only file
        // reports the ViewerMode message.
        if (file.Value(pending.section, pending.key, -1).value_or(pending.readDefault) != pending.value) {
            failedMessage = pending.messageId;
            break;
        }
    }
    cause = WhyNotWritable(path);
    if (!cause.isEmpty())
        return false;
    if (!loaded) {
        cause = QStringLiteral("読み込めないファイルです");
        return false;
    }
    for (const PendingValue& pending : values) {
        // The values are set in memory only; a refused value stops before Save, so the file stays
        // unchanged.
        if (!file.SetValue(pending.section, pending.key, pending.value)) {
            failedMessage = pending.messageId;
            cause = QStringLiteral("書き込めない値です: %1").arg(pending.value);
            return false;
        }
    }
    // One save for all values; Save fills the cause when it fails.
    return file.Save(&cause);
}

// The failure's text: the message and the file's path, and on a line of its own the cause.
QString WriteFailureText(const QString& messageAndPath, const QString& cause)
{
    // An empty cause adds no empty line.
    return cause.isEmpty() ? messageAndPath : messageAndPath + QLatin1Char('\n') + cause;
}

// "r,g,b": the parts present replace the colour's components in order.
void ReadFrameColor(const QString& text, int32_t& red, int32_t& green, int32_t& blue)
{
    // Components missing from the text keep their value: "10,20" sets red 10 and green 20 and
    // leaves blue as it was, and "7" sets only red.
    const auto first = text.indexOf(QLatin1Char(','));
    if (first < 0) {
        red = platform::WToI(text);
        return;
    }
    red = platform::WToI(QStringView(text).left(first));
    const QStringView rest = QStringView(text).mid(first + 1);
    const auto second = rest.indexOf(QLatin1Char(','));
    if (second < 0) {
        green = platform::WToI(rest);
        return;
    }
    green = platform::WToI(rest.left(second));
    blue = platform::WToI(rest.mid(second + 1));
}

} // namespace

bool CKaleidraDoc::ReadIniSettings(QString& error)
{
    const QString path = GetSettingsFile();
    CProfileFile file;
    // A directory or other non-regular file at the path counts as no settings file.
    if (!platform::IsRegularFile(path) || file.Load(path) != CProfileFile::LoadStatus::Loaded) {
        error = ErrorText(kMsgNoSettingsFile, path);
        // The install problem found at start-up is added on its own line, since it may explain the
        // missing file.
        if (!m_settingsInstallProblem.isEmpty())
            error += QLatin1Char('\n') + m_settingsInstallProblem;
        return false;
    }
    auto text = [&file](const QString& section, const QString& key, const QString& defaultValue) {
        return file.String(section, key, defaultValue);
    };
    auto number = [&](const QString& section, const QString& key, const char* defaultValue) {
        return platform::WToI(text(section, key, QLatin1String(defaultValue)));
    };

    // Read whole: a work folder too long for its field is refused, never cut.
    const QString workFolderValue = file.String(kSystem, u"WorkFolder", QString(), -1);
    // Every failure up to the work folder check returns before any member changes.
    if (workFolderValue.isEmpty()) {
        error = ErrorText(kMsgNoWorkFolder, path);
        return false;
    }
    const QString workFolder = ResolveWorkFolder(workFolderValue);
    if (!IsAcceptableWorkFolder(workFolder)) {
        // The refusal names the value as the file has it, not the resolved folder.
        error = ErrorText(kMsgBadWorkFolder, workFolderValue);
        return false;
    }
    // From here on the read cannot fail, so every member below is replaced.
    m_workFolder = workFolder;

    for (int n = 1; n <= kFrameColorCount; ++n) {
        QString color = text(kSystem, Numbered("FrameColor", n), kWhite);
        // An empty FrameColor value counts as missing and gives white too.
        if (color.isEmpty())
            color = kWhite;
        ReadFrameColor(
            color, FrameColorR[size_t(n - 1)], FrameColorG[size_t(n - 1)], FrameColorB[size_t(n - 1)]);
    }

    CameraImageWidths.clear();
    CameraImageHeights.clear();
    // The list stops at the first missing or empty key, but a value without a comma is only
    // skipped: keys 01 "640,480", 02 "bad", 03 "800,600" give two sizes, while a missing 02 gives
    // one.
    for (int n = 1; n <= kMaxCameraImageSizes; ++n) {
        const QString size = text(kSystem, Numbered("CameraImgSize", n), QString());
        if (size.isEmpty())
            break;
        const auto comma = size.indexOf(QLatin1Char(','));
        if (comma < 0)
            continue;
        CameraImageWidths.push_back(platform::WToI(QStringView(size).left(comma)));
        CameraImageHeights.push_back(platform::WToI(QStringView(size).mid(comma + 1)));
    }

    ImageDefaultTime = number(kSystem, QStringLiteral("ImageDefaultTime"), "0");
    EffectDefaultTime = number(kSystem, QStringLiteral("EffectDefaultTime"), "0");
    ProjectDefaultTime = number(kSystem, QStringLiteral("ProjectDefaultTime"), "18000");
    GuideDefaultStatus = number(kSystem, QStringLiteral("GuideDefaultStatus"), "0");
    SrvIPAdd = text(kRemote, QStringLiteral("SrvIPAdd"), QString());
    ViewerMode = number(kViewer, QStringLiteral("ViewerMode"), "0");
    if (ViewerMode != 0 && ViewerMode != 1)
        ViewerMode = 0;
    // A missing key gives 1, but a value out of range, such as 7, gives 0.
    ResoMode = number(kViewer, QStringLiteral("ResoMode"), "1");
    if (ResoMode < 0 || ResoMode > 4)
        ResoMode = 0;
    ProjectorDisplayNo = number(kViewer, QStringLiteral("ProjectorDisplayNo"), "2");
    AutoPlayMode = number(kAutoPlay, QStringLiteral("AutoPlayMode"), "0");
    if (AutoPlayMode != 0 && AutoPlayMode != 1)
        AutoPlayMode = 0;
    // A count above 99 becomes 99; a negative count is kept and reads no camera.
    CameraCount = std::min(number(kCamera, QStringLiteral("CameraCount"), "0"), int32_t(kMaxCameras));

    CameraList.clear();
    for (int n = 1; n <= CameraCount; ++n) {
        tagCAMERA_SETTING_DATA camera;
        camera.CameraId = number(kCamera, Numbered("CameraId", n), "0");
        camera.CameraName = text(kCamera, Numbered("CameraName", n), QString());
        // A camera without a name gets the default name with its unpadded number, as in the
        // default followed by "3".
        if (camera.CameraName.isEmpty())
            camera.CameraName = CameraDefaultName() + QString::number(n);
        camera.ImageWidth = number(kCamera, Numbered("CameraImgSizeX", n), "0");
        camera.ImageHeight = number(kCamera, Numbered("CameraImgSizeY", n), "0");
        CameraList.push_back(camera);
    }
    return true;
}

// Only the values the settings dialog edits are written; GuideDefaultStatus, AutoPlayMode and the
// frame colours are left as the file has them.
bool CKaleidraDoc::WriteIniSettings(QString& error)
{
    const QString path = GetSettingsFile();
    if (!platform::IsRegularFile(path)) {
        error = ErrorText(kMsgNoSettingsFile, path);
        return false;
    }
    const std::vector<PendingValue> values = {
        { kSystem, QStringLiteral("ImageDefaultTime"), platform::FormatInt(ImageDefaultTime),
            kMsgImageDefaultTime },
        { kSystem, QStringLiteral("EffectDefaultTime"), platform::FormatInt(EffectDefaultTime),
            kMsgEffectDefaultTime },
        { kRemote, QStringLiteral("SrvIPAdd"), SrvIPAdd, kMsgSrvIPAdd, QString() },
        { kViewer, QStringLiteral("ViewerMode"), platform::FormatInt(ViewerMode), kMsgViewerMode },
        { kViewer, QStringLiteral("ResoMode"), platform::FormatInt(ResoMode), kMsgResoMode,
            QStringLiteral("1") },
        { kViewer, QStringLiteral("ProjectorDisplayNo"), platform::FormatInt(ProjectorDisplayNo),
            kMsgProjectorDisplayNo, QStringLiteral("2") },
    };
    int failedMessage = 0;
    QString cause;
    if (!WriteValues(path, values, failedMessage, cause)) {
        error = WriteFailureText(ErrorText(failedMessage, path), cause);
        return false;
    }
    return true;
}

bool CKaleidraDoc::WriteCameraSettings(QString& error, const std::vector<tagCAMERA_SETTING_DATA>& cameras)
{
    const QString path = GetSettingsFile();
    if (!platform::IsRegularFile(path)) {
        error = ErrorText(kMsgNoSettingsFile, path);
        return false;
    }
    // Groups past 99 could not be numbered, nor read back.
    if (cameras.size() > size_t(kMaxCameras)) {
        error = ErrorText(kMsgCameraCount, path);
        return false;
    }
    // Groups run to the longer of the current and the new list: 5 cameras before and 3 now write
    // groups 01 to 05, with 04 and 05 as default-constructed cameras.
    const int groups = int(std::max(CameraList.size(), cameras.size()));
    std::vector<PendingValue> values;
    for (int p = 1; p <= groups; ++p) {
        // Groups past the new list are written as empty cameras, so none of a longer earlier
        // list stays behind.
        const tagCAMERA_SETTING_DATA camera
            = p <= int(cameras.size()) ? cameras[size_t(p - 1)] : tagCAMERA_SETTING_DATA();
        values.push_back(
            { kCamera, Numbered("CameraId", p), platform::FormatInt(camera.CameraId), kMsgCameraId });
        values.push_back(
            { kCamera, Numbered("CameraName", p), camera.CameraName, kMsgCameraName, QString() });
        values.push_back({ kCamera, Numbered("CameraImgSizeX", p), platform::FormatInt(camera.ImageWidth),
            kMsgCameraImgSizeX });
        values.push_back({ kCamera, Numbered("CameraImgSizeY", p), platform::FormatInt(camera.ImageHeight),
            kMsgCameraImgSizeY });
    }
    // The count comes last, so a file that cannot be written names it only when no group would
    // change.
    values.push_back({ kCamera, QStringLiteral("CameraCount"), platform::FormatInt(int64_t(cameras.size())),
        kMsgCameraCount });
    int failedMessage = 0;
    QString cause;
    if (!WriteValues(path, values, failedMessage, cause)) {
        error = WriteFailureText(ErrorText(failedMessage, path), cause);
        return false;
    }
    // The document's list and count change only after the file was written.
    CameraList = cameras;
    CameraCount = int32_t(cameras.size());
    return true;
}

bool CKaleidraDoc::WriteIniInt(const QString& file, const QString& section, const QString& key, int32_t value)
{
    // A file WhyNotWritable refuses is not written, and its cause is dropped; only the one key is
    // written.
    return WhyNotWritable(file).isEmpty()
        && platform::WritePrivateProfileString(section, key, platform::FormatInt(value), file);
}
