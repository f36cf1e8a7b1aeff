#pragma once

#include <QtCore/QSettings>
#include <QtCore/QString>

// The platform settings store of per-phone choices, opened on one phone's
// group (named by its serial).
class DeviceSelectionStore
{
public:
    explicit DeviceSelectionStore(const QString &serial)
        : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvan-Veviv"),
                     QStringLiteral("DeviceProfileSelections"))
    {
        m_settings.beginGroup(serial);
    }
    ~DeviceSelectionStore() { m_settings.endGroup(); }
    DeviceSelectionStore(const DeviceSelectionStore &) = delete;
    DeviceSelectionStore &operator=(const DeviceSelectionStore &) = delete;

    QSettings &settings() { return m_settings; }

private:
    QSettings m_settings;
};
