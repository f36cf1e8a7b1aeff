#include "automation/vision/KorvanZizoVisionService.h"

#include "VisionTestFrames.h"
#include "support/ChildScenario.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>

using namespace KorvanZizo;
using namespace VisionTestFrames;

namespace {

const QPoint kPatchAt(100, 200);
// Searching around the patch keeps each case fast; the whole frame is
// searched where a case is about the search rectangle.
const QRect kAroundPatch(0, 0, 400, 400);
const char kDebugVariable[] = "KORVAN_ZIZO_SAVE_VISION_DEBUG_IMAGES";
const char kTemplateVariable[] = "KORVAN_TEST_VISION_TEMPLATE";

QImage frameWithPatch(const QImage &patch, QPoint at)
{
    QImage frame = noiseFrame();
    paste(frame, patch, at);
    return frame;
}

QString debugFolderUnder(const QString &home)
{
    return home + QStringLiteral("/Documents/Korvan-Veviv/Automation/vision_debug");
}

} // namespace

// The debug-image switch is read once per process, so each setting of it is
// tried in a child of its own.
KORVAN_SCENARIO(matchByPathWithDebugSwitch)
{
    const QImage patch(qEnvironmentVariable(kTemplateVariable));
    const KorvanZizoTemplateMatchResult result = KorvanZizoVisionService::clickTemplateByImagePathInFrame(
        frameWithPatch(patch, kPatchAt), qEnvironmentVariable(kTemplateVariable), 0.9, {}, kAroundPatch,
        VisionTemplateMatchMode::Color);
    return result.clicked && result.topLeft == kPatchAt ? 0 : 1;
}

class TestZizoVisionService : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QImage m_patch;
    QImage m_frame;
    QString m_templatePath;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_patch = texturedPatch(QSize(41, 20));
        m_frame = frameWithPatch(m_patch, kPatchAt);
        m_templatePath = m_dir.filePath(QStringLiteral("start_button.png"));
        QVERIFY(m_patch.save(m_templatePath));
    }

    void matchInFrameTapsTheCentre()
    {
        QList<QPair<QPoint, QSize>> taps;
        const KorvanZizoTemplateMatchResult result = KorvanZizoVisionService::clickTemplateInFrame(
            m_frame, m_patch, 0.9, [&](const QPoint &point, const QSize &size) { taps.append({point, size}); },
            kAroundPatch, VisionTemplateMatchMode::Color);
        QVERIFY(result.errorMessage.isEmpty());
        QVERIFY(result.matched);
        QVERIFY(result.clicked);
        QCOMPARE(result.topLeft, kPatchAt);
        QCOMPARE(result.matchSize, QSize(41, 20));
        QCOMPARE(result.templateSize, QSize(41, 20));
        QCOMPARE(result.scale, 1.0);
        QCOMPARE(result.matchScale, 1.0);
        QCOMPARE(result.matchCenter, QPoint(120, 210));
        QCOMPARE(result.visionFrameSize, kPhoneFrameSize);
        QCOMPARE(result.searchRect, kAroundPatch);
        QCOMPARE(result.matchMode, QStringLiteral("color"));
        QCOMPARE(result.attempts, 1);
        QCOMPARE(taps, (QList<QPair<QPoint, QSize>>{{QPoint(120, 210), kPhoneFrameSize}}));

        const KorvanZizoTemplateMatchResult untapped =
            KorvanZizoVisionService::clickTemplateInFrame(m_frame, m_patch, 0.8, {}, QRect(), VisionTemplateMatchMode::Edge);
        QVERIFY(untapped.clicked);
        QCOMPARE(untapped.searchRect, QRect(QPoint(0, 0), QPoint(1079, 2399)));
        QCOMPARE(untapped.matchMode, QStringLiteral("edge"));
    }

    void searchWithoutEnoughScoreIsNoError()
    {
        int taps = 0;
        const KorvanZizoTemplateMatchResult result = KorvanZizoVisionService::clickTemplateInFrame(
            m_frame, texturedPatch(QSize(41, 20), 5), 0.95, [&](const QPoint &, const QSize &) { ++taps; }, kAroundPatch,
            VisionTemplateMatchMode::Gray);
        QVERIFY(result.errorMessage.isEmpty());
        QVERIFY(!result.matched);
        QVERIFY(!result.clicked);
        QCOMPARE(taps, 0);
        QCOMPARE(result.matchSize.isValid(), true);
        QCOMPARE(result.matchCenter, QPoint(0, 0));
        QCOMPARE(result.attempts, 1);
    }

    void failuresInFrame_data()
    {
        QTest::addColumn<QImage>("frame");
        QTest::addColumn<QImage>("templateImage");
        QTest::addColumn<QRect>("roi");
        QTest::addColumn<QString>("message");
        const QImage patch = texturedPatch(QSize(41, 20));
        const QImage frame = noiseFrame();
        QTest::newRow("frame null") << QImage() << patch << QRect() << "Frame image is empty";
        QTest::newRow("template null") << frame << QImage() << QRect() << "Template image is empty";
        QTest::newRow("roi outside") << frame << patch << QRect(1100, 100, 50, 50) << "vision.match search rect is empty";
        QTest::newRow("larger than roi")
            << frame << texturedPatch(QSize(200, 50)) << QRect(QPoint(0, 0), QPoint(149, 99))
            << "Template image (200x50) is larger than search rect (150x100). Check ROI or mirrored frame resolution.";
        QTest::newRow("larger than frame")
            << frame.copy(0, 0, 100, 100) << texturedPatch(QSize(100, 101)) << QRect()
            << "Template image (100x101) is larger than search rect (100x100). Check ROI or mirrored frame resolution.";
    }

    void failuresInFrame()
    {
        QFETCH(QImage, frame);
        QFETCH(QImage, templateImage);
        QFETCH(QRect, roi);
        QFETCH(QString, message);
        int taps = 0;
        const KorvanZizoTemplateMatchResult result = KorvanZizoVisionService::clickTemplateInFrame(
            frame, templateImage, 0.5, [&](const QPoint &, const QSize &) { ++taps; }, roi,
            VisionTemplateMatchMode::Color);
        QCOMPARE(result.errorMessage, message);
        QCOMPARE(result.attempts, 1);
        QVERIFY(!result.matched);
        QVERIFY(!result.clicked);
        QCOMPARE(result.matchSize, QSize(-1, -1));
        QCOMPARE(result.matchMode, QStringLiteral("color"));
        QCOMPARE(taps, 0);
    }

    void failuresByPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank") << "  " << "Template image path is empty";
        QTest::newRow("missing") << " a.png" << "Failed to load template image:  a.png";
        QTest::newRow("not an image") << QString::fromLatin1(__FILE__) << "Failed to load template image: " __FILE__;
    }

    void failuresByPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        const KorvanZizoTemplateMatchResult result = KorvanZizoVisionService::clickTemplateByImagePathInFrame(
            m_frame, path, 0.9, {}, QRect(10, 20, 100, 200), VisionTemplateMatchMode::Edge);
        QCOMPARE(result.errorMessage, message);
        QCOMPARE(result.attempts, 0);
        QCOMPARE(result.visionFrameSize, kPhoneFrameSize);
        QCOMPARE(result.searchRect, QRect(10, 20, 100, 200));
        QCOMPARE(result.matchMode, QStringLiteral("edge"));
        QCOMPARE(result.templateSize, QSize(-1, -1));
    }

    // The path is used as given, spaces included.
    void templateLoadedByPath()
    {
        const QString spaced = m_dir.filePath(QStringLiteral(" spaced .png"));
        QVERIFY(m_patch.save(spaced, "PNG"));
        const KorvanZizoTemplateMatchResult result = KorvanZizoVisionService::clickTemplateByImagePathInFrame(
            m_frame, spaced, 0.9, {}, kAroundPatch, VisionTemplateMatchMode::Gray);
        QVERIFY(result.errorMessage.isEmpty());
        QVERIFY(result.clicked);
        QCOMPARE(result.topLeft, kPatchAt);
        QCOMPARE(result.templateSize, QSize(41, 20));
        QCOMPARE(result.matchMode, QStringLiteral("gray"));
    }

    void matchInCurrentFrame_data()
    {
        QTest::addColumn<QRectF>("roi");
        QTest::addColumn<QRect>("searchRect");
        QTest::addColumn<bool>("matched");
        QTest::newRow("lower right quarter") << QRectF(0.5, 0.5, 0.5, 0.5)
                                             << QRect(QPoint(540, 1200), QPoint(1079, 2399)) << true;
        QTest::newRow("upper left quarter") << QRectF(0.0, 0.0, 0.5, 0.5) << QRect(QPoint(0, 0), QPoint(539, 1199))
                                            << false;
        QTest::newRow("width 0 is the whole frame") << QRectF(0.5, 0.5, 0.0, 0.5)
                                                    << QRect(QPoint(0, 0), QPoint(1079, 2399)) << true;
        QTest::newRow("past the edge is cut") << QRectF(0.5, 0.5, 0.9, 0.9)
                                              << QRect(QPoint(540, 1200), QPoint(1079, 2399)) << true;
        QTest::newRow("not a number is the whole frame") << QRectF(0.5, 0.5, qQNaN(), 0.5)
                                                         << QRect(QPoint(0, 0), QPoint(1079, 2399)) << true;
    }

    void matchInCurrentFrame()
    {
        QFETCH(QRectF, roi);
        QFETCH(QRect, searchRect);
        QFETCH(bool, matched);
        const QPoint at(700, 1500);
        const QImage frame = frameWithPatch(m_patch, at);
        int frames = 0;
        const KorvanZizoTemplateMatchResult result = KorvanZizoVisionService::matchTemplateByImagePathInCurrentFrame(
            [&] {
                ++frames;
                return frame;
            },
            m_templatePath, 0.8, roi, VisionTemplateMatchMode::Edge);
        QCOMPARE(frames, 1);
        QVERIFY(result.errorMessage.isEmpty());
        QCOMPARE(result.searchRect, searchRect);
        QCOMPARE(result.matched, matched);
        QVERIFY(!result.clicked);
        QCOMPARE(result.attempts, 1);
        QCOMPARE(result.matchMode, QStringLiteral("edge"));
        if (matched) {
            QCOMPARE(result.topLeft, at);
            QCOMPARE(result.matchCenter, QPoint(720, 1510));
        }
    }

    void currentFrameFailures()
    {
        const KorvanZizoTemplateMatchResult noProvider = KorvanZizoVisionService::matchTemplateByImagePathInCurrentFrame(
            {}, m_templatePath, 0.9, QRectF(), VisionTemplateMatchMode::Edge);
        QCOMPARE(noProvider.errorMessage, QStringLiteral("Frame provider is empty"));
        QCOMPARE(noProvider.attempts, 1);
        QCOMPARE(noProvider.matchMode, QStringLiteral("edge"));

        const auto provider = [this] { return m_frame; };
        const KorvanZizoTemplateMatchResult missing = KorvanZizoVisionService::matchTemplateByImagePathInCurrentFrame(
            provider, QStringLiteral(" a.png"), 0.9, QRectF(), VisionTemplateMatchMode::Color);
        QCOMPARE(missing.errorMessage, QStringLiteral("Failed to load template image:  a.png"));
        QCOMPARE(missing.attempts, 1);
        QCOMPARE(missing.searchRect, QRect(QPoint(0, 0), QPoint(1079, 2399)));

        const KorvanZizoTemplateMatchResult emptyFrame = KorvanZizoVisionService::matchTemplateByImagePathInCurrentFrame(
            [] { return QImage(); }, m_templatePath, 0.9, QRectF(0, 0, 1, 1), VisionTemplateMatchMode::Color);
        QCOMPARE(emptyFrame.errorMessage, QStringLiteral("Frame image is empty"));
    }

    void debugImagesNamedAfterTheMatch()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.insert(QString::fromLatin1(kDebugVariable), QString());
        environment.insert(QString::fromLatin1(kTemplateVariable), m_templatePath);
        const KorvanTest::ChildResult child = KorvanTest::runScenario(QStringLiteral("matchByPathWithDebugSwitch"), environment);
        QVERIFY2(child.finished && child.exitCode == 0, child.standardError.constData());

        const QDir folder(debugFolderUnder(home.path()));
        const QStringList files = folder.entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);
        const QRegularExpression name(
            QStringLiteral(R"(^\d{8}-\d{6}-\d{3}-start_button-score-(0\.9\d\d|1\.000)-x100-y200-(match|template)\.png$)"));
        for (const QString &file : files)
            QVERIFY2(name.match(file).hasMatch(), qPrintable(file));
        QCOMPARE(files.at(0).chopped(int(qstrlen("-match.png"))), files.at(1).chopped(int(qstrlen("-template.png"))));
        QCOMPARE(QImage(folder.filePath(files.at(0))).size(), QSize(41, 20));
        QCOMPARE(QImage(folder.filePath(files.at(1))).convertToFormat(QImage::Format_RGB888), m_patch);
    }

    void noDebugImagesWithoutTheSwitch()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QString::fromLatin1(kDebugVariable));
        environment.insert(QString::fromLatin1(kTemplateVariable), m_templatePath);
        const KorvanTest::ChildResult child = KorvanTest::runScenario(QStringLiteral("matchByPathWithDebugSwitch"), environment);
        QVERIFY2(child.finished && child.exitCode == 0, child.standardError.constData());
        QVERIFY(!QDir(home.path() + QStringLiteral("/Documents/Korvan-Veviv")).exists());
    }
};

KORVAN_TEST_MAIN(TestZizoVisionService)
#include "tst_zizovisionservice.moc"
