#include "automation/KorvanZizoRunClock.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <memory>

using namespace KorvanZizo;

// Lets the QML test play device runs: each run is a scope with a handle.
class RunClockDriver : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE int beginRun(const QString &serial)
    {
        const int handle = ++m_lastHandle;
        m_scopes.emplace(handle, std::make_unique<KorvanZizoRunClockScope>(serial));
        return handle;
    }
    // A negative remaining time publishes a deadline that has already passed.
    Q_INVOKABLE void publish(int handle, double remainingMs)
    {
        QDeadlineTimer deadline{qint64(remainingMs)};
        if (remainingMs < 0) {
            // A negative interval would mean "never"; build a past deadline.
            deadline = QDeadlineTimer::current();
            deadline -= qint64(-remainingMs);
        }
        if (const auto it = m_scopes.find(handle); it != m_scopes.end())
            it->second->start(deadline);
    }
    Q_INVOKABLE void publishForever(int handle)
    {
        if (const auto it = m_scopes.find(handle); it != m_scopes.end())
            it->second->start(QDeadlineTimer(QDeadlineTimer::Forever));
    }
    Q_INVOKABLE void endRun(int handle) { m_scopes.erase(handle); }
    Q_INVOKABLE void endAll() { m_scopes.clear(); }
    Q_INVOKABLE QString countdownText(double remainingMs) const
    {
        return KorvanZizoRunClock::countdownText(qint64(remainingMs));
    }

private:
    int m_lastHandle = 0;
    std::map<int, std::unique_ptr<KorvanZizoRunClockScope>> m_scopes;
};

class RunClockSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        qmlRegisterSingletonType<KorvanZizoRunClock>(
            "Korvan", 1, 0, "KorvanZizoRunClock",
            [](QQmlEngine *engine, QJSEngine *) -> QObject * { return new KorvanZizoRunClock(engine); });
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("runClockDriver"), &m_driver);
    }

private:
    RunClockDriver m_driver;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_zizorunclock, RunClockSetup)
#include "tst_zizorunclock.moc"
