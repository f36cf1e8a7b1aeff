#pragma once

#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QJsonValue>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>

namespace KorvanZizo {

// A parsed "positionFrom" {"nodeId", "path", "anchor"}; the anchor defaults to
// the centre (0.5, 0.5) and is NaN where a given anchor lacks a number.
struct PositionReference
{
    QString nodeId;
    QString path;
    double anchorX = 0.5;
    double anchorY = 0.5;
};

// Every operation that can fail returns false and, when an error slot is
// given, writes exactly one error text into it; outputs are written only on
// success.

KorvanZizoNodeOutput lookupNodeOutput(const KorvanZizoNodeOutputTable &outputs, const QString &nodeId);
// Success, noResult and candidate outputs can be read by later nodes.
bool isNodeOutputUsable(const KorvanZizoNodeOutput &output);

bool resolveValueOperand(const QJsonValue &operand, const KorvanZizoNodeOutputTable &outputs, QJsonValue *value,
                         QString *error = nullptr);
bool readNodeOutputPath(const KorvanZizoNodeOutput &output, const QString &path, QJsonValue *value,
                        QString *error = nullptr);
bool resolveTextOperand(const QJsonValue &operand, const KorvanZizoNodeOutputTable &outputs, QString *text,
                        QString *error = nullptr);

// The resolved parameter snapshot recorded as a step's inputData: operands
// replaced by their values; an unresolved operand is left out of its object
// and becomes null in its array.
QJsonValue resolveParameterOperands(const QJsonValue &params, const KorvanZizoNodeOutputTable &outputs);

PositionReference parsePositionFrom(const QJsonObject &params);
bool resolvePositionFrom(const PositionReference &reference, const KorvanZizoNodeOutputTable &outputs, QPointF *point,
                         QString *error = nullptr);
bool readPositionPath(const KorvanZizoNodeOutput &output, const QString &path, QJsonValue *value,
                      QString *error = nullptr);
std::optional<NavigationIsolationTarget> findIsolationTarget(const QString &path, const KorvanZizoNodeOutput &output);

QPointF readRatioPoint(const QJsonObject &params, const QString &key);
QPointF readRatioPointObject(const QJsonObject &object);
QRectF readRatioRect(const QJsonObject &object);
bool isRatioPoint(double x, double y);
// All four finite, x and y at least 0, width and height above 0, and the
// rectangle within 0..1 on both axes.
bool isValidRatioRect(const QRectF &rect);

} // namespace KorvanZizo
