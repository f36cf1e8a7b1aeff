#include "automation/KorvanZizoValueOperands.h"

#include "automation/KorvanZizoValueText.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <cmath>
#include <limits>

namespace KorvanZizo {

namespace {

void setError(QString *slot, const QString &text)
{
    if (slot)
        *slot = text;
}

const QString kSource = QStringLiteral("source");

double numberOrNaN(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

// A decimal integer within the 32-bit signed range, at least 0 and below size.
bool readArrayIndex(const QString &piece, qsizetype size, qsizetype *index)
{
    bool ok = false;
    const qint32 parsed = piece.toInt(&ok, 10);
    if (!ok || parsed < 0 || parsed >= size)
        return false;
    *index = parsed;
    return true;
}

QStringList pathPieces(const QString &path)
{
    return path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
}

// QRectF normalises nothing, but keep NaN-carrying members apart from it.
struct RatioRect
{
    double x, y, width, height;
};

RatioRect readRect(const QJsonObject &object)
{
    return {numberOrNaN(object.value(QStringLiteral("x"))), numberOrNaN(object.value(QStringLiteral("y"))),
            numberOrNaN(object.value(QStringLiteral("width"))), numberOrNaN(object.value(QStringLiteral("height")))};
}

} // namespace

KorvanZizoNodeOutput lookupNodeOutput(const KorvanZizoNodeOutputTable &outputs, const QString &nodeId)
{
    return outputs.value(nodeId);
}

bool isNodeOutputUsable(const KorvanZizoNodeOutput &output)
{
    return output.status == StatusSuccess || output.status == StatusNoResult || output.status == StatusCandidate;
}

bool resolveValueOperand(const QJsonValue &operand, const KorvanZizoNodeOutputTable &outputs, QJsonValue *value,
                         QString *error)
{
    if (!operand.isObject()) {
        if (value)
            *value = operand;
        return true;
    }
    const QJsonObject object = operand.toObject();
    const QJsonValue sourceValue = object.value(kSource);
    const QString source = sourceValue.isString() ? sourceValue.toString().trimmed() : QStringLiteral("literal");
    if (source == QLatin1String("nodeOutput")) {
        const QString nodeId = object.value(QStringLiteral("nodeId")).toString().trimmed();
        const QString path = object.value(QStringLiteral("path")).toString().trimmed();
        if (nodeId.isEmpty() || path.isEmpty()) {
            setError(error, QStringLiteral("Value nodeOutput operand must contain nodeId and path"));
            return false;
        }
        const auto it = outputs.constFind(nodeId);
        if (it == outputs.constEnd() || it->nodeId.isEmpty()) {
            setError(error, QStringLiteral("Referenced node output is missing: %1").arg(nodeId));
            return false;
        }
        if (!isNodeOutputUsable(*it)) {
            setError(error, QStringLiteral("Referenced node output is not usable: %1").arg(nodeId));
            return false;
        }
        return readNodeOutputPath(*it, path, value, error);
    }
    if (source == QLatin1String("literal")) {
        if (value)
            *value = object.value(QStringLiteral("value"));
        return true;
    }
    setError(error, QStringLiteral("Unsupported value operand source: %1").arg(source));
    return false;
}

bool readNodeOutputPath(const KorvanZizoNodeOutput &output, const QString &path, QJsonValue *value, QString *error)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) {
        setError(error, QStringLiteral("Referenced node output path is empty"));
        return false;
    }
    QJsonValue current = output.data;
    if (trimmed != QLatin1String("$")) {
        QStringList pieces = pathPieces(trimmed);
        if (!pieces.isEmpty() && pieces.first() == QLatin1String("data"))
            pieces.removeFirst();
        for (const QString &piece : std::as_const(pieces)) {
            if (current.isObject()) {
                const QJsonObject object = current.toObject();
                const auto it = object.constFind(piece);
                if (it == object.constEnd()) {
                    setError(error, QStringLiteral("Referenced node output path is missing: %1").arg(trimmed));
                    return false;
                }
                current = it.value();
            } else if (current.isArray()) {
                const QJsonArray array = current.toArray();
                qsizetype index = 0;
                if (!readArrayIndex(piece, array.size(), &index)) {
                    setError(error, QStringLiteral("Referenced node output array index is invalid: %1").arg(piece));
                    return false;
                }
                current = array.at(index);
            } else {
                setError(error, QStringLiteral("Referenced node output path cannot enter scalar value: %1").arg(trimmed));
                return false;
            }
        }
    }
    if (value)
        *value = current;
    return true;
}

bool resolveTextOperand(const QJsonValue &operand, const KorvanZizoNodeOutputTable &outputs, QString *text,
                        QString *error)
{
    QJsonValue value;
    if (!resolveValueOperand(operand, outputs, &value, error))
        return false;
    if (text)
        *text = jsonValueText(value);
    return true;
}

QJsonValue resolveParameterOperands(const QJsonValue &params, const KorvanZizoNodeOutputTable &outputs)
{
    if (params.isObject()) {
        const QJsonObject object = params.toObject();
        if (object.contains(kSource)) {
            QJsonValue value;
            if (!resolveValueOperand(params, outputs, &value))
                return QJsonValue(QJsonValue::Undefined);
            return value;
        }
        QJsonObject resolved;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QJsonValue member = resolveParameterOperands(it.value(), outputs);
            if (!member.isUndefined())
                resolved.insert(it.key(), member);
        }
        return resolved;
    }
    if (params.isArray()) {
        const QJsonArray array = params.toArray();
        QJsonArray resolved;
        for (const QJsonValue &element : array) {
            const QJsonValue item = resolveParameterOperands(element, outputs);
            resolved.append(item.isUndefined() ? QJsonValue(QJsonValue::Null) : item);
        }
        return resolved;
    }
    return params;
}

PositionReference parsePositionFrom(const QJsonObject &params)
{
    const QJsonObject positionFrom = params.value(QStringLiteral("positionFrom")).toObject();
    PositionReference reference;
    reference.nodeId = positionFrom.value(QStringLiteral("nodeId")).toString().trimmed();
    reference.path = positionFrom.value(QStringLiteral("path")).toString().trimmed();
    const QJsonValue anchor = positionFrom.value(QStringLiteral("anchor"));
    if (anchor.isObject() && !anchor.toObject().isEmpty()) {
        reference.anchorX = numberOrNaN(anchor.toObject().value(QStringLiteral("x")));
        reference.anchorY = numberOrNaN(anchor.toObject().value(QStringLiteral("y")));
    }
    return reference;
}

bool resolvePositionFrom(const PositionReference &reference, const KorvanZizoNodeOutputTable &outputs, QPointF *point,
                         QString *error)
{
    if (reference.nodeId.isEmpty() || reference.path.isEmpty()) {
        setError(error, QStringLiteral("positionFrom must contain nodeId and path"));
        return false;
    }
    const auto it = outputs.constFind(reference.nodeId);
    if (it == outputs.constEnd() || it->nodeId.isEmpty()) {
        setError(error, QStringLiteral("Referenced node output is missing: %1").arg(reference.nodeId));
        return false;
    }
    if (!isNodeOutputUsable(*it)) {
        setError(error, QStringLiteral("Referenced node output is not usable: %1").arg(reference.nodeId));
        return false;
    }
    QJsonValue value;
    if (!readPositionPath(*it, reference.path, &value, error))
        return false;
    const QString notPoint = QStringLiteral("Referenced node output path is not a ratio point or rect: %1").arg(reference.path);
    if (!value.isObject()) {
        setError(error, notPoint);
        return false;
    }
    const QJsonObject object = value.toObject();
    const RatioRect rect = readRect(object);
    if (isValidRatioRect(QRectF(rect.x, rect.y, rect.width, rect.height))) {
        if (!isRatioPoint(reference.anchorX, reference.anchorY)) {
            setError(error, QStringLiteral("Referenced node output anchor must be ratio x/y in 0..1: %1").arg(reference.path));
            return false;
        }
        const double x = std::fma(rect.width, reference.anchorX, rect.x);
        const double y = std::fma(rect.height, reference.anchorY, rect.y);
        if (!isRatioPoint(x, y)) {
            setError(error,
                     QStringLiteral("Referenced node output rect anchor resolved outside ratio bounds: %1").arg(reference.path));
            return false;
        }
        if (point)
            *point = QPointF(x, y);
        return true;
    }
    const QPointF candidate = readRatioPointObject(object);
    if (isRatioPoint(candidate.x(), candidate.y())) {
        if (point)
            *point = candidate;
        return true;
    }
    setError(error, notPoint);
    return false;
}

bool readPositionPath(const KorvanZizoNodeOutput &output, const QString &path, QJsonValue *value, QString *error)
{
    QStringList pieces = pathPieces(path);
    if (pieces.isEmpty() || pieces.first() != QLatin1String("data")) {
        setError(error, QStringLiteral("Referenced node output path must start with data: %1").arg(path));
        return false;
    }
    pieces.removeFirst();
    QJsonValue current = output.data;
    for (const QString &piece : std::as_const(pieces)) {
        if (current.isArray()) {
            const QJsonArray array = current.toArray();
            if (piece == QLatin1String("length")) {
                current = double(array.size());
                continue;
            }
            qsizetype index = 0;
            if (!readArrayIndex(piece, array.size(), &index)) {
                setError(error, QStringLiteral("Referenced node output array index is invalid: %1").arg(path));
                return false;
            }
            current = array.at(index);
        } else if (current.isObject()) {
            const QJsonObject object = current.toObject();
            const auto it = object.constFind(piece);
            if (it == object.constEnd()) {
                setError(error, QStringLiteral("Referenced node output path is missing: %1").arg(path));
                return false;
            }
            current = it.value();
        } else {
            setError(error, QStringLiteral("Referenced node output path is not an object: %1").arg(path));
            return false;
        }
    }
    if (value)
        *value = current;
    return true;
}

std::optional<NavigationIsolationTarget> findIsolationTarget(const QString &path, const KorvanZizoNodeOutput &output)
{
    QString shortened = path;
    if (shortened.endsWith(QLatin1String(".center")))
        shortened.chop(7);
    else if (shortened.endsWith(QLatin1String(".rect")))
        shortened.chop(5);
    QJsonValue value;
    if (!readPositionPath(output, shortened, &value) || !value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QString modelId = jsonValueText(object.value(QStringLiteral("modelId")));
    const QString className = jsonValueText(object.value(QStringLiteral("className")));
    const QJsonObject center = object.value(QStringLiteral("center")).toObject();
    const double cx = center.value(QStringLiteral("x")).toDouble(-1.0);
    const double cy = center.value(QStringLiteral("y")).toDouble(-1.0);
    for (const NavigationIsolationTarget &target : output.isolationTargets) {
        if (target.modelId == modelId && target.className == className
            && std::abs(target.screenPoint.x() - cx) < 1e-9 && std::abs(target.screenPoint.y() - cy) < 1e-9) {
            return target;
        }
    }
    return std::nullopt;
}

QPointF readRatioPoint(const QJsonObject &params, const QString &key)
{
    return readRatioPointObject(params.value(key).toObject());
}

QPointF readRatioPointObject(const QJsonObject &object)
{
    return QPointF(numberOrNaN(object.value(QStringLiteral("x"))), numberOrNaN(object.value(QStringLiteral("y"))));
}

QRectF readRatioRect(const QJsonObject &object)
{
    const RatioRect rect = readRect(object);
    return QRectF(rect.x, rect.y, rect.width, rect.height);
}

bool isValidRatioRect(const QRectF &rect)
{
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return false;
    return x >= 0.0 && y >= 0.0 && w > 0.0 && h > 0.0 && x + w <= 1.0 && y + h <= 1.0;
}

bool isRatioPoint(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y) && x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0;
}

} // namespace KorvanZizo
