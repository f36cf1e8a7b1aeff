#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

class QQmlEngine;

// Finds parts of the interface module by name for documents that place them
// before they exist: a document of the module, or one of its singletons.
// Both answers are empty, without a warning, while the part is absent.
class InterfaceSeams : public QObject
{
    Q_OBJECT

public:
    explicit InterfaceSeams(QQmlEngine *engine);

    // "qrc:/Korvan/<name>.qml" when the module holds that document, else empty.
    Q_INVOKABLE QUrl documentUrl(const QString &name) const;
    // The module's singleton of that name, or null.
    Q_INVOKABLE QObject *singleton(const QString &name) const;

private:
    QPointer<QQmlEngine> m_engine;
};
