#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QTimer;

// Backs this computer's configuration documents up to the account: a pass
// hashes every document under the data root and uploads the ones that
// changed since the last upload, while a user is signed in.
class MachineConfigBackupManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kStartupScanDelayMs = 120000;
    static constexpr int kQuitPassLimitMs = 5000;
    // A bigger file is not configuration; it is skipped with a warning.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
    static constexpr char kSettingsStore[] = "MachineConfigBackup";

    // A document found by a pass: its path under the data root and its hash.
    struct Document
    {
        QString relativePath;
        QByteArray sha256; // lower-case hex
        QByteArray content; // only for documents that changed
    };

    explicit MachineConfigBackupManager(QObject *parent = nullptr);
    ~MachineConfigBackupManager() override;

    static MachineConfigBackupManager *instance();

    // The folders under the data root that hold configuration documents.
    static QStringList backedUpFolders();
    // Hashes every regular file of the backed-up folders under `dataRoot`;
    // the content is kept for those whose hash differs from `uploaded`.
    static QList<Document> scan(const QString &dataRoot, const QHash<QString, QByteArray> &uploaded);

    void scheduleStartupScan();
    void requestBestEffortUpload();

    const QTimer *startupTimer() const { return m_startupTimer; }
    bool passRunning() const { return m_passRunning; }

Q_SIGNALS:
    // A pass ended; `uploaded` documents reached the service.
    void passFinished(int uploaded);

private:
    void runPass(bool quitPass);
    void uploadNext();
    void finishPass();
    QHash<QString, QByteArray> uploadedState() const;
    void rememberUploaded(const QString &relativePath, const QByteArray &sha256);

    QTimer *m_startupTimer = nullptr;
    bool m_scheduled = false;
    bool m_passRunning = false;
    QList<Document> m_pending;
    int m_uploaded = 0;
    QString m_token;
};
