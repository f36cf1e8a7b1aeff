#include "automation/vision/KorvanZizoTemplateMatching.h"

#include "VisionTestFrames.h"
#include "support/KorvanTestMain.h"

#include <QtGui/QImage>
#include <QtTest/QTest>

using namespace KorvanZizo;
using namespace VisionTestFrames;

Q_DECLARE_METATYPE(KorvanZizo::VisionTemplateMatchMode)

namespace {

const QPoint kPatchAt(100, 200);
// Most cases search only around the patch; a whole 1080x2400 frame at eight
// scales takes a second or more on a busy machine.
const QRect kAroundPatch(0, 0, 400, 400);

void verifyEmptyOutcome(const TemplateMatchOutcome &outcome)
{
    QCOMPARE(outcome.matched, false);
    QCOMPARE(outcome.topLeft, QPoint(0, 0));
    QCOMPARE(outcome.matchSize, QSize(-1, -1));
    QCOMPARE(outcome.score, 0.0);
    QCOMPARE(outcome.scale, 1.0);
}

} // namespace

class TestZizoTemplateMatching : public QObject
{
    Q_OBJECT

private:
    QImage m_patch;
    QImage m_frame;

private Q_SLOTS:
    void initTestCase()
    {
        m_patch = texturedPatch(QSize(41, 20));
        m_frame = noiseFrame();
        paste(m_frame, m_patch, kPatchAt);
    }

    void modeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<VisionTemplateMatchMode>("mode");
        QTest::newRow("gray") << " Gray " << VisionTemplateMatchMode::Gray;
        QTest::newRow("grayscale") << "GRAYSCALE" << VisionTemplateMatchMode::Gray;
        QTest::newRow("edges") << "edges" << VisionTemplateMatchMode::Edge;
        QTest::newRow("canny") << "Canny" << VisionTemplateMatchMode::Edge;
        QTest::newRow("masked") << "masked" << VisionTemplateMatchMode::Detail;
        QTest::newRow("details") << "details" << VisionTemplateMatchMode::Detail;
        QTest::newRow("empty") << "" << VisionTemplateMatchMode::Color;
        QTest::newRow("unknown") << "sepia" << VisionTemplateMatchMode::Color;
    }

    void modeNames()
    {
        QFETCH(QString, name);
        QFETCH(VisionTemplateMatchMode, mode);
        QCOMPARE(visionMatchModeFromName(name), mode);
        QCOMPARE(visionMatchModeFromName(templateMatchModeName(mode)), mode);
    }

    void minimumScoreRange_data()
    {
        QTest::addColumn<double>("minScore");
        QTest::addColumn<bool>("searched");
        QTest::newRow("above one") << 1.0001 << false;
        QTest::newRow("below zero") << -0.0001 << false;
        QTest::newRow("one") << 1.0 << true;
        QTest::newRow("zero") << 0.0 << true;
    }

    void minimumScoreRange()
    {
        QFETCH(double, minScore);
        QFETCH(bool, searched);
        const TemplateMatchOutcome outcome =
            findTemplateInFrame(m_frame, m_patch, minScore, kAroundPatch, VisionTemplateMatchMode::Gray);
        if (!searched) {
            verifyEmptyOutcome(outcome);
            return;
        }
        QCOMPARE(outcome.topLeft, kPatchAt);
        QCOMPARE(outcome.matchSize, QSize(41, 20));
        QVERIFY(outcome.score > 0.99);
        QCOMPARE(outcome.matched, outcome.score >= minScore);
    }

    void exactPatchInEveryMode_data()
    {
        QTest::addColumn<VisionTemplateMatchMode>("mode");
        QTest::newRow("color") << VisionTemplateMatchMode::Color;
        QTest::newRow("gray") << VisionTemplateMatchMode::Gray;
        QTest::newRow("edge") << VisionTemplateMatchMode::Edge;
        QTest::newRow("detail") << VisionTemplateMatchMode::Detail;
    }

    void exactPatchInEveryMode()
    {
        QFETCH(VisionTemplateMatchMode, mode);
        // Edge and gradient maps of the patch's border pixels take in the
        // noise around it, which lowers those scores.
        const TemplateMatchOutcome outcome = findTemplateInFrame(m_frame, m_patch, 0.75, kAroundPatch, mode);
        QCOMPARE(outcome.topLeft, kPatchAt);
        QCOMPARE(outcome.matchSize, QSize(41, 20));
        QCOMPARE(outcome.scale, 1.0);
        QVERIFY2(outcome.matched, qPrintable(QString::number(outcome.score)));
    }

    // Correlation ignores a colour shift; only the colour check sees it.
    void shiftedColoursAreCappedInColourOnly()
    {
        const QImage shifted = brightened(m_patch, 51);
        const TemplateMatchOutcome color =
            findTemplateInFrame(m_frame, shifted, 0.0, kAroundPatch, VisionTemplateMatchMode::Color);
        QVERIFY2(color.score <= 0.8 + 1e-9, qPrintable(QString::number(color.score)));
        QVERIFY(color.score > 0.75);

        const TemplateMatchOutcome gray =
            findTemplateInFrame(m_frame, shifted, 0.95, kAroundPatch, VisionTemplateMatchMode::Gray);
        QCOMPARE(gray.topLeft, kPatchAt);
        QVERIFY2(gray.score > 0.99, qPrintable(QString::number(gray.score)));
        QVERIFY(gray.matched);
    }

    void shrunkPatchIsFoundAtItsScale_data()
    {
        QTest::addColumn<VisionTemplateMatchMode>("mode");
        QTest::addColumn<double>("scale");
        QTest::newRow("color") << VisionTemplateMatchMode::Color << 0.8;
        QTest::newRow("gray") << VisionTemplateMatchMode::Gray << 0.8;
        QTest::newRow("edge") << VisionTemplateMatchMode::Edge << 1.0;
        QTest::newRow("detail") << VisionTemplateMatchMode::Detail << 1.0;
    }

    void shrunkPatchIsFoundAtItsScale()
    {
        QFETCH(VisionTemplateMatchMode, mode);
        QFETCH(double, scale);
        const QImage templateImage = texturedPatch(QSize(120, 60), 3);
        QImage frame = noiseFrame();
        const QPoint at(500, 1500);
        paste(frame, templateImage.scaled(96, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), at);

        const TemplateMatchOutcome outcome =
            findTemplateInFrame(frame, templateImage, 0.5, QRect(at - QPoint(100, 100), QSize(400, 300)), mode);
        QCOMPARE(outcome.scale, scale);
        if (scale != 1.0) {
            QCOMPARE(outcome.matchSize, QSize(96, 48));
            QVERIFY((outcome.topLeft - at).manhattanLength() <= 2);
            QVERIFY2(outcome.score > 0.9, qPrintable(QString::number(outcome.score)));
            QVERIFY(outcome.matched);
        } else {
            QCOMPARE(outcome.matchSize, QSize(120, 60));
        }
    }

    // A flat template matches a flat area equally well at every scale; the
    // scale penalty makes 1.0 win.
    void equalScoresKeepUnitScale()
    {
        QImage frame = noiseFrame();
        const QRgb flat = qRgb(90, 140, 190);
        paste(frame, uniformImage(QSize(300, 300), flat), QPoint(400, 800));
        const TemplateMatchOutcome outcome = findTemplateInFrame(frame, uniformImage(QSize(60, 40), flat), 0.99,
                                                                 QRect(300, 700, 500, 500), VisionTemplateMatchMode::Color);
        QCOMPARE(outcome.scale, 1.0);
        QCOMPARE(outcome.matchSize, QSize(60, 40));
        QVERIFY(QRect(400, 800, 300, 300).contains(QRect(outcome.topLeft, outcome.matchSize)));
        QVERIFY(outcome.matched);
    }

    // Squared difference of flat grey t against flat grey i, normalised:
    // (i - t)^2 / (i * t); colour is capped further at 1 - |i - t| / 255.
    void flatTemplateScoresBySquaredDifference_data()
    {
        QTest::addColumn<VisionTemplateMatchMode>("mode");
        QTest::addColumn<double>("score");
        QTest::newRow("gray") << VisionTemplateMatchMode::Gray << 1.0 - 400.0 / 12000.0;
        QTest::newRow("color") << VisionTemplateMatchMode::Color << 1.0 - 20.0 / 255.0;
    }

    void flatTemplateScoresBySquaredDifference()
    {
        QFETCH(VisionTemplateMatchMode, mode);
        QFETCH(double, score);
        const QImage frame = uniformImage(kPhoneFrameSize, qRgb(100, 100, 100));
        const TemplateMatchOutcome outcome =
            findTemplateInFrame(frame, uniformImage(QSize(50, 30), qRgb(120, 120, 120)), 0.0, kAroundPatch, mode);
        QVERIFY2(qAbs(outcome.score - score) < 1e-3, qPrintable(QString::number(outcome.score)));
        QCOMPARE(outcome.scale, 1.0);
        QVERIFY(outcome.matched);
    }

    void searchRectangle_data()
    {
        QTest::addColumn<QRect>("roi");
        QTest::addColumn<bool>("found");
        QTest::newRow("null is the whole frame") << QRect() << true;
        QTest::newRow("right left of left is the whole frame") << QRect(QPoint(500, 100), QPoint(50, 300)) << true;
        QTest::newRow("around the patch") << QRect(QPoint(90, 190), QPoint(160, 230)) << true;
        QTest::newRow("partly outside") << QRect(QPoint(-50, -50), QPoint(200, 300)) << true;
        QTest::newRow("wholly outside") << QRect(600, 100, 100, 100) << false;
        QTest::newRow("beside the patch") << QRect(QPoint(300, 190), QPoint(400, 230)) << true;
    }

    void searchRectangle()
    {
        QFETCH(QRect, roi);
        QFETCH(bool, found);
        // A part of the frame: "whole frame" rows then search 540x600 pixels.
        const QImage frame = m_frame.copy(0, 0, 540, 600);
        const TemplateMatchOutcome outcome = findTemplateInFrame(frame, m_patch, 0.9, roi, VisionTemplateMatchMode::Gray);
        if (!found) {
            verifyEmptyOutcome(outcome);
            return;
        }
        const QRect searched = roi.isValid() ? roi.intersected(frame.rect()) : frame.rect();
        QVERIFY(searched.contains(QRect(outcome.topLeft, outcome.matchSize)));
        QCOMPARE(outcome.matched, searched.contains(QRect(kPatchAt, m_patch.size())));
    }

    // Colour and grey shrink a template until it fits; edge and detail only
    // try it unscaled.
    void templateLargerThanSearchArea_data()
    {
        QTest::addColumn<VisionTemplateMatchMode>("mode");
        QTest::addColumn<bool>("scored");
        QTest::newRow("color") << VisionTemplateMatchMode::Color << true;
        QTest::newRow("gray") << VisionTemplateMatchMode::Gray << true;
        QTest::newRow("edge") << VisionTemplateMatchMode::Edge << false;
        QTest::newRow("detail") << VisionTemplateMatchMode::Detail << false;
    }

    void templateLargerThanSearchArea()
    {
        QFETCH(VisionTemplateMatchMode, mode);
        QFETCH(bool, scored);
        const QImage large = texturedPatch(QSize(150, 60));
        const TemplateMatchOutcome outcome = findTemplateInFrame(m_frame, large, 0.0, QRect(0, 0, 100, 50), mode);
        if (!scored) {
            verifyEmptyOutcome(outcome);
            return;
        }
        QVERIFY(outcome.scale <= 0.6);
        QVERIFY(outcome.matchSize.width() <= 100 && outcome.matchSize.height() <= 50);

        verifyEmptyOutcome(findTemplateInFrame(m_frame, texturedPatch(QSize(250, 60)), 0.0, QRect(0, 0, 100, 50), mode));
    }

    void nullImagesGiveTheEmptyOutcome()
    {
        verifyEmptyOutcome(findTemplateInFrame(QImage(), m_patch, 0.5, QRect(), VisionTemplateMatchMode::Color));
        verifyEmptyOutcome(findTemplateInFrame(m_frame, QImage(), 0.5, QRect(), VisionTemplateMatchMode::Color));
    }

    // Frames come in whatever format the decoder hands over.
    void otherImageFormats()
    {
        const QImage frame = m_frame.copy(0, 0, 400, 400).convertToFormat(QImage::Format_ARGB32);
        const QImage patch = m_patch.convertToFormat(QImage::Format_RGB32);
        const TemplateMatchOutcome outcome = findTemplateInFrame(frame, patch, 0.9, QRect(), VisionTemplateMatchMode::Color);
        QCOMPARE(outcome.topLeft, kPatchAt);
        QVERIFY(outcome.matched);
    }
};

KORVAN_TEST_MAIN(TestZizoTemplateMatching)
#include "tst_zizotemplatematching.moc"
