#include "device/input/AndroidGamepadBridge.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/input/GamepadBridgeProtocol.h"

#include <QtCore/QFileInfo>

namespace {

// How long a killed adb child may take to be reaped before it is left to its
// destructor.
constexpr int kReapMs = 2000;

QString trimmedText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace

AndroidGamepadBridge::AndroidGamepadBridge(const QString &serial, QObject *parent)
    : QObject(parent)
    , m_serial(serial)
{
}

AndroidGamepadBridge::~AndroidGamepadBridge()
{
    stop();
}

void AndroidGamepadBridge::start()
{
    if (m_step != Step::Idle)
        return;
    runAdb(Step::QueryingAbi, {QStringLiteral("shell"), QStringLiteral("getprop"), QStringLiteral("ro.product.cpu.abilist")});
}

void AndroidGamepadBridge::stop()
{
    const bool wasRumbling = m_rumbleActive;
    m_step = Step::Idle;
    m_ready = false;
    m_rumbleActive = false;
    m_outputBuffer.clear();
    m_lastSent = {};
    if (QProcess *process = takeProcess()) {
        // The phone program sees the end of its input and removes its controller.
        process->closeWriteChannel();
        process->kill();
        process->waitForFinished(kReapMs);
        process->deleteLater();
    }
    if (wasRumbling)
        Q_EMIT rumbleChanged(0, 0);
}

void AndroidGamepadBridge::updateState(const GamepadBridgeState &state)
{
    m_current = state;
    sendChanges();
}

void AndroidGamepadBridge::sendChanges()
{
    if (!m_ready || !m_process)
        return;
    const QByteArray text = GamepadBridgeProtocol::updateText(m_lastSent, m_current);
    if (text.isEmpty())
        return;
    m_process->write(text);
    m_lastSent = m_current;
}

void AndroidGamepadBridge::runAdb(Step step, const QStringList &stepArguments)
{
    m_step = step;
    auto *process = new QProcess(this);
    m_process = process;
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus exitStatus) {
        handleFinished(process, exitCode, exitStatus);
    });
    connect(process, &QProcess::errorOccurred, this,
            [this, process](QProcess::ProcessError error) { handleError(process, error); });
    if (step == Step::Running)
        connect(process, &QProcess::readyReadStandardOutput, this, &AndroidGamepadBridge::readOutput);
    process->start(AppConfig::adbPath(), QStringList{QStringLiteral("-s"), m_serial} + stepArguments,
                   QIODevice::ReadWrite);
}

QProcess *AndroidGamepadBridge::takeProcess()
{
    QProcess *process = m_process;
    m_process = nullptr;
    if (process)
        process->disconnect(this);
    return process;
}

void AndroidGamepadBridge::handleError(QProcess *process, QProcess::ProcessError error)
{
    if (process != m_process || error != QProcess::FailedToStart)
        return;
    fail(QStringLiteral("adb failed to start"));
}

void AndroidGamepadBridge::handleFinished(QProcess *process, int exitCode, QProcess::ExitStatus exitStatus)
{
    if (process != m_process)
        return;
    const bool succeeded = exitStatus == QProcess::NormalExit && exitCode == 0;
    const QByteArray out = process->readAllStandardOutput();
    const QByteArray err = process->readAllStandardError();
    takeProcess();
    process->deleteLater();

    switch (m_step) {
    case Step::QueryingAbi: {
        const QString abi = succeeded ? GamepadBridgeProtocol::chooseAbi(QString::fromUtf8(out)) : QString();
        const QString localPath = AppConfig::gamepadBridgePath(abi);
        if (abi.isEmpty() || !QFileInfo(localPath).isFile()) {
            fail(QStringLiteral("no bridge binary for device abi: %1").arg(trimmedText(out)));
            return;
        }
        runAdb(Step::Pushing, {QStringLiteral("push"), localPath, QLatin1String(GamepadBridgeProtocol::kPhonePath)});
        return;
    }
    case Step::Pushing: {
        if (!succeeded) {
            fail(QStringLiteral("push failed: %1").arg(trimmedText(err)));
            return;
        }
        const QString phonePath = QLatin1String(GamepadBridgeProtocol::kPhonePath);
        runAdb(Step::Running, {QStringLiteral("shell"), QStringLiteral("chmod 755 %1 && exec %1").arg(phonePath)});
        return;
    }
    case Step::Running:
        fail(QStringLiteral("bridge exited: %1 %2").arg(trimmedText(m_outputBuffer + out), trimmedText(err)));
        return;
    case Step::Idle:
        return;
    }
}

void AndroidGamepadBridge::readOutput()
{
    if (!m_process || m_step != Step::Running)
        return;
    m_outputBuffer += m_process->readAllStandardOutput();
    qsizetype lineEnd = -1;
    while ((lineEnd = m_outputBuffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_outputBuffer.left(lineEnd).trimmed();
        m_outputBuffer.remove(0, lineEnd + 1);
        handleLine(line);
        // A handled line may have stopped the bridge.
        if (m_step != Step::Running)
            return;
    }
    if (m_outputBuffer.size() >= GamepadBridgeProtocol::kMaxLineBytes) {
        qCWarning(logDevice) << "AndroidGamepadBridge dropped an over-long line" << m_serial << "bytes"
                             << m_outputBuffer.size();
        m_outputBuffer.clear();
    }
}

void AndroidGamepadBridge::handleLine(const QByteArray &line)
{
    if (line == GamepadBridgeProtocol::kReadyLine) {
        m_ready = true;
        KV_DEBUG(logGamepad) << "AndroidGamepadBridge ready" << "device" << m_serial;
        sendChanges();
        return;
    }
    quint16 strong = 0;
    quint16 weak = 0;
    if (GamepadBridgeProtocol::parseRumbleLine(line, &strong, &weak)) {
        m_rumbleActive = strong != 0 || weak != 0;
        KV_DEBUG(logGamepad) << "AndroidGamepadBridge rumble" << "device" << m_serial << "strong" << strong << "weak"
                             << weak;
        Q_EMIT rumbleChanged(strong, weak);
        return;
    }
    if (line.startsWith(GamepadBridgeProtocol::kErrorPrefix))
        qCWarning(logDevice) << "AndroidGamepadBridge device error" << m_serial << QString::fromUtf8(line);
}

void AndroidGamepadBridge::fail(const QString &reason)
{
    qCWarning(logDevice) << "AndroidGamepadBridge failed" << m_serial << reason;
    stop();
    Q_EMIT failed(reason);
}
