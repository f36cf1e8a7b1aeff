#include "automation/mcp/McpAccessToken.h"

#include "app/LogCategories.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator64>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

#include <array>

namespace KorvanZizo {

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

const QRegularExpression &tokenPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern;
}

bool restrictToOwner(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const bool folderOk = QFile::setPermissions(folder, kOwnerFolder);
    const bool fileOk = QFile::setPermissions(path, kOwnerFile);
    return folderOk && fileOk && mcpAccessTokenFileIsPrivate(path);
}

} // namespace

QString defaultMcpAccessTokenPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/mcp/access-token");
}

QString resolveMcpAccessTokenPath(QString path)
{
    return path.isEmpty() ? defaultMcpAccessTokenPath() : std::move(path);
}

bool isValidMcpAccessToken(const QString &text)
{
    return tokenPattern().match(text).hasMatch();
}

bool mcpAccessTokenFileIsPrivate(const QString &path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    return file.exists() && folder.exists() && !(file.permissions() & kOthers) && !(folder.permissions() & kOthers);
}

QString loadOrCreateMcpAccessToken(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromLatin1(file.readAll()).trimmed();
        file.close();
        if (!isValidMcpAccessToken(text)) {
            qCWarning(logAutomation) << "Korvan MCP access token file is invalid; generating a new token";
        } else if (mcpAccessTokenFileIsPrivate(path)) {
            return text;
        } else if (restrictToOwner(path)) {
            // Someone widened the permissions; close them again before use.
            qCWarning(logAutomation) << "Korvan MCP access token file was readable by others; restricted it to the owner"
                                     << path;
            return text;
        } else {
            // A token others may have read and that cannot be protected is not kept.
            qCWarning(logAutomation) << "Korvan MCP access token file cannot be made private; generating a new token"
                                     << path;
        }
    }
    return generateMcpAccessToken(path);
}

QString generateMcpAccessToken(const QString &path)
{
    std::array<quint32, kMcpAccessTokenBytes / 4> words{};
    QRandomGenerator64::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), kMcpAccessTokenBytes);
    const QString token = QString::fromLatin1(bytes.toHex());
    if (!saveMcpAccessToken(path, token))
        qCWarning(logAutomation) << "Korvan MCP access token could not be saved" << path;
    return token;
}

bool saveMcpAccessToken(const QString &path, const QString &token)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerFolder))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The temporary file is private before the token is written into it.
    if (!file.setPermissions(kOwnerFile)) {
        file.cancelWriting();
        return false;
    }
    const QByteArray bytes = token.toLatin1();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    return restrictToOwner(path);
}

bool constantTimeEquals(const QByteArray &expected, const QByteArray &presented)
{
    if (expected.isEmpty() || expected.size() != presented.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected.at(i) ^ presented.at(i));
    return difference == 0;
}

} // namespace KorvanZizo
