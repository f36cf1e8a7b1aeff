#include "qml/InterfaceSeams.h"
#include "qml/KorvanQmlRegistration.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>

namespace {

// Only plain type names reach a resource path.
bool isTypeName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z][A-Za-z0-9]*$"));
    return pattern.match(name).hasMatch();
}

} // namespace

InterfaceSeams::InterfaceSeams(QQmlEngine *engine) : QObject(engine), m_engine(engine) {}

QUrl InterfaceSeams::documentUrl(const QString &name) const
{
    if (!isTypeName(name))
        return {};
    const QString path = QStringLiteral(":/Korvan/%1.qml").arg(name);
    return QFile::exists(path) ? QUrl(QStringLiteral("qrc") + path) : QUrl();
}

QObject *InterfaceSeams::singleton(const QString &name) const
{
    QQmlEngine *engine = m_engine.data();
    if (!engine || !isTypeName(name))
        return nullptr;
    const QByteArray typeName = name.toUtf8();
    const int typeId = qmlTypeId(KorvanQml::kUri, KorvanQml::kVersionMajor, KorvanQml::kVersionMinor,
                                 typeName.constData());
    if (typeId < 0)
        return nullptr;
    return engine->singletonInstance<QObject *>(typeId);
}
