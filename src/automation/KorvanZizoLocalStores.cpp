#include "automation/KorvanZizoLocalStores.h"

#include "app/AppConfig.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QSettings>

#include <cmath>

namespace KorvanZizo {

namespace {

const QString kDeviceSerial = QStringLiteral("deviceSerial");
const QString kProfileId = QStringLiteral("profileId");
const QString kInputsJson = QStringLiteral("inputsJson");
const QString kViewportKey = QStringLiteral("viewportKey");
const QString kCenterX = QStringLiteral("centerGraphX");
const QString kCenterY = QStringLiteral("centerGraphY");
const QString kZoom = QStringLiteral("zoomLevel");

QString storeOrganization()
{
    return QLatin1String(AppConfig::kOrganization);
}

QString runtimeInputsGroup(const QString &serial, const QString &profileId)
{
    return QStringLiteral("devices/%1/profiles/%2").arg(sha256Hex(serial), sha256Hex(profileId));
}

QString viewportGroup(const QString &key)
{
    return QStringLiteral("viewports/%1").arg(sha256Hex(key));
}

bool finiteNumber(const QVariant &value, double *number)
{
    if (!value.isValid())
        return false;
    bool ok = false;
    const double converted = value.toDouble(&ok);
    if (!ok || !std::isfinite(converted))
        return false;
    *number = converted;
    return true;
}

QVariantMap notFound()
{
    return QVariantMap{{QStringLiteral("found"), false}};
}

} // namespace

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QJsonObject loadStoredRuntimeInputs(const QString &deviceSerial, const QString &profileId)
{
    const QString serial = deviceSerial.trimmed();
    const QString profile = profileId.trimmed();
    if (serial.isEmpty() || profile.isEmpty())
        return {};
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, storeOrganization(),
                    QLatin1String(kRuntimeInputsApplication));
    store.beginGroup(runtimeInputsGroup(serial, profile));
    const QString storedSerial = store.value(kDeviceSerial).toString();
    const QString storedProfile = store.value(kProfileId).toString();
    const QByteArray bytes = store.value(kInputsJson).toByteArray();
    store.endGroup();
    if (storedSerial != serial || storedProfile != profile || bytes.isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

bool saveStoredRuntimeInputs(const QString &deviceSerial, const QString &profileId, const QJsonObject &inputs)
{
    const QString serial = deviceSerial.trimmed();
    const QString profile = profileId.trimmed();
    if (serial.isEmpty() || profile.isEmpty())
        return false;
    const QByteArray json = QJsonDocument(inputs).toJson(QJsonDocument::Compact);
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, storeOrganization(),
                    QLatin1String(kRuntimeInputsApplication));
    store.beginGroup(runtimeInputsGroup(serial, profile));
    if (store.value(kDeviceSerial).toString() == serial && store.value(kProfileId).toString() == profile
        && store.value(kInputsJson).toByteArray() == json) {
        store.endGroup();
        return true;
    }
    store.setValue(kDeviceSerial, serial);
    store.setValue(kProfileId, profile);
    store.setValue(kInputsJson, json);
    store.endGroup();
    store.sync();
    return store.status() == QSettings::NoError;
}

QVariantMap loadStoredGraphViewport(const QString &viewportKey)
{
    const QString key = viewportKey.trimmed();
    if (key.isEmpty())
        return notFound();
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, storeOrganization(),
                    QLatin1String(kGraphViewportsApplication));
    store.beginGroup(viewportGroup(key));
    const QString storedKey = store.value(kViewportKey).toString();
    const QVariant x = store.value(kCenterX);
    const QVariant y = store.value(kCenterY);
    const QVariant zoom = store.value(kZoom);
    store.endGroup();
    double centerX = 0;
    double centerY = 0;
    double zoomLevel = 0;
    if (storedKey != key || !finiteNumber(x, &centerX) || !finiteNumber(y, &centerY)
        || !finiteNumber(zoom, &zoomLevel) || !(zoomLevel > 0))
        return notFound();
    return QVariantMap{{QStringLiteral("found"), true}, {kCenterX, centerX}, {kCenterY, centerY}, {kZoom, zoomLevel}};
}

bool saveStoredGraphViewport(const QString &viewportKey, const QVariantMap &viewport)
{
    const QString key = viewportKey.trimmed();
    if (key.isEmpty())
        return false;
    double centerX = 0;
    double centerY = 0;
    double zoomLevel = 0;
    if (!finiteNumber(viewport.value(kCenterX), &centerX) || !finiteNumber(viewport.value(kCenterY), &centerY)
        || !finiteNumber(viewport.value(kZoom), &zoomLevel) || !(zoomLevel > 0))
        return false;

    QSettings store(QSettings::NativeFormat, QSettings::UserScope, storeOrganization(),
                    QLatin1String(kGraphViewportsApplication));
    store.beginGroup(viewportGroup(key));
    double storedX = 0;
    double storedY = 0;
    double storedZoom = 0;
    const bool unchanged = store.value(kViewportKey).toString() == key && finiteNumber(store.value(kCenterX), &storedX)
                        && finiteNumber(store.value(kCenterY), &storedY)
                        && finiteNumber(store.value(kZoom), &storedZoom) && storedX == centerX
                        && storedY == centerY && storedZoom == zoomLevel;
    if (!unchanged) {
        store.setValue(kViewportKey, key);
        store.setValue(kCenterX, centerX);
        store.setValue(kCenterY, centerY);
        store.setValue(kZoom, zoomLevel);
    }
    store.endGroup();
    if (!unchanged)
        store.sync();
    return store.status() == QSettings::NoError;
}

} // namespace KorvanZizo
