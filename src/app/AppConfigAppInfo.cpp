// The application information published by the web service.
#include "app/AppConfig.h"

#include "app/DesktopUpdateManager.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QJsonValue>
#include <QtCore/QMutexLocker>
#include <QtCore/QTimer>

AppInfo AppConfig::appInfo() const
{
    QMutexLocker locker(&m_appInfoLock);
    return m_appInfo;
}

void AppConfig::setWebServiceGet(WebServiceGet get)
{
    m_webServiceGet = std::move(get);
}

quint64 AppConfig::getAppInfoFromServer()
{
    const quint64 requestId = ++m_appInfoRequestCounter;
    KV_DEBUG(logUi) << "AppConfig::getAppInfoFromServer()";
    const QString path = AppInfoRequest::pathWithQuery(currentVersion(), DesktopUpdateManager::currentPlatform(),
                                                       DesktopUpdateManager::currentArchitecture(),
                                                       DesktopUpdateManager::currentDistribution());
    if (!m_webServiceGet) {
        // Without a client the exchange cannot happen: answer as a failure, later,
        // like any other reply.
        qCWarning(logNet) << "No web-service client: application information not requested";
        QTimer::singleShot(0, this, [this, requestId] { applyAppInfoAnswer(requestId, false, QJsonValue()); });
        return requestId;
    }
    m_webServiceGet(path, this, [this, requestId](bool success, const QJsonValue &data) {
        applyAppInfoAnswer(requestId, success, data);
    });
    return requestId;
}

void AppConfig::applyAppInfoAnswer(quint64 requestId, bool success, const QJsonValue &data)
{
    if (success) {
        const AppInfo info = AppInfo::fromServiceData(data);
        {
            QMutexLocker locker(&m_appInfoLock);
            m_appInfo = info;
        }
        KV_DEBUG(logUi) << "Desktop update descriptor received:" << !info.desktopUpdate.isEmpty()
                        << "platform:" << DesktopUpdateManager::currentPlatform()
                        << "arch:" << DesktopUpdateManager::currentArchitecture()
                        << "distribution:" << DesktopUpdateManager::currentDistribution();
        Q_EMIT appInfoChanged();
    }
    Q_EMIT appInfoRequestFinished(requestId, success);
}
