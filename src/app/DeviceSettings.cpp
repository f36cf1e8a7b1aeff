#include "app/DeviceSettings.h"

#include "app/AppConfig.h"
#include "app/JsonDocumentFile.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>

namespace {

constexpr char kNicknamesMember[] = "device_nicknames";
constexpr char kCompatibilityMember[] = "scrcpy_video_codec_options_compatibility";
constexpr char kBuildFingerprint[] = "buildFingerprint";
constexpr char kVideoEncoder[] = "videoEncoder";
constexpr char kScrcpyVersion[] = "scrcpyVersion";

} // namespace

DeviceSettings *DeviceSettings::instance()
{
    static DeviceSettings *const settings = new DeviceSettings;
    return settings;
}

DeviceSettings::DeviceSettings(QObject *parent)
    : QObject(parent)
{
    loadFromFile();
    KV_DEBUG(logUi) << "DeviceSettings initialized";
}

QString DeviceSettings::nicknameFilePath()
{
    const QString folder = AppConfig::instance()->getDeviceNicknameSavePath();
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(folder);
        KV_DEBUG(logUi) << "Created DeviceNickname directory:" << folder;
    }
    return folder + u'/' + QLatin1String(kFileName);
}

void DeviceSettings::loadFromFile()
{
    const QString path = nicknameFilePath();
    const JsonDocumentFile::ReadResult read = JsonDocumentFile::readObject(path);
    switch (read.status) {
    case JsonDocumentFile::ReadStatus::Missing:
        KV_DEBUG(logUi) << "Device nicknames data file not found:" << path;
        return;
    case JsonDocumentFile::ReadStatus::Unreadable:
        qWarning() << "Failed to open device nicknames data file:" << path;
        return;
    case JsonDocumentFile::ReadStatus::Corrupt:
        return;
    case JsonDocumentFile::ReadStatus::Loaded:
        break;
    }
    const QJsonObject root = read.document.object();

    m_nicknames.clear();
    const QJsonObject nicknames = root.value(QLatin1String(kNicknamesMember)).toObject();
    for (auto it = nicknames.begin(); it != nicknames.end(); ++it) {
        const QString nickname = it.value().toString();
        if (!nickname.isEmpty())
            m_nicknames.insert(it.key(), nickname);
    }

    m_codecOptionsCache.clear();
    const QJsonObject cache = root.value(QLatin1String(kCompatibilityMember)).toObject();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const ScrcpyVideoCodecOptionsCompatibility value{
            entry.value(QLatin1String(kBuildFingerprint)).toString().trimmed(),
            entry.value(QLatin1String(kVideoEncoder)).toString().trimmed(),
            entry.value(QLatin1String(kScrcpyVersion)).toString().trimmed(),
        };
        if (!value.buildFingerprint.isEmpty() && !value.videoEncoder.isEmpty() && !value.scrcpyVersion.isEmpty())
            m_codecOptionsCache.insert(it.key(), value);
    }
    KV_DEBUG(logUi) << "Loaded" << m_nicknames.size() << "device nicknames from:" << path;
}

void DeviceSettings::saveToFile()
{
    const QString path = nicknameFilePath();
    QJsonObject nicknames;
    for (auto it = m_nicknames.cbegin(); it != m_nicknames.cend(); ++it)
        nicknames.insert(it.key(), it.value());
    QJsonObject cache;
    for (auto it = m_codecOptionsCache.cbegin(); it != m_codecOptionsCache.cend(); ++it) {
        cache.insert(it.key(), QJsonObject{
                                   {QLatin1String(kBuildFingerprint), it->buildFingerprint},
                                   {QLatin1String(kVideoEncoder), it->videoEncoder},
                                   {QLatin1String(kScrcpyVersion), it->scrcpyVersion},
                               });
    }
    const QJsonObject root{{QLatin1String(kNicknamesMember), nicknames}, {QLatin1String(kCompatibilityMember), cache}};
    if (!JsonDocumentFile::write(path, QJsonDocument(root))) {
        qWarning() << "Failed to save device nicknames data to:" << path;
        return;
    }
    KV_DEBUG(logUi) << "Device nicknames data saved to:" << path;
}

QString DeviceSettings::getDeviceNickname(const QString &serial) const
{
    return m_nicknames.value(serial);
}

void DeviceSettings::setDeviceNickname(const QString &serial, const QString &nickname)
{
    if (serial.isEmpty() || nickname == m_nicknames.value(serial))
        return;
    if (nickname.isEmpty()) {
        removeDeviceNickname(serial);
        return;
    }
    m_nicknames.insert(serial, nickname);
    saveToFile();
    Q_EMIT deviceNicknameChanged(serial, nickname);
}

void DeviceSettings::removeDeviceNickname(const QString &serial)
{
    if (m_nicknames.remove(serial) == 0)
        return;
    saveToFile();
    Q_EMIT deviceNicknameChanged(serial, QString());
}

void DeviceSettings::clearAllDeviceNicknames()
{
    const QStringList serials = m_nicknames.keys();
    m_nicknames.clear();
    saveToFile();
    for (const QString &serial : serials)
        Q_EMIT deviceNicknameChanged(serial, QString());
    KV_DEBUG(logUi) << "All device nicknames cleared";
}

QStringList DeviceSettings::getAllDeviceSerials() const
{
    return m_nicknames.keys();
}

void DeviceSettings::sync()
{
    saveToFile();
    KV_DEBUG(logUi) << "DeviceSettings synced to disk";
}

bool DeviceSettings::findScrcpyVideoCodecOptionsCompatibility(const QString &serial, const QString &buildFingerprint,
                                                              const QString &scrcpyVersion,
                                                              QString *videoEncoder) const
{
    if (serial.trimmed().isEmpty() || buildFingerprint.trimmed().isEmpty() || scrcpyVersion.trimmed().isEmpty())
        return false;
    const auto it = m_codecOptionsCache.constFind(serial);
    if (it == m_codecOptionsCache.cend())
        return false;
    if (it->buildFingerprint != buildFingerprint || it->videoEncoder.isEmpty() || it->scrcpyVersion != scrcpyVersion)
        return false;
    if (videoEncoder)
        *videoEncoder = it->videoEncoder;
    return true;
}

void DeviceSettings::saveScrcpyVideoCodecOptionsIncompatibility(const QString &serial, const QString &buildFingerprint,
                                                                const QString &videoEncoder,
                                                                const QString &scrcpyVersion)
{
    if (serial.trimmed().isEmpty() || buildFingerprint.trimmed().isEmpty() || videoEncoder.trimmed().isEmpty()
        || scrcpyVersion.trimmed().isEmpty())
        return;
    m_codecOptionsCache.insert(serial, {buildFingerprint.trimmed(), videoEncoder.trimmed(), scrcpyVersion.trimmed()});
    saveToFile();
    KV_DEBUG(logDevice) << "scrcpy video codec options incompatibility saved"
                        << "serial" << serial << "videoEncoder" << videoEncoder.trimmed() << "scrcpyVersion"
                        << scrcpyVersion.trimmed();
}

void DeviceSettings::clearScrcpyVideoCodecOptionsCompatibility(const QString &serial)
{
    if (m_codecOptionsCache.remove(serial) == 0)
        return;
    saveToFile();
    KV_DEBUG(logDevice) << "scrcpy video codec options compatibility cleared"
                        << "serial" << serial;
}
