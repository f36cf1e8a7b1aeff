#include "CommonPhrase.h"

#include "PhrasePropertyAssign.h"

#include <QtCore/QUuid>

CommonPhrase::CommonPhrase(QObject *parent)
    : CommonPhrase(QString(), QString(), QString(), QString(), parent)
{
}

CommonPhrase::CommonPhrase(const QString &id, const QString &text, const QString &category,
                           const QString &description, QObject *parent)
    : QObject(parent)
    , m_id(id.isEmpty() ? newId() : id)
    , m_text(text)
    , m_category(category)
    , m_description(description)
{
}

QString CommonPhrase::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void CommonPhrase::setId(const QString &id) { assignPhraseProperty(this, m_id, id, &CommonPhrase::idChanged); }
void CommonPhrase::setText(const QString &text) { assignPhraseProperty(this, m_text, text, &CommonPhrase::textChanged); }
void CommonPhrase::setCategory(const QString &category)
{
    assignPhraseProperty(this, m_category, category, &CommonPhrase::categoryChanged);
}
void CommonPhrase::setDescription(const QString &description)
{
    assignPhraseProperty(this, m_description, description, &CommonPhrase::descriptionChanged);
}

QJsonObject CommonPhrase::toJson() const
{
    return {{QStringLiteral("id"), m_id},
            {QStringLiteral("text"), m_text},
            {QStringLiteral("category"), m_category},
            {QStringLiteral("description"), m_description}};
}

CommonPhrase *CommonPhrase::fromJson(const QJsonObject &json, QObject *parent)
{
    return new CommonPhrase(json.value(QStringLiteral("id")).toString(), json.value(QStringLiteral("text")).toString(),
                            json.value(QStringLiteral("category")).toString(),
                            json.value(QStringLiteral("description")).toString(), parent);
}
