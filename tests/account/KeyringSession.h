#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

// A real gnome-keyring with an unlocked login keyring, on a private D-Bus
// session bus of its own, for tests of code that keeps secrets.
class KeyringSession
{
public:
    KeyringSession() = default;
    ~KeyringSession();
    KeyringSession(const KeyringSession &) = delete;
    KeyringSession &operator=(const KeyringSession &) = delete;

    // Whether the daemons are installed at all.
    static bool available();
    // Starts the bus and the keyring and points DBUS_SESSION_BUS_ADDRESS at
    // them; empty on success, else why not.
    QString start();

private:
    QTemporaryDir m_busDir;
    QProcess m_bus;
    QProcess m_keyring;
};
