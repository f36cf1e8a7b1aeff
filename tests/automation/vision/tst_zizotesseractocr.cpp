#include "automation/vision/KorvanZizoTesseractOcr.h"

#include "support/KorvanGuiTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontDatabase>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <array>
#include <thread>

using namespace KorvanZizo;

namespace {

const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const QSize kFrameSize(1080, 2400);
// Pixels (108, 240) to (971, 479); the text is drawn inside it.
const QRectF kTextRoi(0.1, 0.1, 0.8, 0.1);
const QRect kTextRegion(QPoint(108, 240), QPoint(971, 479));

QString debianTessdataFolder()
{
    for (const char *folder : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                               "/usr/share/tessdata"}) {
        if (QFileInfo::exists(QString::fromLatin1(folder) + QStringLiteral("/eng.traineddata")))
            return QString::fromLatin1(folder);
    }
    return {};
}

// Sets TESSDATA_PREFIX for one test and restores the process's value.
class TessdataPrefix
{
public:
    explicit TessdataPrefix(const QString &folder)
        : m_saved(qgetenv("TESSDATA_PREFIX"))
        , m_wasSet(qEnvironmentVariableIsSet("TESSDATA_PREFIX"))
    {
        qputenv("TESSDATA_PREFIX", folder.toLocal8Bit());
    }
    ~TessdataPrefix()
    {
        if (m_wasSet)
            qputenv("TESSDATA_PREFIX", m_saved);
        else
            qunsetenv("TESSDATA_PREFIX");
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

QStringList textsOf(const KorvanZizoVisionOcrResult &result)
{
    QStringList texts;
    for (const KorvanZizoVisionOcrTextResult &segment : result.results)
        texts.append(segment.text);
    return texts;
}

} // namespace

class TestZizoTesseractOcr : public QObject
{
    Q_OBJECT

private:
    QImage m_frame;
    QRect m_inkRect;
    KorvanZizoTesseractOcr m_ocr;

    KorvanZizoVisionOcrResult readText(const QString &level, const QString &language = QStringLiteral("eng"),
                                       const QString &mode = QStringLiteral("auto")) const
    {
        return m_ocr.recognize(m_frame, kTextRoi, language, mode, level);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Only the folders this test names may decide where data is found.
        qunsetenv("TESSDATA_PREFIX");
        const int font = QFontDatabase::addApplicationFont(QString::fromLatin1(kDejaVuSans));
        QVERIFY2(font >= 0, kDejaVuSans);
        QFont dejaVu(QFontDatabase::applicationFontFamilies(font).value(0));
        dejaVu.setPixelSize(48);

        m_frame = QImage(kFrameSize, QImage::Format_RGB888);
        m_frame.fill(Qt::white);
        QPainter painter(&m_frame);
        painter.setFont(dejaVu);
        painter.setPen(Qt::black);
        const QString text = QStringLiteral("HELLO WORLD");
        const QPoint baseline(200, 380);
        painter.drawText(baseline, text);
        m_inkRect = QFontMetrics(dejaVu).tightBoundingRect(text).translated(baseline);
        QVERIFY(kTextRegion.contains(m_inkRect));
    }

    void wordsAreBoxedInFramePixels()
    {
        const KorvanZizoVisionOcrResult result = readText(QStringLiteral("word"));
        QVERIFY2(result.errorMessage.isEmpty(), qPrintable(result.errorMessage));
        QVERIFY(result.recognized);
        QCOMPARE(textsOf(result), (QStringList{"HELLO", "WORLD"}));
        QCOMPARE(result.searchRect, kTextRegion);
        QCOMPARE(result.frameSize, kFrameSize);
        QCOMPARE(result.roi, kTextRoi);
        QCOMPARE(result.language, QStringLiteral("eng"));
        QCOMPARE(result.pageSegMode, QStringLiteral("auto"));
        QCOMPARE(result.resultLevel, QStringLiteral("word"));
        QVERIFY(result.elapsedMs >= 0);

        // The engine boxes the ink; a few pixels of slack either way.
        const QRect slack = m_inkRect.adjusted(-4, -4, 4, 4);
        const QRect hello = result.results.at(0).rect;
        const QRect world = result.results.at(1).rect;
        QVERIFY2(slack.contains(hello), qPrintable(QStringLiteral("%1 %2").arg(hello.x()).arg(hello.y())));
        QVERIFY(slack.contains(world));
        QVERIFY(hello.right() < world.left());
        QVERIFY(qAbs(hello.left() - m_inkRect.left()) <= 4);
        QVERIFY(qAbs(world.right() - m_inkRect.right()) <= 4);
        QCOMPARE(result.textRect, hello.united(world));
        QCOMPARE(result.textCenter, QPoint((result.textRect.left() + result.textRect.right()) / 2,
                                           (result.textRect.top() + result.textRect.bottom()) / 2));
        for (const KorvanZizoVisionOcrTextResult &segment : result.results) {
            QVERIFY(segment.confidence >= 0.0 && segment.confidence <= 1.0);
            QCOMPARE(segment.center, QPoint((segment.rect.left() + segment.rect.right()) / 2,
                                            (segment.rect.top() + segment.rect.bottom()) / 2));
        }
    }

    // Each row also tries a page segmentation name, which is reported as
    // given, trimmed, or "auto" when blank.
    void levelsAndSegmentation_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("reportedLevel");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("reportedMode");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("capital Word is a line; lower-case singleline runs automatic")
            << "Word" << "textLine" << "singleline" << "singleline" << QStringList{"HELLO WORLD"};
        QTest::newRow("symbol; blank mode") << "symbol" << "symbol" << "  " << "auto"
                                            << QStringList{"H", "E", "L", "L", "O", "W", "O", "R", "L", "D"};
        QTest::newRow("paragraph; singleLine") << " paragraph " << "paragraph" << " singleLine " << "singleLine"
                                               << QStringList{"HELLO WORLD"};
    }

    void levelsAndSegmentation()
    {
        QFETCH(QString, level);
        QFETCH(QString, reportedLevel);
        QFETCH(QString, mode);
        QFETCH(QString, reportedMode);
        QFETCH(QStringList, texts);
        const KorvanZizoVisionOcrResult result = readText(level, QStringLiteral("eng"), mode);
        QVERIFY2(result.errorMessage.isEmpty(), qPrintable(result.errorMessage));
        QCOMPARE(result.resultLevel, reportedLevel);
        QCOMPARE(result.pageSegMode, reportedMode);
        QCOMPARE(textsOf(result), texts);
        QRect united;
        for (const KorvanZizoVisionOcrTextResult &segment : result.results) {
            QVERIFY(m_inkRect.adjusted(-4, -4, 4, 4).contains(segment.rect));
            united = united.united(segment.rect);
        }
        QCOMPARE(result.textRect, united);
    }

    void emptyRegions_data()
    {
        QTest::addColumn<QImage>("frame");
        QTest::addColumn<QRectF>("roi");
        const QImage frame(kFrameSize, QImage::Format_RGB888);
        QTest::newRow("width 0") << frame << QRectF(0.25, 0.25, 0.0, 0.2);
        QTest::newRow("outside") << frame << QRectF(1.5, 0.25, 0.3, 0.2);
        QTest::newRow("not a number") << frame << QRectF(qQNaN(), 0.25, qQNaN(), 0.2);
        QTest::newRow("null frame") << QImage() << QRectF(0.0, 0.0, 1.0, 1.0);
    }

    void emptyRegions()
    {
        QFETCH(QImage, frame);
        QFETCH(QRectF, roi);
        const KorvanZizoVisionOcrResult result =
            m_ocr.recognize(frame, roi, QStringLiteral(" eng "), QStringLiteral(" singleLine "), QStringLiteral(" word "));
        QCOMPARE(result.errorMessage, QStringLiteral("vision.ocr frame or roi is empty"));
        QCOMPARE(result.elapsedMs, qint64(0));
        QCOMPARE(result.searchRect, QRect());
        QCOMPARE(result.frameSize, frame.size());
        QCOMPARE(result.language, QStringLiteral(" eng "));
        QCOMPARE(result.pageSegMode, QStringLiteral(" singleLine "));
        QCOMPARE(result.resultLevel, QStringLiteral("word"));
        QVERIFY(!result.recognized);
    }

    void regionWithoutTextIsNoError()
    {
        const KorvanZizoVisionOcrResult result = m_ocr.recognize(m_frame, QRectF(0.25, 0.25, 0.5, 0.2), QString(),
                                                                 QString(), QStringLiteral("word"));
        QVERIFY2(result.errorMessage.isEmpty(), qPrintable(result.errorMessage));
        QCOMPARE(result.searchRect, QRect(QPoint(270, 600), QPoint(809, 1079)));
        QCOMPARE(result.language, QStringLiteral("eng"));
        QCOMPARE(result.pageSegMode, QStringLiteral("auto"));
        QVERIFY(!result.recognized);
        QVERIFY(result.results.isEmpty());
        QCOMPARE(result.textRect, QRect());
        QCOMPARE(result.textCenter, QPoint(0, 0));
    }

    void missingLanguageFailsInitialisation()
    {
        const KorvanZizoVisionOcrResult result = readText(QStringLiteral("word"), QStringLiteral(" deu "),
                                                          QStringLiteral(" singleLine "));
        QCOMPARE(result.errorMessage, QStringLiteral("vision.ocr failed to initialize Tesseract language: deu"));
        QCOMPARE(result.language, QStringLiteral("deu"));
        QCOMPARE(result.pageSegMode, QStringLiteral(" singleLine "));
        QCOMPARE(result.resultLevel, QStringLiteral("word"));
        QCOMPARE(result.searchRect, kTextRegion);
        QVERIFY(!result.recognized);
    }

    void dataFolderFromTheEnvironment()
    {
        const QString folder = debianTessdataFolder();
        QVERIFY(!folder.isEmpty());
        const TessdataPrefix prefix(folder + QStringLiteral("/"));
        const KorvanZizoVisionOcrResult missing = readText(QStringLiteral("word"), QStringLiteral("xyz"));
        QCOMPARE(missing.errorMessage,
                 QStringLiteral("vision.ocr failed to initialize Tesseract language: xyz at %1").arg(folder));
        QCOMPARE(textsOf(readText(QStringLiteral("word"))), (QStringList{"HELLO", "WORLD"}));
    }

    // Language names become data-file paths inside the engine; a name that
    // would reach outside the data folder is refused, combinations are not.
    void languagesThatLeaveTheDataFolder_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("refused");
        QTest::newRow("parent") << "../eng" << true;
        QTest::newRow("sub folder") << "sub/eng" << true;
        QTest::newRow("backslash") << "sub\\eng" << true;
        QTest::newRow("combination") << "eng+deu" << false;
    }

    void languagesThatLeaveTheDataFolder()
    {
        QFETCH(QString, language);
        QFETCH(bool, refused);
        // Every name here would load from the data folder below: eng and deu
        // inside it, ../eng above it, sub/eng under it.
        const QString english = debianTessdataFolder() + QStringLiteral("/eng.traineddata");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString data = root.filePath(QStringLiteral("tessdata"));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/sub")));
        for (const QString &link : {data + QStringLiteral("/eng.traineddata"), data + QStringLiteral("/deu.traineddata"),
                                    root.filePath(QStringLiteral("eng.traineddata")),
                                    data + QStringLiteral("/sub/eng.traineddata"),
                                    data + QStringLiteral("/sub\\eng.traineddata")})
            QVERIFY(QFile::link(english, link));
        const TessdataPrefix prefix(data);

        const KorvanZizoVisionOcrResult result = readText(QStringLiteral("word"), language);
        if (refused) {
            QCOMPARE(result.errorMessage,
                     QStringLiteral("vision.ocr failed to initialize Tesseract language: %1 at %2").arg(language, data));
            QVERIFY(result.results.isEmpty());
        } else {
            QVERIFY2(result.errorMessage.isEmpty(), qPrintable(result.errorMessage));
            QCOMPARE(textsOf(result), (QStringList{"HELLO", "WORLD"}));
        }
    }

    void concurrentCallsAgree()
    {
        const KorvanZizoVisionOcrResult alone = readText(QStringLiteral("word"));
        std::array<KorvanZizoVisionOcrResult, 4> results;
        std::array<std::thread, 4> threads;
        for (size_t i = 0; i < threads.size(); ++i)
            threads[i] = std::thread([&, i] { results[i] = readText(QStringLiteral("word")); });
        for (std::thread &thread : threads)
            thread.join();
        for (const KorvanZizoVisionOcrResult &result : results) {
            QCOMPARE(textsOf(result), textsOf(alone));
            QCOMPARE(result.textRect, alone.textRect);
            for (qsizetype i = 0; i < result.results.size(); ++i)
                QCOMPARE(result.results.at(i).rect, alone.results.at(i).rect);
        }
    }
};

KORVAN_GUI_TEST_MAIN(TestZizoTesseractOcr)
#include "tst_zizotesseractocr.moc"
