#include "account/CurrentMachine.h"

#include "app/AppConfig.h"
#include "platform/MachineIdentity.h"

#include <QtCore/QSettings>

CurrentMachine::CurrentMachine(const QString &systemRoot, QObject *parent)
    : QObject(parent)
    , m_systemRoot(systemRoot)
{
}

CurrentMachine *CurrentMachine::instance()
{
    static CurrentMachine *const machine = new CurrentMachine;
    return machine;
}

void CurrentMachine::readSystem() const
{
    if (m_systemRead)
        return;
    m_systemRead = true;
    const MachineIdentity::Info info = MachineIdentity::read(m_systemRoot);
    m_systemId = info.machineId;
    m_productName = info.productName;
    m_hostName = info.hostName;
}

QString CurrentMachine::machineId() const
{
    const QSettings settings(QLatin1String(AppConfig::kOrganization), QLatin1String(AppConfig::kApplication));
    const QString stored = settings.value(QLatin1String(kMachineIdSetting)).toString().trimmed();
    if (!stored.isEmpty())
        return stored;
    readSystem();
    return m_systemId.isEmpty() ? QLatin1String(kUnregistered) : m_systemId;
}

QString CurrentMachine::productName() const
{
    readSystem();
    return m_productName;
}

QString CurrentMachine::hostName() const
{
    readSystem();
    return m_hostName;
}
