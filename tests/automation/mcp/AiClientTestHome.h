#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

// A user account of its own for the AI client tests: HOME, XDG_CONFIG_HOME
// and PATH point into a temporary folder, CODEX_HOME and DSH_HOME are unset;
// everything is restored when the object goes.
class AiClientTestHome
{
public:
    AiClientTestHome()
    {
        for (const char *name : kVariables)
            m_saved.append(qgetenv(name));
        QDir().mkpath(home());
        QDir().mkpath(config());
        QDir().mkpath(bin());
        qputenv("HOME", home().toUtf8());
        qputenv("XDG_CONFIG_HOME", config().toUtf8());
        qputenv("PATH", bin().toUtf8());
        qunsetenv("CODEX_HOME");
        qunsetenv("DSH_HOME");
    }
    ~AiClientTestHome()
    {
        for (int i = 0; i < int(std::size(kVariables)); ++i) {
            if (m_saved.at(i).isNull())
                qunsetenv(kVariables[i]);
            else
                qputenv(kVariables[i], m_saved.at(i));
        }
    }
    AiClientTestHome(const AiClientTestHome &) = delete;
    AiClientTestHome &operator=(const AiClientTestHome &) = delete;

    QString root() const { return m_dir.path(); }
    QString home() const { return root() + QStringLiteral("/home"); }
    QString config() const { return root() + QStringLiteral("/config"); }
    QString bin() const { return root() + QStringLiteral("/bin"); }

    // Copies a stand-in from tests/support/fake_ai_clients into `folder`.
    static bool installTool(const QString &name, const QString &folder)
    {
        QDir().mkpath(folder);
        const QString target = folder + QLatin1Char('/') + name;
        return QFile::copy(QStringLiteral(KORVAN_FAKE_AI_CLIENTS "/") + name, target)
            && QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    static constexpr const char *kVariables[] = {"HOME", "XDG_CONFIG_HOME", "PATH", "CODEX_HOME", "DSH_HOME"};
    QTemporaryDir m_dir;
    QList<QByteArray> m_saved;
};
