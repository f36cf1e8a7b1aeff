#pragma once

#include <QtCore/QJsonValue>
#include <QtCore/QMetaType>
#include <QtCore/QString>

// The web service's answer envelope {code, message, data}.
struct APIResponse
{
    int code = 0;          // the service code; 0 when absent
    QString message;
    QJsonValue data = QJsonValue(QJsonValue::Undefined); // undefined when absent or null
};

Q_DECLARE_METATYPE(APIResponse)
