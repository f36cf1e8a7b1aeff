#include "automation/KorvanZizoFileStorageNodes.h"

#include "automation/KorvanZizoNodeSupport.h"
#include "automation/KorvanZizoRunner.h"
#include "automation/KorvanZizoValueText.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>

#include <algorithm>

namespace KorvanZizo {

namespace {

constexpr QChar kByteOrderMark(0xFEFF);

QString columnName(qsizetype position)
{
    return QStringLiteral("column%1").arg(position);
}

// Header cells trimmed; empty ones named by position; a repeated name gets
// "_<occurrence>" (generated names are not counted again).
QStringList columnNames(const QStringList &header)
{
    QStringList names;
    QHash<QString, int> seen;
    for (qsizetype i = 0; i < header.size(); ++i) {
        QString name = header.at(i).trimmed();
        if (name.isEmpty())
            name = columnName(i + 1);
        const int occurrence = ++seen[name];
        names.append(occurrence > 1 ? QStringLiteral("%1_%2").arg(name).arg(occurrence) : name);
    }
    return names;
}

QJsonObject rowObject(const QStringList &names, const QStringList &cells)
{
    QJsonObject row;
    const qsizetype width = std::max(names.size(), cells.size());
    for (qsizetype i = 0; i < width; ++i) {
        const QString key = i < names.size() ? names.at(i) : columnName(i + 1);
        row.insert(key, i < cells.size() ? cells.at(i) : QString());
    }
    return row;
}

// "line L column C" of a byte offset into the UTF-8 text the parser read.
QString jsonErrorPosition(const QByteArray &utf8, qsizetype offset)
{
    offset = std::clamp<qsizetype>(offset, 0, utf8.size());
    const QByteArrayView before(utf8.constData(), offset);
    const qsizetype line = 1 + before.count('\n');
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    const qsizetype column = 1 + QString::fromUtf8(before.sliced(lineStart)).size();
    return QStringLiteral("line %1 column %2").arg(line).arg(column);
}

// The root object or array, or the node's error text. A scalar document is
// told apart from broken JSON by parsing it as an array element.
bool parseJsonRoot(const QString &text, QJsonValue *root, qsizetype *length, QString *error)
{
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &parseError);
    if (parseError.error == QJsonParseError::NoError) {
        if (document.isArray()) {
            *root = document.array();
            *length = document.array().size();
        } else {
            *root = document.object();
            *length = document.object().size();
        }
        return true;
    }
    QJsonParseError wrappedError;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1) {
        *error = QStringLiteral("file.load json root must be an object or array");
        return false;
    }
    *error = QStringLiteral("file.load json parse failed at %1: %2")
                 .arg(jsonErrorPosition(utf8, parseError.offset), parseError.errorString());
    return false;
}

bool loadFile(const QJsonObject &params, QJsonObject *data, QString *summary, QString *error)
{
    const QString written = params.value(QStringLiteral("path")).toString().trimmed();
    if (written.isEmpty()) {
        *error = QStringLiteral("file.load path is empty");
        return false;
    }
    const QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(written)));
    if (!info.exists()) {
        *error = QStringLiteral("file.load file does not exist: %1").arg(written);
        return false;
    }
    if (!info.isFile()) {
        *error = QStringLiteral("file.load path is not a file: %1").arg(written);
        return false;
    }
    if (!info.isReadable()) {
        *error = QStringLiteral("file.load file is not readable: %1").arg(written);
        return false;
    }
    if (info.size() > kFileLoadMaxBytes) {
        *error = QStringLiteral("file.load file is too large: %1 bytes").arg(info.size());
        return false;
    }
    QByteArray bytes;
    if (!readFileLoadBytes(info.filePath(), &bytes, error))
        return false;
    QString text = QString::fromUtf8(bytes);
    bytes.clear();
    if (text.startsWith(kByteOrderMark))
        text.remove(0, 1);

    const QString format = resolveLoadFormat(params.value(QStringLiteral("format")).toString(), info);
    const bool delimited = format == QLatin1String("csv") || format == QLatin1String("tsv");
    if (!delimited && format != QLatin1String("json") && format != QLatin1String("text")) {
        *error = QStringLiteral("file.load format must be auto, json, csv, tsv, or text");
        return false;
    }
    const QJsonArray lines = splitTextLines(text);
    QJsonValue json(QJsonValue::Null);
    QJsonValue value;
    QJsonArray rows;
    QStringList headers;
    qsizetype length = 0;
    if (delimited) {
        if (!parseDelimitedText(text, format == QLatin1String("csv") ? QLatin1Char(',') : QLatin1Char('\t'), &headers,
                                &rows, error)) {
            return false;
        }
        value = rows;
        length = rows.size();
    } else if (format == QLatin1String("json")) {
        if (!parseJsonRoot(text, &json, &length, error))
            return false;
        value = json;
    } else {
        value = text;
        length = lines.size();
    }
    *data = QJsonObject{{QStringLiteral("path"), info.filePath()},
                        {QStringLiteral("fileName"), info.fileName()},
                        {QStringLiteral("format"), format},
                        {QStringLiteral("text"), text},
                        {QStringLiteral("lines"), lines},
                        {QStringLiteral("json"), json},
                        {QStringLiteral("rows"), rows},
                        {QStringLiteral("headers"), QJsonArray::fromStringList(headers)},
                        {QStringLiteral("value"), value},
                        {QStringLiteral("length"), double(length)}};
    const QString fileName = info.fileName().trimmed();
    *summary = QStringLiteral("format=%1 length=%2 file=%3")
                   .arg(format)
                   .arg(length)
                   .arg(fileName.isEmpty() ? QStringLiteral("-") : fileName);
    return true;
}

void runFileLoad(KorvanZizoFlowCall &, KorvanZizoNodeRun &node)
{
    QJsonObject data;
    QString summary;
    QString error;
    if (loadFile(node.params, &data, &summary, &error))
        succeedNode(node, data, summary);
    else
        failNode(node, error);
}

void runStorage(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node, int operation)
{
    const KorvanZizoRunner::StorageCallback &storage = call.runner.storageCallback();
    if (!storage) {
        failNode(node, QStringLiteral("storage callback is not configured"));
        return;
    }
    KorvanZizoStorageRequest request;
    request.operation = operation;
    request.scope = node.params.value(QStringLiteral("scope")).toString().trimmed();
    if (request.scope.isEmpty())
        request.scope = QStringLiteral("profile");
    request.node = node.node;
    QString error;
    if (!resolveTextOperand(node.params.value(QStringLiteral("key")), call.result.nodeOutputs, &request.key, &error)) {
        failNode(node, error);
        return;
    }
    if (request.key.trimmed().isEmpty()) {
        failNode(node, QStringLiteral("%1 key is empty").arg(node.nodeType));
        return;
    }
    const bool isSet = operation == KorvanZizoStorageRequest::Set;
    if (isSet) {
        // A "value" holding null is a value; only a missing key is refused.
        if (!node.params.contains(QStringLiteral("value"))) {
            failNode(node, QStringLiteral("storage.set value is missing"));
            return;
        }
        QJsonValue value;
        if (!resolveNodeParam(call, node, QStringLiteral("value"), &value))
            return;
        request.value = value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
    }

    const KorvanZizoActionResult result = storage(request);
    applyActionResult(node.step, result);
    const QString flag = isSet ? QStringLiteral("stored") : QStringLiteral("exists");
    node.step.actionSummary = QStringLiteral("scope=%1 key=%2 %3=%4")
                                  .arg(request.scope, request.key, flag,
                                       boolText(result.output.value(flag).toBool(false)));
    if (result.success) {
        node.outcome = OutcomeSuccess;
        return;
    }
    failNode(node, result.error.isEmpty() ? node.nodeType + QStringLiteral(" failed") : result.error);
}

} // namespace

bool readFileLoadBytes(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("file.load cannot open file: %1").arg(file.errorString());
        return false;
    }
    *bytes = file.read(kFileLoadMaxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("file.load cannot open file: %1").arg(file.errorString());
        return false;
    }
    if (bytes->size() > kFileLoadMaxBytes) {
        *error = QStringLiteral("file.load file is too large: %1 bytes").arg(std::max<qint64>(file.size(), bytes->size()));
        bytes->clear();
        return false;
    }
    return true;
}

QString resolveLoadFormat(const QString &format, const QFileInfo &file)
{
    const QString requested = format.trimmed().toLower();
    if (!requested.isEmpty() && requested != QLatin1String("auto"))
        return requested;
    const QString suffix = file.suffix().trimmed().toLower();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("tsv") || suffix == QLatin1String("json"))
        return suffix;
    return QStringLiteral("text");
}

QJsonArray splitTextLines(const QString &text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QJsonArray lines;
    if (normalised.isEmpty())
        return lines;
    QStringList parts = normalised.split(QLatin1Char('\n'));
    if (normalised.endsWith(QLatin1Char('\n')))
        parts.removeLast();
    for (const QString &part : std::as_const(parts))
        lines.append(part);
    return lines;
}

bool parseDelimitedText(const QString &text, QChar delimiter, QStringList *columns, QJsonArray *rows, QString *error)
{
    QList<QStringList> records;
    QStringList record;
    QString cell;
    bool inQuotes = false;
    bool hasContent = false;
    const auto endRecord = [&] {
        record.append(cell);
        cell.clear();
        const bool anyCell = std::any_of(record.cbegin(), record.cend(), [](const QString &c) { return !c.isEmpty(); });
        if (anyCell || hasContent)
            records.append(record);
        record.clear();
        hasContent = false;
    };
    const QChar quote = QLatin1Char('"');
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == quote && i + 1 < size && text.at(i + 1) == quote) {
                cell.append(quote);
                ++i;
            } else if (c == quote) {
                inQuotes = false;
            } else {
                cell.append(c);
            }
            hasContent = true;
        } else if (c == quote) {
            if (cell.isEmpty())
                inQuotes = true;
            else
                cell.append(c);
            hasContent = true;
        } else if (c == delimiter) {
            record.append(cell);
            cell.clear();
            hasContent = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRecord();
        } else {
            cell.append(c);
            hasContent = true;
        }
    }
    if (inQuotes) {
        if (error)
            *error = QStringLiteral("file.load delimited text has an unclosed quoted field");
        return false;
    }
    if (hasContent || !record.isEmpty() || !cell.isEmpty())
        endRecord();

    QStringList names;
    QJsonArray objects;
    if (!records.isEmpty()) {
        names = columnNames(records.first());
        for (qsizetype i = 1; i < records.size(); ++i)
            objects.append(rowObject(names, records.at(i)));
    }
    if (columns)
        *columns = names;
    if (rows)
        *rows = objects;
    return true;
}

void addFileStorageNodes(KorvanZizoNodeHandlers &table)
{
    table.insert(QStringLiteral("file.load"), runFileLoad);
    table.insert(QStringLiteral("storage.get"),
                 [](KorvanZizoFlowCall &call, KorvanZizoNodeRun &node) { runStorage(call, node, KorvanZizoStorageRequest::Get); });
    table.insert(QStringLiteral("storage.set"),
                 [](KorvanZizoFlowCall &call, KorvanZizoNodeRun &node) { runStorage(call, node, KorvanZizoStorageRequest::Set); });
}

} // namespace KorvanZizo
