#include "app/StartupDataAccessController.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using ProbeResult = StartupDataAccessController::ProbeResult;

namespace {

ProbeResult classify(int error)
{
    if (error == EPERM || error == EACCES)
        return {ProbeResult::PermissionDenied, error};
    if (error == ENOTDIR)
        return {ProbeResult::NotDirectory, error};
    return {ProbeResult::Unavailable, error};
}

std::string parentPath(const std::string &path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::string::size_type slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return trimmed.substr(0, slash);
}

} // namespace

StartupDataAccessController::StartupDataAccessController(const QString &dataRootPath, QObject *parent,
                                                         ProbeFunction probe)
    : QObject(parent)
    , m_path(dataRootPath.toStdString())
    , m_probe(probe ? std::move(probe) : ProbeFunction(&StartupDataAccessController::defaultProbe))
    , m_pollTimer(new QTimer(this))
{
    m_pollTimer->setInterval(kPollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &StartupDataAccessController::poll);
}

StartupDataAccessController::~StartupDataAccessController()
{
    // A running probe thread is never waited for; it keeps its own reference.
    m_pollTimer->stop();
    m_pending.reset();
}

void StartupDataAccessController::begin()
{
    if (m_state == State::Idle)
        startProbe();
}

void StartupDataAccessController::retry()
{
    if (m_state == State::Failed)
        startProbe();
}

void StartupDataAccessController::startProbe()
{
    m_state = State::Checking;
    m_message = tr("Waiting for access to the data folder…");
    auto pending = std::make_shared<PendingProbe>();
    m_pending = pending;
    KV_DEBUG(logUi) << "Startup data access: checking configured directory";

    try {
        std::thread([probe = m_probe, path = m_path, pending] {
            ProbeResult result;
            try {
                result = probe(path);
            } catch (const std::system_error &error) {
                result = {ProbeResult::Unavailable, error.code().value()};
            } catch (...) {
                result = {ProbeResult::Unavailable, 0};
            }
            pending->result = result;
            pending->done.store(true, std::memory_order_seq_cst);
        }).detach();
    } catch (const std::system_error &error) {
        m_pending.reset();
        fail({ProbeResult::Unavailable, error.code().value()});
        return;
    }
    m_pollTimer->start();
    Q_EMIT changed();
}

void StartupDataAccessController::poll()
{
    if (m_state != State::Checking || !m_pending || !m_pending->done.load(std::memory_order_acquire))
        return;
    const ProbeResult result = m_pending->result;
    m_pollTimer->stop();
    m_pending.reset();
    if (result.status != ProbeResult::Accessible) {
        fail(result);
        return;
    }
    m_state = State::Ready;
    m_message.clear();
    KV_DEBUG(logUi) << "Startup data access: configured directory is accessible";
    QPointer<StartupDataAccessController> self(this);
    Q_EMIT changed();
    if (self && m_state == State::Ready)
        Q_EMIT readyToLaunch();
}

void StartupDataAccessController::fail(ProbeResult result)
{
    m_state = State::Failed;
    switch (result.status) {
    case ProbeResult::NotDirectory:
        m_message = tr("The data folder path is not a folder. Check the configured path, then retry.");
        break;
    case ProbeResult::PermissionDenied:
        m_message = tr("Korvan cannot access the data folder. Allow access in System Settings, then retry.");
        break;
    default:
        m_message = tr("The data folder is unavailable. Check its location, then retry.");
        break;
    }
    qCWarning(logUi) << "Startup data access failed:" << result.status << "nativeError:" << result.nativeError;
    Q_EMIT changed();
}

void StartupDataAccessController::requestExit()
{
    if (m_state == State::Cancelled)
        return;
    m_pollTimer->stop();
    m_pending.reset();
    m_state = State::Cancelled;
    m_message.clear();
    KV_DEBUG(logUi) << "Startup data access: exit requested without waiting for the probe";
    QPointer<StartupDataAccessController> self(this);
    Q_EMIT changed();
    if (self)
        Q_EMIT exitRequested();
}

ProbeResult StartupDataAccessController::defaultProbe(const std::string &path)
{
    if (path.empty() || path.front() != '/')
        return {ProbeResult::Unavailable, EINVAL};

    std::string candidate = path;
    for (;;) {
        if (DIR *dir = ::opendir(candidate.c_str())) {
            errno = 0;
            ::readdir(dir);
            const int readError = errno;
            int closeError = 0;
            if (::closedir(dir) != 0)
                closeError = errno;
            if (readError != 0)
                return classify(readError);
            if (closeError != 0)
                return classify(closeError);
            if (::access(candidate.c_str(), R_OK | W_OK | X_OK) != 0)
                return classify(errno);
            return {ProbeResult::Accessible, 0};
        }
        const int openError = errno;
        if (openError != ENOENT)
            return classify(openError);

        // Something that is there but cannot be opened as a folder, such as a
        // dangling link, is not a missing folder.
        struct stat status{};
        if (::lstat(candidate.c_str(), &status) == 0)
            return {ProbeResult::Unavailable, ENOENT};
        const std::string parent = parentPath(candidate);
        if (parent.empty() || parent == candidate)
            return {ProbeResult::Unavailable, ENOENT};
        candidate = parent;
    }
}
