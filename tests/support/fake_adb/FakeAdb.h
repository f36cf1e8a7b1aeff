#pragma once

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

// Drives the fake adb of a test: writes its scenario, points it there through
// the environment and reads back the calls it logged.
class FakeAdb
{
public:
    FakeAdb()
    {
        qputenv("KORVAN_FAKE_ADB_SCENARIO", scenarioPath().toLocal8Bit());
        qputenv("KORVAN_FAKE_ADB_LOG", logPath().toLocal8Bit());
        write();
    }
    ~FakeAdb()
    {
        qunsetenv("KORVAN_FAKE_ADB_SCENARIO");
        qunsetenv("KORVAN_FAKE_ADB_LOG");
    }
    FakeAdb(const FakeAdb &) = delete;
    FakeAdb &operator=(const FakeAdb &) = delete;

    // Answers calls that begin with `args`.
    FakeAdb &on(const QStringList &args, const QString &out, int exitCode = 0, const QString &err = {},
                int delayMs = 0)
    {
        QJsonObject rule{{"args", QJsonArray::fromStringList(args)}, {"stdout", out}, {"stderr", err},
                         {"exitCode", exitCode}, {"delayMs", delayMs}};
        return addRule(rule);
    }
    FakeAdb &addRule(const QJsonObject &rule)
    {
        m_rules.append(rule);
        write();
        return *this;
    }
    // Forgets every rule; the fallback and the phones stay.
    FakeAdb &clearRules()
    {
        m_rules = QJsonArray();
        write();
        return *this;
    }
    FakeAdb &fallback(const QString &out, int exitCode = 0)
    {
        m_fallback = QJsonObject{{"stdout", out}, {"exitCode", exitCode}};
        write();
        return *this;
    }

    // A phone that answers the mirroring commands addressed to its serial
    // (FakeScrcpyPhone.h drives it); replaces an earlier phone of that serial.
    FakeAdb &setPhone(const QJsonObject &phone)
    {
        for (qsizetype i = 0; i < m_phones.size(); ++i) {
            if (m_phones.at(i).toObject().value("serial") == phone.value("serial")) {
                m_phones.replace(i, phone);
                write();
                return *this;
            }
        }
        m_phones.append(phone);
        write();
        return *this;
    }
    QString folder() const { return m_folder.path(); }

    // The phone's record beside the scenario (the fake adb's naming).
    QString phoneStateDir(const QString &serial) const
    {
        QString safe = serial;
        for (QChar &c : safe) {
            if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
                c = QLatin1Char('_');
        }
        return m_folder.path() + "/phones/" + safe;
    }
    // The local file behind a phone path under /sdcard.
    QString phoneFile(const QString &serial, const QString &phonePath) const
    {
        return phoneStateDir(serial) + "/storage" + phonePath.mid(int(qstrlen("/sdcard")));
    }
    // A file of the phone's storage as the phone's cat shows it.
    QByteArray readPhoneFile(const QString &serial, const QString &phonePath) const
    {
        QFile file(phoneFile(serial, phonePath));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll().replace(QFile::encodeName(phoneStateDir(serial) + "/storage"), "/sdcard");
    }
    // The calls of the phone shell's tools so far, each its name and arguments.
    QList<QStringList> phoneShellCalls(const QString &serial) const
    {
        return jsonLines(phoneStateDir(serial) + "/shell.log");
    }

    QList<QStringList> calls() const { return jsonLines(logPath()); }
    void clearCalls() const { QFile::remove(logPath()); }

    QString scenarioPath() const { return m_folder.filePath("scenario.json"); }
    QString logPath() const { return m_folder.filePath("calls.log"); }

private:
    static QList<QStringList> jsonLines(const QString &path)
    {
        QList<QStringList> result;
        QFile log(path);
        if (!log.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList call;
            for (const QJsonValue &value : QJsonDocument::fromJson(line).array())
                call << value.toString();
            result << call;
        }
        return result;
    }

    void write()
    {
        QJsonObject scenario{{"rules", m_rules}};
        if (!m_phones.isEmpty())
            scenario.insert("phones", m_phones);
        if (!m_fallback.isEmpty())
            scenario.insert("fallback", m_fallback);
        QFile file(scenarioPath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(scenario).toJson());
    }

    QTemporaryDir m_folder;
    QJsonArray m_rules;
    QJsonArray m_phones;
    QJsonObject m_fallback;
};
