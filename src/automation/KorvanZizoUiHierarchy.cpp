#include "automation/KorvanZizoUiHierarchy.h"

#include "app/LogLineFormat.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QXmlStreamReader>

#include <algorithm>
#include <memory>

namespace KorvanZizo {

namespace {

// Compiled once, under the guard of the function-local static, so that
// concurrent reads only ever match against a finished pattern.
QRegularExpression compiledPattern(const QString &pattern, QRegularExpression::PatternOptions options = {})
{
    QRegularExpression expression(pattern, options);
    expression.optimize();
    return expression;
}

const QRegularExpression &overrideSizePattern()
{
    static const QRegularExpression pattern = compiledPattern(QStringLiteral(R"(Override\s+size:\s*(\d+)x(\d+))"),
                                                              QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &physicalSizePattern()
{
    static const QRegularExpression pattern = compiledPattern(QStringLiteral(R"(Physical\s+size:\s*(\d+)x(\d+))"),
                                                              QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &dumpedToPattern()
{
    static const QRegularExpression pattern =
        compiledPattern(QStringLiteral(R"(dumped\s+to:\s*(\S+))"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &boundsPattern()
{
    static const QRegularExpression pattern =
        compiledPattern(QStringLiteral(R"(\[(\-?\d+),(\-?\d+)\]\[(\-?\d+),(\-?\d+)\])"));
    return pattern;
}

// The dump path goes back into phone shell lines ("cat", "rm -f"), which the
// phone's shell parses; only a plain absolute path may come from its output.
const QRegularExpression &plainRemotePathPattern()
{
    static const QRegularExpression pattern = compiledPattern(QStringLiteral(R"(^/[A-Za-z0-9._/-]+$)"));
    return pattern;
}

// Two reads of one phone would dump to, pull and delete the same remote file;
// one lock per phone keeps them from deleting each other's dump.
std::shared_ptr<QMutex> phoneReadLock(const QString &trimmedSerial)
{
    static QMutex tableMutex;
    static QHash<QString, std::shared_ptr<QMutex>> locks;
    const QMutexLocker locker(&tableMutex);
    std::shared_ptr<QMutex> &lock = locks[trimmedSerial];
    if (!lock)
        lock = std::make_shared<QMutex>();
    return lock;
}

// A real dump is judged by its structure, not by the words on the screen it
// shows: the failure markers apply only to text that holds no hierarchy.
bool dumpTextShowsFailure(const QString &xml)
{
    return !xml.contains(QLatin1String("<hierarchy")) && isAdbFailureOutput(xml);
}

// Paths the reply echoes are removed before the failure test, so a folder
// named like a failure does not make a successful pull fail.
QString withoutEchoedValues(QString reply, const QStringList &echoedValues)
{
    for (const QString &value : echoedValues) {
        if (!value.isEmpty())
            reply.remove(value);
    }
    return reply;
}

QString dumpedToPath(const QString &dumpOutput)
{
    const QRegularExpressionMatch match = dumpedToPattern().match(dumpOutput);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

bool isRetryableDownloadOutput(const QString &output)
{
    return output.contains(QLatin1String("No such file or directory"), Qt::CaseInsensitive)
           || output.contains(QLatin1String("unknown error"), Qt::CaseInsensitive);
}

bool hasPositiveSides(const QSize &size)
{
    return size.width() > 0 && size.height() > 0;
}

KorvanZizoUiParseResult failedParse(const QSize &frameSize, const QString &message)
{
    KorvanZizoUiParseResult result;
    result.frameSize = frameSize;
    result.errorMessage = message;
    return result;
}

int intOrZero(QStringView digits)
{
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : 0;
}

// A node's attributes; its pixel rectangle is kept aside until the screen
// size is known, which the hierarchy's rotation decides.
struct PixelNode
{
    KorvanZizoUiNode node;
    qint64 left = 0;
    qint64 top = 0;
    qint64 right = 0;
    qint64 bottom = 0;
};

bool attributeIsTrue(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    return attributes.value(name).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool readPixelNode(const QXmlStreamAttributes &attributes, PixelNode *pixel)
{
    const QRegularExpressionMatch bounds = boundsPattern().match(attributes.value(QLatin1String("bounds")).trimmed().toString());
    if (!bounds.hasMatch())
        return false;
    const int x1 = intOrZero(bounds.capturedView(1));
    const int y1 = intOrZero(bounds.capturedView(2));
    const int x2 = intOrZero(bounds.capturedView(3));
    const int y2 = intOrZero(bounds.capturedView(4));
    if (x1 >= x2 || y1 >= y2)
        return false;
    pixel->left = x1;
    pixel->top = y1;
    pixel->right = qint64(x2) - 1;
    pixel->bottom = qint64(y2) - 1;
    KorvanZizoUiNode &node = pixel->node;
    node.text = decodeEscapedUtf8Text(attributes.value(QLatin1String("text")).toString());
    node.contentDescription = decodeEscapedUtf8Text(attributes.value(QLatin1String("content-desc")).toString());
    node.resourceId = attributes.value(QLatin1String("resource-id")).toString();
    node.className = attributes.value(QLatin1String("class")).toString();
    node.packageName = attributes.value(QLatin1String("package")).toString();
    node.clickable = attributeIsTrue(attributes, QLatin1String("clickable"));
    node.enabled =
        attributes.value(QLatin1String("enabled")).compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    node.selected = attributeIsTrue(attributes, QLatin1String("selected"));
    node.focused = attributeIsTrue(attributes, QLatin1String("focused"));
    return true;
}

// Clips to the screen and turns pixels into fractions; false when nothing of
// the element is on the screen.
bool placeOnScreen(const PixelNode &pixel, const QSize &screen, KorvanZizoUiNode *node)
{
    const qint64 left = std::max<qint64>(pixel.left, 0);
    const qint64 top = std::max<qint64>(pixel.top, 0);
    const qint64 right = std::min<qint64>(pixel.right, screen.width() - 1);
    const qint64 bottom = std::min<qint64>(pixel.bottom, screen.height() - 1);
    const bool empty = left > right || top > bottom;
    const double width = double(screen.width());
    const double height = double(screen.height());
    node->x = double(left) / width;
    node->y = double(top) / height;
    node->width = empty ? 0.0 : double(right - left + 1) / width;
    node->height = empty ? 0.0 : double(bottom - top + 1) / height;
    node->centerX = node->x + node->width * 0.5;
    node->centerY = node->y + node->height * 0.5;
    node->score = 0.0;
    constexpr double kEdgeSlack = 1.000001;
    return node->width > 0.0 && node->height > 0.0 && node->x >= 0.0 && node->y >= 0.0
           && node->x + node->width <= kEdgeSlack && node->y + node->height <= kEdgeSlack;
}

QString selectorFieldValue(const KorvanZizoUiNode &node, const QString &field)
{
    if (field == QLatin1String("id"))
        return node.id;
    if (field == QLatin1String("text"))
        return node.text;
    if (field == QLatin1String("contentDescription"))
        return node.contentDescription;
    if (field == QLatin1String("resourceId"))
        return node.resourceId;
    return node.className;
}

bool isSelectorField(const QString &field)
{
    return field == QLatin1String("id") || field == QLatin1String("text")
           || field == QLatin1String("contentDescription") || field == QLatin1String("resourceId")
           || field == QLatin1String("className");
}

bool isSelectorOp(const QString &op)
{
    return op == QLatin1String("equals") || op == QLatin1String("contains") || op == QLatin1String("exists")
           || op == QLatin1String("notExists");
}

bool conditionHolds(const KorvanZizoUiNode &node, const KorvanZizoUiSelectorCondition &condition)
{
    const QString value = selectorFieldValue(node, condition.field).trimmed();
    if (condition.op == QLatin1String("exists"))
        return !value.isEmpty();
    if (condition.op == QLatin1String("notExists"))
        return value.isEmpty();
    if (condition.op == QLatin1String("equals"))
        return value.compare(condition.value, Qt::CaseInsensitive) == 0;
    return value.contains(condition.value, Qt::CaseInsensitive);
}

} // namespace

bool isAdbFailureOutput(const QString &output)
{
    static const QLatin1String markers[] = {QLatin1String("[error]"), QLatin1String("Error"),
                                            QLatin1String("Exception"), QLatin1String("Failure"),
                                            QLatin1String("No such file or directory")};
    return std::any_of(std::begin(markers), std::end(markers), [&output](QLatin1String marker) {
        return output.contains(marker, Qt::CaseInsensitive);
    });
}

QString uiDumpPathFromOutput(const QString &dumpOutput, const QString &defaultPath)
{
    const QString path = dumpedToPath(dumpOutput);
    if (path.isEmpty() || !plainRemotePathPattern().match(path).hasMatch())
        return defaultPath;
    return path;
}

QSize sizeFromWmSizeMatch(const QRegularExpressionMatch &match)
{
    if (!match.hasMatch())
        return {};
    const QSize size(intOrZero(match.capturedView(1)), intOrZero(match.capturedView(2)));
    return hasPositiveSides(size) ? size : QSize();
}

KorvanZizoUiDumpText readUiDumpXml(const QString &serial, const QString &remotePath,
                                   const KorvanZizoAdbExecutor &adbExecutor, const KorvanZizoUiRetrySleep &retrySleep)
{
    const QTemporaryDir folder;
    if (!folder.isValid())
        return {{}, QStringLiteral("ui.parse local temp directory create failed")};
    const QString localPath = folder.filePath(QStringLiteral("window_dump.xml"));
    QString pullOutput;
    QString catOutput;
    for (int attempt = 0; attempt < kUiDumpDownloadAttempts; ++attempt) {
        QFile::remove(localPath);
        pullOutput = adbExecutor({QStringLiteral("-s"), serial, QStringLiteral("pull"), remotePath, localPath});
        const QFileInfo pulled(localPath);
        if (pulled.exists() && pulled.size() > 0
            && !isAdbFailureOutput(withoutEchoedValues(pullOutput, {remotePath, localPath}))) {
            QFile file(localPath);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                return {{}, QStringLiteral("ui.parse local XML open failed: %1").arg(file.errorString())};
            return {QString::fromUtf8(file.readAll()), {}};
        }
        catOutput = adbExecutor({QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("cat"), remotePath});
        if (!catOutput.trimmed().isEmpty() && !dumpTextShowsFailure(catOutput))
            return {catOutput, {}};
        const bool retryable = isRetryableDownloadOutput(pullOutput) || isRetryableDownloadOutput(catOutput);
        if (!retryable || attempt + 1 == kUiDumpDownloadAttempts)
            break;
        if (retrySleep)
            retrySleep(kUiDumpRetryPauseMs);
        else
            QThread::msleep(kUiDumpRetryPauseMs);
    }
    const QString pullText = pullOutput.trimmed();
    const QString catText = catOutput.trimmed();
    if (!catText.isEmpty())
        return {{}, QStringLiteral("ui.parse uiautomator XML download failed: %1; shell cat failed: %2").arg(pullText, catText)};
    return {{}, QStringLiteral("ui.parse uiautomator XML download failed: %1").arg(pullText)};
}

KorvanZizoUiParseResult parseDeviceUi(const QString &serial, const QSize &frameSize,
                                      const KorvanZizoAdbExecutor &adbExecutor, const KorvanZizoUiRetrySleep &retrySleep)
{
    const QString trimmedSerial = serial.trimmed();
    if (trimmedSerial.isEmpty())
        return failedParse(frameSize, QStringLiteral("ui.parse device serial is empty"));
    if (!hasPositiveSides(frameSize))
        return failedParse(frameSize, QStringLiteral("ui.parse frame size is invalid"));
    if (!adbExecutor)
        return failedParse(frameSize, QStringLiteral("ui.parse ADB executor is not configured"));

    const std::shared_ptr<QMutex> phoneLock = phoneReadLock(trimmedSerial);
    QMutexLocker locker(phoneLock.get());

    const QString wmOutput =
        adbExecutor({QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("wm"), QStringLiteral("size")});
    QSize displaySize = sizeFromWmSizeMatch(overrideSizePattern().match(wmOutput));
    if (!displaySize.isValid())
        displaySize = sizeFromWmSizeMatch(physicalSizePattern().match(wmOutput));
    if (isAdbFailureOutput(wmOutput) || !displaySize.isValid())
        return failedParse(frameSize, QStringLiteral("ui.parse display size query failed: %1").arg(wmOutput.trimmed()));

    const QString defaultPath = QLatin1String(kUiDefaultDumpPath);
    const QString dumpOutput = adbExecutor({QStringLiteral("-s"), serial, QStringLiteral("shell"),
                                            QStringLiteral("uiautomator"), QStringLiteral("dump"), defaultPath});
    if (isAdbFailureOutput(withoutEchoedValues(dumpOutput, {defaultPath, dumpedToPath(dumpOutput)})))
        return failedParse(frameSize, QStringLiteral("ui.parse uiautomator dump failed: %1").arg(dumpOutput.trimmed()));

    const QString remotePath = uiDumpPathFromOutput(dumpOutput, defaultPath);
    const KorvanZizoUiDumpText download = readUiDumpXml(serial, remotePath, adbExecutor, retrySleep);
    adbExecutor({QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("rm"), QStringLiteral("-f"),
                 remotePath});
    locker.unlock();

    if (!download.xml.trimmed().isEmpty() && !dumpTextShowsFailure(download.xml))
        return parseUiHierarchyXml(download.xml, frameSize, displaySize);
    if (!download.errorMessage.isEmpty())
        return failedParse(frameSize, download.errorMessage);
    return failedParse(frameSize,
                       QStringLiteral("ui.parse uiautomator XML read failed: %1").arg(download.xml.trimmed()));
}

KorvanZizoUiParseResult parseUiHierarchyXml(const QString &xml, const QSize &frameSize, const QSize &displaySize)
{
    if (!hasPositiveSides(frameSize))
        return failedParse(frameSize, QStringLiteral("ui.parse frame size is invalid"));
    if (!hasPositiveSides(displaySize))
        return failedParse(frameSize, QStringLiteral("ui.parse display size is invalid"));
    if (xml.trimmed().isEmpty())
        return failedParse(frameSize, QStringLiteral("ui.parse hierarchy xml is empty"));

    QList<PixelNode> pixelNodes;
    int rotation = 0;
    int nextId = 1;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("hierarchy")) {
            bool ok = false;
            const int value = reader.attributes().value(QLatin1String("rotation")).toInt(&ok);
            if (ok && value >= 0 && value <= 3)
                rotation = value;
        } else if (reader.name() == QLatin1String("node")) {
            PixelNode pixel;
            if (readPixelNode(reader.attributes(), &pixel)) {
                pixel.node.id = QStringLiteral("ui_%1").arg(nextId++);
                pixelNodes.append(pixel);
            }
        }
    }
    if (reader.hasError())
        return failedParse(frameSize, QStringLiteral("ui.parse hierarchy xml is invalid: %1").arg(reader.errorString()));

    KorvanZizoUiParseResult result;
    result.frameSize = frameSize;
    result.coordinateSize = rotation % 2 == 1 ? displaySize.transposed() : displaySize;
    for (const PixelNode &pixel : std::as_const(pixelNodes)) {
        KorvanZizoUiNode node = pixel.node;
        if (placeOnScreen(pixel, result.coordinateSize, &node))
            result.items.append(node);
    }
    return result;
}

// uiautomator writes some non-ASCII texts as escaped UTF-8 bytes; the same
// repair serves the diagnostic log.
QString decodeEscapedUtf8Text(const QString &text)
{
    return LogLineFormat::restoreEscapedUtf8(text);
}

KorvanZizoUiFindResult findUiNodes(const KorvanZizoUiParseResult &parsed,
                                   const QList<KorvanZizoUiSelectorCondition> &conditions)
{
    KorvanZizoUiFindResult result;
    if (conditions.isEmpty()) {
        result.errorMessage = QStringLiteral("ui.find selector is empty");
        return result;
    }
    QList<KorvanZizoUiSelectorCondition> normalised;
    normalised.reserve(conditions.size());
    for (const KorvanZizoUiSelectorCondition &condition : conditions) {
        KorvanZizoUiSelectorCondition clean{condition.field.trimmed(), condition.op.trimmed(), condition.value.trimmed()};
        if (clean.op.isEmpty())
            clean.op = QStringLiteral("contains");
        if (!isSelectorField(clean.field)) {
            result.errorMessage = QStringLiteral("ui.find selector field is invalid");
            return result;
        }
        if (!isSelectorOp(clean.op)) {
            result.errorMessage = QStringLiteral("ui.find selector op is invalid");
            return result;
        }
        if ((clean.op == QLatin1String("equals") || clean.op == QLatin1String("contains")) && clean.value.isEmpty()) {
            result.errorMessage = QStringLiteral("ui.find selector is empty");
            return result;
        }
        normalised.append(clean);
    }
    for (const KorvanZizoUiNode &node : parsed.items) {
        const bool matched = std::all_of(normalised.cbegin(), normalised.cend(), [&node](const auto &condition) {
            return conditionHolds(node, condition);
        });
        if (!matched)
            continue;
        KorvanZizoUiNode match = node;
        match.score = 1.0;
        result.items.append(match);
    }
    result.found = !result.items.isEmpty();
    return result;
}

QJsonObject uiNodeToJson(const KorvanZizoUiNode &node)
{
    return QJsonObject{
        {QStringLiteral("id"), node.id},
        {QStringLiteral("text"), node.text},
        {QStringLiteral("contentDescription"), node.contentDescription},
        {QStringLiteral("resourceId"), node.resourceId},
        {QStringLiteral("className"), node.className},
        {QStringLiteral("packageName"), node.packageName},
        {QStringLiteral("clickable"), node.clickable},
        {QStringLiteral("enabled"), node.enabled},
        {QStringLiteral("selected"), node.selected},
        {QStringLiteral("focused"), node.focused},
        {QStringLiteral("score"), node.score},
        {QStringLiteral("center"), QJsonObject{{QStringLiteral("x"), node.centerX}, {QStringLiteral("y"), node.centerY}}},
        {QStringLiteral("rect"), QJsonObject{{QStringLiteral("x"), node.x},
                                             {QStringLiteral("y"), node.y},
                                             {QStringLiteral("width"), node.width},
                                             {QStringLiteral("height"), node.height}}},
    };
}

QJsonArray uiNodesToJson(const QList<KorvanZizoUiNode> &nodes)
{
    QJsonArray array;
    for (const KorvanZizoUiNode &node : nodes)
        array.append(uiNodeToJson(node));
    return array;
}

} // namespace KorvanZizo
