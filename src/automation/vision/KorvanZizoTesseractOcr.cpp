#include "automation/vision/KorvanZizoTesseractOcr.h"

#include "automation/vision/KorvanZizoRatioPixels.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace KorvanZizo {

namespace {

constexpr char kTessdataProbeFile[] = "eng.traineddata";
constexpr char kDefaultLanguage[] = "eng";

// Folders beside the program that may carry the language data, in the order
// they are tried; TESSDATA_PREFIX comes after them.
constexpr const char *kProgramTessdataFolders[] = {
    "../Resources/third_party/tesseract/tessdata",
    "third_party/tesseract/tessdata",
    "../Resources/third_party/tesseract/share/tessdata",
    "third_party/tesseract/share/tessdata",
};

struct ResultLevel
{
    const char *name;
    tesseract::PageIteratorLevel level;
};

constexpr ResultLevel kResultLevels[] = {
    {"block", tesseract::RIL_BLOCK}, {"paragraph", tesseract::RIL_PARA}, {"textLine", tesseract::RIL_TEXTLINE},
    {"word", tesseract::RIL_WORD},   {"symbol", tesseract::RIL_SYMBOL},
};

struct PageSegModeName
{
    const char *name;
    tesseract::PageSegMode mode;
};

// Every other name segments the page automatically.
constexpr PageSegModeName kPageSegModes[] = {
    {"singleBlock", tesseract::PSM_SINGLE_BLOCK}, {"text", tesseract::PSM_SINGLE_BLOCK},
    {"singleLine", tesseract::PSM_SINGLE_LINE},   {"singleWord", tesseract::PSM_SINGLE_WORD},
    {"singleChar", tesseract::PSM_SINGLE_CHAR},   {"rawLine", tesseract::PSM_RAW_LINE},
};

QString normalizedResultLevelName(const QString &name)
{
    const QString trimmed = name.trimmed();
    for (const ResultLevel &known : kResultLevels) {
        if (trimmed == QLatin1String(known.name))
            return trimmed;
    }
    return QStringLiteral("textLine");
}

tesseract::PageIteratorLevel iteratorLevel(const QString &normalizedName)
{
    for (const ResultLevel &known : kResultLevels) {
        if (normalizedName == QLatin1String(known.name))
            return known.level;
    }
    return tesseract::RIL_TEXTLINE;
}

tesseract::PageSegMode pageSegModeFor(const QString &name)
{
    const QString trimmed = name.trimmed();
    for (const PageSegModeName &known : kPageSegModes) {
        if (trimmed == QLatin1String(known.name))
            return known.mode;
    }
    return tesseract::PSM_AUTO;
}

KorvanZizoVisionOcrResult failedOcrResult(const QRectF &roi, const QSize &frameSize, const QString &language,
                                          const QString &pageSegMode, const QString &resultLevel,
                                          const QString &errorMessage)
{
    KorvanZizoVisionOcrResult result;
    result.roi = roi;
    result.frameSize = frameSize;
    result.language = language;
    result.pageSegMode = pageSegMode;
    const QString level = resultLevel.trimmed();
    result.resultLevel = level.isEmpty() ? QStringLiteral("textLine") : level;
    result.errorMessage = errorMessage;
    return result;
}

// Pixels of the frame the ratio region covers, each edge rounded to the
// nearest pixel; the null rectangle for a frame without pixels.
QRect regionOf(const QSize &frameSize, const QRectF &roi)
{
    const int width = frameSize.width();
    const int height = frameSize.height();
    if (width < 1 || height < 1)
        return {};
    const int left = saturatedPixel(std::round(roi.x() * width));
    const int top = saturatedPixel(std::round(roi.y() * height));
    const int regionWidth = std::max(0, saturatedPixel(std::round((roi.x() + roi.width()) * width)) - left);
    const int regionHeight = std::max(0, saturatedPixel(std::round((roi.y() + roi.height()) * height)) - top);
    return QRect(left, top, regionWidth, regionHeight).intersected(QRect(0, 0, width, height));
}

struct PixDeleter
{
    void operator()(Pix *pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

// Leptonica takes the region through a PNG in memory, which also settles the
// byte order of the RGB pixels.
PixPointer regionPix(const QImage &frame, const QRect &region)
{
    const QImage rgb = frame.copy(region).convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return nullptr;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !rgb.save(&buffer, "PNG") || png.isEmpty())
        return nullptr;
    return PixPointer(pixReadMem(reinterpret_cast<const l_uint8 *>(png.constData()), static_cast<size_t>(png.size())));
}

QString tessdataFolder()
{
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QDir programFolder(QCoreApplication::applicationDirPath());
        for (const char *relative : kProgramTessdataFolders)
            candidates.append(QDir::cleanPath(programFolder.filePath(QLatin1String(relative))));
    }
    candidates.append(QDir::cleanPath(QString::fromLocal8Bit(qgetenv("TESSDATA_PREFIX"))));
    for (const QString &candidate : std::as_const(candidates)) {
        if (!candidate.isEmpty() && QFileInfo(QDir(candidate).filePath(QLatin1String(kTessdataProbeFile))).isFile())
            return candidate;
    }
    return {};
}

// The language names data files inside the data folder ("eng+deu" loads
// eng.traineddata and deu.traineddata); a name that could leave the folder is
// refused before the engine sees it.
bool isSafeLanguage(const QString &language)
{
    return !language.contains(QLatin1Char('/')) && !language.contains(QLatin1Char('\\'))
        && !language.contains(QLatin1String(".."));
}

} // namespace

KorvanZizoVisionOcrResult KorvanZizoTesseractOcr::recognize(const QImage &frame, const QRectF &roi,
                                                            const QString &language, const QString &pageSegMode,
                                                            const QString &resultLevel) const
{
    QElapsedTimer timer;
    timer.start();
    const QString levelName = normalizedResultLevelName(resultLevel);
    const QRect region = regionOf(frame.size(), roi);
    if (frame.isNull() || !region.isValid()) {
        return failedOcrResult(roi, frame.size(), language, pageSegMode, levelName,
                               QStringLiteral("vision.ocr frame or roi is empty"));
    }
    const auto failed = [&](const QString &usedLanguage, const QString &message) {
        KorvanZizoVisionOcrResult result =
            failedOcrResult(roi, frame.size(), usedLanguage, pageSegMode, levelName, message);
        result.searchRect = region;
        result.elapsedMs = timer.elapsed();
        return result;
    };

    const PixPointer pix = regionPix(frame, region);
    if (!pix)
        return failed(language, QStringLiteral("vision.ocr failed to prepare roi image"));

    QString usedLanguage = language.trimmed();
    if (usedLanguage.isEmpty())
        usedLanguage = QLatin1String(kDefaultLanguage);
    const QString dataFolder = tessdataFolder();
    const auto initFailed = [&]() {
        const QString at = dataFolder.isEmpty() ? QString() : QStringLiteral(" at %1").arg(dataFolder);
        return failed(usedLanguage,
                      QStringLiteral("vision.ocr failed to initialize Tesseract language: %1%2").arg(usedLanguage, at));
    };
    if (!isSafeLanguage(usedLanguage))
        return initFailed();

    tesseract::TessBaseAPI engine;
    const QByteArray dataPath = dataFolder.toUtf8();
    const QByteArray languageName = usedLanguage.toUtf8();
    if (engine.Init(dataFolder.isEmpty() ? nullptr : dataPath.constData(), languageName.constData(),
                    tesseract::OEM_DEFAULT)
        != 0) {
        engine.End();
        return initFailed();
    }
    engine.SetPageSegMode(pageSegModeFor(pageSegMode));
    engine.SetImage(pix.get());
    engine.Recognize(nullptr);

    KorvanZizoVisionOcrResult result;
    result.frameSize = frame.size();
    result.searchRect = region;
    result.roi = roi;
    result.language = usedLanguage;
    const QString trimmedMode = pageSegMode.trimmed();
    result.pageSegMode = trimmedMode.isEmpty() ? QStringLiteral("auto") : trimmedMode;
    result.resultLevel = levelName;
    result.elapsedMs = timer.elapsed();

    const tesseract::PageIteratorLevel level = iteratorLevel(levelName);
    // The iterator reads the engine's page results, so it goes before End().
    if (const std::unique_ptr<tesseract::ResultIterator> iterator(engine.GetIterator()); iterator) {
        do {
            const std::unique_ptr<char[]> utf8(iterator->GetUTF8Text(level));
            if (!utf8)
                continue;
            const QString text = QString::fromUtf8(utf8.get()).trimmed();
            if (text.isEmpty())
                continue;
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            if (!iterator->BoundingBox(level, &left, &top, &right, &bottom))
                continue;
            // The engine's right and bottom are exclusive, in region pixels.
            const int width = std::max(0, right - left);
            const int height = std::max(0, bottom - top);
            if (width <= 0 || height <= 0)
                continue;
            KorvanZizoVisionOcrTextResult segment;
            segment.text = text;
            segment.confidence = std::max(iterator->Confidence(level) / 100.0, 0.0);
            segment.rect = QRect(left + region.left(), top + region.top(), width, height);
            segment.center = QPoint((segment.rect.left() + segment.rect.right()) / 2,
                                    (segment.rect.top() + segment.rect.bottom()) / 2);
            result.textRect = result.textRect.isNull() ? segment.rect : result.textRect.united(segment.rect);
            result.results.append(segment);
        } while (iterator->Next(level));
    }
    result.recognized = !result.results.isEmpty();
    if (result.recognized && !result.textRect.isNull()) {
        result.textCenter = QPoint((result.textRect.left() + result.textRect.right()) / 2,
                                   (result.textRect.top() + result.textRect.bottom()) / 2);
    }
    engine.End();
    return result;
}

} // namespace KorvanZizo
