#pragma once

#include <QtCore/QJsonValue>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The newest information the web service published about the desktop program.
class AppInfo
{
    Q_GADGET
    Q_PROPERTY(QString appName MEMBER appName)
    Q_PROPERTY(QString appVersion MEMBER appVersion)
    Q_PROPERTY(bool forceUpdate MEMBER forceUpdate)
    Q_PROPERTY(bool forceRelogin MEMBER forceRelogin)
    Q_PROPERTY(QVariantMap releaseNotes MEMBER releaseNotes)
    Q_PROPERTY(QVariantMap desktopUpdate MEMBER desktopUpdate)

public:
    QString appName = QStringLiteral("Korvan Screen Mirroring");
    QString appVersion = QStringLiteral("4.12.0");
    bool forceUpdate = false;
    bool forceRelogin = false;
    QVariantMap releaseNotes;
    // The desktop updater's descriptor, passed on unchanged.
    QVariantMap desktopUpdate;

    // Every field from the "data" of an answer: a member that is absent or of
    // another JSON type gives the empty text, false or the empty map; only JSON
    // booleans count as flags.
    static AppInfo fromServiceData(const QJsonValue &data);

    bool operator==(const AppInfo &) const = default;
};

Q_DECLARE_METATYPE(AppInfo)

namespace AppInfoRequest {
// The query of the application-information request, fully percent-encoded:
// version, platform, arch and distribution, in this order.
QString query(const QString &version, const QString &platform, const QString &arch, const QString &distribution);
// The request path with its query, relative to the REST base.
QString pathWithQuery(const QString &version, const QString &platform, const QString &arch,
                      const QString &distribution);
} // namespace AppInfoRequest
