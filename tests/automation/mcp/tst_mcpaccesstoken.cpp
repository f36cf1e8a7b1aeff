#include "automation/mcp/McpAccessToken.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace KorvanZizo;

namespace {

const QString kValid = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
const QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

void writeRaw(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray readRaw(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ownerOnly(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !(info.permissions() & kOthers);
}

} // namespace

class TestMcpAccessToken : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultPathIsUnderAppData()
    {
        QCOMPARE(defaultMcpAccessTokenPath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/mcp/access-token");
        QCOMPARE(resolveMcpAccessTokenPath(QString()), defaultMcpAccessTokenPath());
        QCOMPARE(resolveMcpAccessTokenPath("/x/y"), QString("/x/y"));
    }

    void createsFolderAndPrivateFileWhenMissing()
    {
        // The application data folder does not exist yet in a fresh environment.
        const QString path = defaultMcpAccessTokenPath();
        QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
        const QString token = loadOrCreateMcpAccessToken(path);
        QVERIFY(isValidMcpAccessToken(token));
        QCOMPARE(readRaw(path), token.toLatin1()); // no line break
        QVERIFY(ownerOnly(path));
        QVERIFY(ownerOnly(QFileInfo(path).absolutePath()));
        QVERIFY(mcpAccessTokenFileIsPrivate(path));
        QCOMPARE(loadOrCreateMcpAccessToken(path), token);
    }

    void loadsValidFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("exact") << kValid.toLatin1();
        QTest::newRow("line break") << kValid.toLatin1() + "\n";
        QTest::newRow("spaces around") << "  " + kValid.toLatin1() + " \r\n";
    }
    void loadsValidFiles()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.path() + "/mcp/access-token";
        writeRaw(path, content);
        QFile::setPermissions(dir.path() + "/mcp", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(loadOrCreateMcpAccessToken(path), kValid);
        QCOMPARE(readRaw(path), content); // accepted, not rewritten
    }

    void replacesInvalidFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("upper case") << kValid.toUpper().toLatin1();
        QTest::newRow("63 digits") << kValid.left(63).toLatin1();
        QTest::newRow("65 digits") << kValid.toLatin1() + "0";
        QTest::newRow("not hex") << QByteArray(64, 'g');
        QTest::newRow("empty") << QByteArray();
    }
    void replacesInvalidFiles()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.path() + "/mcp/access-token";
        writeRaw(path, content);
        QTest::ignoreMessage(QtWarningMsg, "Korvan MCP access token file is invalid; generating a new token");
        const QString token = loadOrCreateMcpAccessToken(path);
        QVERIFY(isValidMcpAccessToken(token));
        QVERIFY(token != kValid);
        QCOMPARE(readRaw(path), token.toLatin1());
        QVERIFY(mcpAccessTokenFileIsPrivate(path));
    }

    void widenedPermissionsAreClosedAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/mcp/access-token";
        writeRaw(path, kValid.toLatin1());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("readable by others; restricted it to the owner"));
        QCOMPARE(loadOrCreateMcpAccessToken(path), kValid);
        QVERIFY(mcpAccessTokenFileIsPrivate(path));
    }

    void unsavableTokenIsStillUsed()
    {
        QTemporaryDir dir;
        // A regular file where the folder should be: the folder cannot be made.
        writeRaw(dir.path() + "/blocked", "x");
        const QString path = dir.path() + "/blocked/mcp/access-token";
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Korvan MCP access token could not be saved"));
        const QString token = generateMcpAccessToken(path);
        QVERIFY(isValidMcpAccessToken(token));
        QVERIFY(!QFileInfo::exists(path));
    }

    void tokensDiffer()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/t";
        const QString first = generateMcpAccessToken(path);
        const QString second = generateMcpAccessToken(path);
        QVERIFY(isValidMcpAccessToken(first));
        QVERIFY(isValidMcpAccessToken(second));
        QVERIFY(first != second);
        QCOMPARE(readRaw(path), second.toLatin1());
    }

    void constantTimeComparison_data()
    {
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("presented");
        QTest::addColumn<bool>("equal");
        const QByteArray token = kValid.toLatin1();
        QByteArray lastDiffers = token;
        lastDiffers[63] = 'e';
        QTest::newRow("exact") << token << token << true;
        QTest::newRow("one shorter") << token << token.left(63) << false;
        QTest::newRow("one longer") << token << token + "0" << false;
        QTest::newRow("last byte differs") << token << lastDiffers << false;
        QTest::newRow("nothing expected") << QByteArray() << QByteArray() << false;
        QTest::newRow("nothing expected, something presented") << QByteArray() << token << false;
    }
    void constantTimeComparison()
    {
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, presented);
        QFETCH(bool, equal);
        QCOMPARE(constantTimeEquals(expected, presented), equal);
    }
};

KORVAN_TEST_MAIN(TestMcpAccessToken)
#include "tst_mcpaccesstoken.moc"
