#include "app/AppConfig.h"
#include "app/DeviceSettings.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <memory>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestDeviceSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_file;

    std::unique_ptr<DeviceSettings> load() { return std::make_unique<DeviceSettings>(); }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        AppConfig::instance()->setDataRootPath(m_root->path());
        m_file = m_root->path() + "/DeviceNickname/device_nicknames.json";
    }

    void pathIsInTheNicknameFolder()
    {
        QCOMPARE(DeviceSettings::nicknameFilePath(), m_file);
        QVERIFY(QFileInfo(m_root->path() + "/DeviceNickname").isDir());
    }

    void fileLayoutRoundTripsByteForByte()
    {
        const QByteArray layout = "{\n"
                                  "    \"device_nicknames\": {\n"
                                  "        \"192.168.1.20:5555\": \"Farm 2\",\n"
                                  "        \"R58M1234\": \"  spaced  \"\n"
                                  "    },\n"
                                  "    \"scrcpy_video_codec_options_compatibility\": {\n"
                                  "        \"R58M1234\": {\n"
                                  "            \"buildFingerprint\": \"samsung/a52/a52:13/TP1A/1:user/release-keys\",\n"
                                  "            \"scrcpyVersion\": \"3.3.4\",\n"
                                  "            \"videoEncoder\": \"c2.exynos.h264.encoder\"\n"
                                  "        }\n"
                                  "    }\n"
                                  "}\n";
        writeBytes(m_file, layout);
        auto settings = load();
        QCOMPARE(settings->getDeviceNickname("R58M1234"), "  spaced  ");
        QCOMPARE(settings->getAllDeviceSerials(), QStringList({"192.168.1.20:5555", "R58M1234"}));
        settings->sync();
        QCOMPARE(readBytes(m_file), layout);
    }

    void emptyStateWritesBothMembers()
    {
        auto settings = load();
        settings->clearAllDeviceNicknames();
        QCOMPARE(readBytes(m_file), QByteArray("{\n    \"device_nicknames\": {\n    },\n"
                                               "    \"scrcpy_video_codec_options_compatibility\": {\n    }\n}\n"));
    }

    void loadDropsEntriesThatBreakTheRules()
    {
        writeBytes(m_file, R"({
            "device_nicknames": {"empty": "", "number": 7, "good": "Phone A"},
            "scrcpy_video_codec_options_compatibility": {
                "no-encoder": {"buildFingerprint": "f", "scrcpyVersion": "3.3.4"},
                "blank": {"buildFingerprint": "f", "videoEncoder": "   ", "scrcpyVersion": "3.3.4"},
                "not-object": 5,
                "kept": {"buildFingerprint": " f ", "videoEncoder": "enc", "scrcpyVersion": "3.3.4"}
            },
            "unknown": true})");
        auto settings = load();
        QCOMPARE(settings->getAllDeviceSerials(), QStringList{"good"});
        QString encoder;
        QVERIFY(!settings->findScrcpyVideoCodecOptionsCompatibility("no-encoder", "f", "3.3.4", &encoder));
        QVERIFY(!settings->findScrcpyVideoCodecOptionsCompatibility("blank", "f", "3.3.4", &encoder));
        QVERIFY(settings->findScrcpyVideoCodecOptionsCompatibility("kept", "f", "3.3.4", &encoder));
        QCOMPARE(encoder, "enc");
    }

    void corruptFileIsKeptAside()
    {
        writeBytes(m_file, "{ \"device_nicknames\": { \"A\": \"lost?");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unreadable JSON document moved aside:"));
        auto settings = load();
        QVERIFY(settings->getAllDeviceSerials().isEmpty());
        settings->setDeviceNickname("B", "new");
        const QStringList aside = QDir(QFileInfo(m_file).absolutePath()).entryList({"device_nicknames.json.corrupt-*"});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readBytes(QFileInfo(m_file).absolutePath() + "/" + aside.first()),
                 QByteArray("{ \"device_nicknames\": { \"A\": \"lost?"));
    }

    void nicknameChangesSignalOnlyOnChange()
    {
        auto settings = load();
        QSignalSpy changed(settings.get(), &DeviceSettings::deviceNicknameChanged);

        settings->setDeviceNickname("", "ignored");
        settings->setDeviceNickname("S1", "");
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QFile::exists(m_file));

        settings->setDeviceNickname("S1", "   ");
        QCOMPARE(changed.takeFirst(), QVariantList({"S1", "   "}));
        settings->setDeviceNickname("S1", "   ");
        QCOMPARE(changed.count(), 0);

        settings->setDeviceNickname("S1", "");
        QCOMPARE(changed.takeFirst(), QVariantList({"S1", ""}));
        settings->removeDeviceNickname("S1");
        QCOMPARE(changed.count(), 0);

        settings->setDeviceNickname("b", "two");
        settings->setDeviceNickname("B", "one");
        settings->setDeviceNickname("a", "three");
        changed.clear();
        settings->clearAllDeviceNicknames();
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.at(0).at(0).toString(), "B");
        QCOMPARE(changed.at(1).at(0).toString(), "a");
        QCOMPARE(changed.at(2).at(0).toString(), "b");

        // A restart sees what was saved.
        settings->setDeviceNickname("keep", "Kept");
        QCOMPARE(load()->getDeviceNickname("keep"), "Kept");
    }

    void codecOptionsCache()
    {
        auto settings = load();
        const QString fingerprint = "google/oriole/oriole:14/AP1A/1:user/release-keys";
        settings->saveScrcpyVideoCodecOptionsIncompatibility("P6", " " + fingerprint + " ", " c2.android.avc.encoder ", "3.3.4");
        settings->saveScrcpyVideoCodecOptionsIncompatibility("P6", fingerprint, "", "3.3.4");

        QString encoder = "untouched";
        QVERIFY(!settings->findScrcpyVideoCodecOptionsCompatibility("P6", " " + fingerprint + " ", "3.3.4", &encoder));
        QVERIFY(!settings->findScrcpyVideoCodecOptionsCompatibility("P6", fingerprint, "3.3.3", &encoder));
        QVERIFY(!settings->findScrcpyVideoCodecOptionsCompatibility("p6", fingerprint, "3.3.4", &encoder));
        QVERIFY(!settings->findScrcpyVideoCodecOptionsCompatibility("P6", fingerprint, "  ", &encoder));
        QCOMPARE(encoder, "untouched");
        QVERIFY(settings->findScrcpyVideoCodecOptionsCompatibility("P6", fingerprint, "3.3.4", nullptr));
        QVERIFY(settings->findScrcpyVideoCodecOptionsCompatibility("P6", fingerprint, "3.3.4", &encoder));
        QCOMPARE(encoder, "c2.android.avc.encoder");

        settings->saveScrcpyVideoCodecOptionsIncompatibility("P6", fingerprint, "OMX.other", "3.3.4");
        QVERIFY(settings->findScrcpyVideoCodecOptionsCompatibility("P6", fingerprint, "3.3.4", &encoder));
        QCOMPARE(encoder, "OMX.other");

        // Nicknames and cache entries of one phone are independent.
        settings->setDeviceNickname("P6", "Pixel");
        settings->clearAllDeviceNicknames();
        QVERIFY(load()->findScrcpyVideoCodecOptionsCompatibility("P6", fingerprint, "3.3.4", nullptr));
        settings->setDeviceNickname("P6", "Pixel");
        settings->clearScrcpyVideoCodecOptionsCompatibility("P6");
        auto restarted = load();
        QVERIFY(!restarted->findScrcpyVideoCodecOptionsCompatibility("P6", fingerprint, "3.3.4", nullptr));
        QCOMPARE(restarted->getDeviceNickname("P6"), "Pixel");

        // Clearing a phone without an entry writes nothing.
        QFile::remove(m_file);
        settings->clearScrcpyVideoCodecOptionsCompatibility("P6");
        QVERIFY(!QFile::exists(m_file));
    }
};

KORVAN_TEST_MAIN(TestDeviceSettings)
#include "tst_devicesettings.moc"
