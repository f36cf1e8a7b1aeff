#include "account/MachineConfigBackupManager.h"

#include "KorvanBuildConfig.h"
#include "account/CurrentMachine.h"
#include "account/KVRequest.h"
#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFutureWatcher>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTimer>

namespace {

constexpr char kUploadedKey[] = "uploaded";
constexpr char kUserKey[] = "userId";
constexpr int kServiceOk = 200;

QSettings backupSettings()
{
    return QSettings(QLatin1String(AppConfig::kOrganization),
                     QLatin1String(MachineConfigBackupManager::kSettingsStore));
}

} // namespace

MachineConfigBackupManager::MachineConfigBackupManager(QObject *parent)
    : QObject(parent)
    , m_startupTimer(new QTimer(this))
{
    m_startupTimer->setSingleShot(true);
    m_startupTimer->setInterval(kStartupScanDelayMs);
    connect(m_startupTimer, &QTimer::timeout, this, [this] {
        if (!m_passRunning)
            runPass(false);
    });
}

MachineConfigBackupManager::~MachineConfigBackupManager() = default;

MachineConfigBackupManager *MachineConfigBackupManager::instance()
{
    static MachineConfigBackupManager *const manager = new MachineConfigBackupManager;
    return manager;
}

QStringList MachineConfigBackupManager::backedUpFolders()
{
    // Groups, key maps, macros, phrases, nicknames, then the automation
    // documents: Zizo profiles, match templates, OCR regions and models.
    return {QStringLiteral("DeviceGroup"),          QStringLiteral("KeyMap"),
            QStringLiteral("Macros"),               QStringLiteral("CommonPhrase"),
            QStringLiteral("DeviceNickname"),       QStringLiteral("Automation/profiles"),
            QStringLiteral("Automation/match_templates"), QStringLiteral("Automation/ocr_regions"),
            QStringLiteral("Automation/models")};
}

QList<MachineConfigBackupManager::Document>
MachineConfigBackupManager::scan(const QString &dataRoot, const QHash<QString, QByteArray> &uploaded)
{
    QList<Document> documents;
    const QDir root(dataRoot);
    for (const QString &folder : backedUpFolders()) {
        // Links are not followed: a document is what lives in the folder.
        QDirIterator it(root.filePath(folder), QDir::Files | QDir::NoSymLinks | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            const QString relative = root.relativeFilePath(info.filePath());
            if (info.size() > kMaxFileBytes) {
                qCWarning(logNet) << "Machine config backup skips a file larger than" << kMaxFileBytes
                                  << "bytes:" << relative;
                continue;
            }
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly)) {
                qCWarning(logNet) << "Machine config backup cannot read" << relative << file.errorString();
                continue;
            }
            const QByteArray content = file.read(kMaxFileBytes + 1);
            if (content.size() > kMaxFileBytes)
                continue;
            Document document{relative, QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex(), {}};
            if (uploaded.value(relative) != document.sha256)
                document.content = content;
            documents.append(document);
        }
    }
    return documents;
}

void MachineConfigBackupManager::scheduleStartupScan()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    KV_DEBUG(logNet) << "Machine config backup scheduled startup scan" << "delayMs" << kStartupScanDelayMs;
    m_startupTimer->start();
}

void MachineConfigBackupManager::requestBestEffortUpload()
{
    if (!m_scheduled || m_passRunning)
        return;
    KV_DEBUG(logNet) << "Machine config backup best-effort upload requested";
    m_startupTimer->stop();
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &MachineConfigBackupManager::passFinished, &loop, &QEventLoop::quit);
    runPass(true);
    if (!m_passRunning)
        return;
    limit.start(kQuitPassLimitMs);
    loop.exec();
    if (m_passRunning)
        qCWarning(logNet) << "Machine config backup quit pass did not finish within" << kQuitPassLimitMs << "ms";
}

QHash<QString, QByteArray> MachineConfigBackupManager::uploadedState() const
{
    const QSettings settings = backupSettings();
    QHash<QString, QByteArray> state;
    // The state belongs to the account it was uploaded to.
    if (settings.value(QLatin1String(kUserKey)).toString() != UserSession::instance()->userId())
        return state;
    const QJsonObject stored =
        QJsonDocument::fromJson(settings.value(QLatin1String(kUploadedKey)).toByteArray()).object();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        state.insert(it.key(), it.value().toString().toLatin1());
    return state;
}

void MachineConfigBackupManager::rememberUploaded(const QString &relativePath, const QByteArray &sha256)
{
    QSettings settings = backupSettings();
    const QString userId = UserSession::instance()->userId();
    QJsonObject stored;
    if (settings.value(QLatin1String(kUserKey)).toString() == userId)
        stored = QJsonDocument::fromJson(settings.value(QLatin1String(kUploadedKey)).toByteArray()).object();
    stored.insert(relativePath, QString::fromLatin1(sha256));
    settings.setValue(QLatin1String(kUserKey), userId);
    settings.setValue(QLatin1String(kUploadedKey), QJsonDocument(stored).toJson(QJsonDocument::Compact));
    settings.sync();
}

void MachineConfigBackupManager::runPass(bool quitPass)
{
    UserSession *session = UserSession::instance();
    if (!session->isLoggedIn()) {
        KV_DEBUG(logNet) << "Machine config backup skipped: nobody is signed in";
        return;
    }
    m_passRunning = true;
    m_uploaded = 0;
    m_token = session->getToken();
    KV_DEBUG(logNet) << "Machine config backup pass started" << (quitPass ? "(quit)" : "(startup)");
    auto *watcher = new QFutureWatcher<QList<Document>>(this);
    connect(watcher, &QFutureWatcher<QList<Document>>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_pending.clear();
        for (const Document &document : watcher->result()) {
            if (!document.content.isNull())
                m_pending.append(document);
        }
        uploadNext();
    });
    watcher->setFuture(QtConcurrent::run(&MachineConfigBackupManager::scan, AppConfig::instance()->getDataRootPath(),
                                         uploadedState()));
}

void MachineConfigBackupManager::uploadNext()
{
    if (m_pending.isEmpty()) {
        finishPass();
        return;
    }
    const Document document = m_pending.takeFirst();
    const QJsonObject body{{QStringLiteral("machineId"), CurrentMachine::instance()->machineId()},
                           {QStringLiteral("path"), document.relativePath},
                           {QStringLiteral("sha256"), QString::fromLatin1(document.sha256)},
                           {QStringLiteral("size"), double(document.content.size())},
                           {QStringLiteral("content"), QString::fromLatin1(document.content.toBase64())}};
    auto *request = new KVRequest(this);
    connect(request, &KVRequest::requestFinished, this,
            [this, request, document](bool success, const APIResponse &response) {
                request->deleteLater();
                if (success && response.code == kServiceOk) {
                    rememberUploaded(document.relativePath, document.sha256);
                    ++m_uploaded;
                } else {
                    qCWarning(logNet) << "Machine config backup upload failed:" << document.relativePath
                                      << response.code << response.message;
                }
                uploadNext();
            });
    request->sendRequest(QLatin1String(KorvanBuildConfig::kMachineBackupPath), body, QStringLiteral("post"), m_token);
}

void MachineConfigBackupManager::finishPass()
{
    m_passRunning = false;
    KV_DEBUG(logNet) << "Machine config backup pass finished; uploaded" << m_uploaded;
    Q_EMIT passFinished(m_uploaded);
}
