#pragma once

#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <initializer_list>
#include <utility>

#ifndef KORVAN_FAKE_SCRCPY_SERVER
#error "Build the test with korvan_use_fake_phone(<target>)"
#endif

// One phone behind the fake adb of a test: it answers the mirroring commands
// for its serial and runs the stand-in scrcpy server when the desktop starts
// the real one. The test reads what the server received and did, and tells it
// what to do next.
class FakeScrcpyPhone
{
public:
    static constexpr char kDefaultFingerprint[] = "korvan/fake_phone/fake:14/UP1A.231005.007/1:user/release-keys";

    FakeScrcpyPhone(FakeAdb &adb, const QString &serial, const QJsonObject &behaviour = {},
                    const QString &fingerprint = QLatin1String(kDefaultFingerprint))
        : m_adb(adb), m_serial(serial), m_behaviour(behaviour), m_fingerprint(fingerprint)
    {
        publish();
    }

    static QString serverProgram() { return QStringLiteral(KORVAN_FAKE_SCRCPY_SERVER); }
    QString serial() const { return m_serial; }

    // Later server starts behave this way.
    void setBehaviour(const QJsonObject &behaviour)
    {
        m_behaviour = behaviour;
        publish();
    }
    void setFingerprint(const QString &fingerprint)
    {
        m_fingerprint = fingerprint;
        publish();
    }
    // Other shell commands run in the fake adb's phone shell, with its
    // logging tools (FakeAdb::phoneShellCalls).
    void setPhoneShell(bool on)
    {
        m_phoneShell = on;
        publish();
    }
    // Milliseconds the fake adb waits before answering: "getprop", "push",
    // "reverse", "pkill".
    void setDelays(const QJsonObject &delays)
    {
        m_delays = delays;
        publish();
    }

    // Members of the fake adb's phone record that its phone shell answers
    // from ("uiHierarchy", "wmSize", "dumpsysWindow", "packages", ...).
    void setShellFacts(const QJsonObject &facts)
    {
        m_shellFacts = facts;
        publish();
    }

    // The fake adb's record of this phone (same naming as the fake adb).
    QString stateDir() const { return m_adb.phoneStateDir(m_serial); }

    // Abstract socket names whose reverse tunnel is open now.
    QStringList openReverses() const { return QDir(stateDir() + "/reverse").entryList(QDir::Files, QDir::Name); }
    // Phone paths pushed so far, in order.
    QStringList pushedPaths() const
    {
        QFile file(stateDir() + "/pushed.log");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Control messages the server received: {"type", "name", "hex", ...}.
    QList<QJsonObject> controlMessages() const { return jsonLines("control.jsonl"); }
    // What the server did: {"event": "started" | "connected" | "extraConnection" |
    // "videoReset" | "exit" | "terminated", ...}.
    QList<QJsonObject> events() const { return jsonLines("events.jsonl"); }
    QList<QJsonObject> events(const QString &name) const
    {
        QList<QJsonObject> matching;
        for (const QJsonObject &e : events()) {
            if (e.value("event").toString() == name)
                matching << e;
        }
        return matching;
    }

    // Commands to the running server (see fake_scrcpy_server.cpp).
    void send(const QJsonObject &command) const
    {
        QFile file(stateDir() + "/commands.jsonl");
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    }
    void sendClipboardText(const QString &text) const { send({{"clipboardText", text}}); }
    void sendClipboardAck(quint64 sequence) const { send({{"clipboardAck", qint64(sequence)}}); }
    void exitServer(int code, const QStringList &output = {}) const
    {
        send({{"exit", code}, {"output", QJsonArray::fromStringList(output)}});
    }

private:
    void publish()
    {
        QDir().mkpath(stateDir());
        QJsonObject record = m_shellFacts;
        for (const auto &[key, value] : std::initializer_list<std::pair<const char *, QJsonValue>>{
                 {"serial", m_serial}, {"fingerprint", m_fingerprint}, {"server", serverProgram()},
                 {"behaviour", m_behaviour}, {"delays", m_delays}})
            record.insert(QLatin1String(key), value);
        if (m_phoneShell)
            record.insert("phoneShell", true);
        m_adb.setPhone(record);
    }
    QList<QJsonObject> jsonLines(const char *name) const
    {
        QList<QJsonObject> result;
        QFile file(stateDir() + '/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                result << QJsonDocument::fromJson(line).object();
        }
        return result;
    }

    FakeAdb &m_adb;
    QString m_serial;
    QJsonObject m_behaviour;
    QString m_fingerprint;
    QJsonObject m_delays;
    QJsonObject m_shellFacts;
    bool m_phoneShell = false;
};
