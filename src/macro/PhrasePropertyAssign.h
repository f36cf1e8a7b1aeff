#pragma once

#include <QtCore/QString>

// Writes a text property of a phrase or category, notifying only on a change.
template<typename Object, typename Signal>
void assignPhraseProperty(Object *object, QString &field, const QString &value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(object->*signal)();
}
