#pragma once

#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// The test's handle on the phone program that fake_gamepad_bridge stands in
// for, running on a phone of a FakeAdb scenario (see fake_gamepad_bridge.cpp).
class FakeGamepadBridge
{
public:
    FakeGamepadBridge(const FakeAdb &adb, const QString &serial)
        : m_state(adb.folder() + "/phones/" + safeName(serial))
    {
    }

    // The phone's state folder, the same the fake adb uses for the serial.
    QString stateDir() const { return m_state; }

    bool isRunning() const
    {
        const pid_t pid = pid_t(readFile("bridge.pid").trimmed().toInt());
        return pid > 0 && ::kill(pid, 0) == 0;
    }

    // Everything the program has read from its standard input, line by line.
    QByteArray received() const { return readFile("bridge-input.log"); }
    // The controller state after the last synchronisation.
    QByteArray state() const { return readFile("bridge-state"); }

    // One command of the program's command pipe; false while it does not run.
    bool command(const QByteArray &line) const
    {
        const QByteArray path = QFile::encodeName(m_state + "/bridge-commands");
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        const QByteArray text = line + '\n';
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
        ::close(fd);
        return written;
    }

private:
    static QString safeName(QString serial)
    {
        for (QChar &c : serial) {
            if (!c.isLetterOrNumber() && c != '.' && c != '-')
                c = '_';
        }
        return serial;
    }

    QByteArray readFile(const char *name) const
    {
        QFile file(m_state + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_state;
};
