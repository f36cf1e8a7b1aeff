#include "PhraseCategory.h"

#include "PhrasePropertyAssign.h"

#include "CommonPhrase.h"

PhraseCategory::PhraseCategory(QObject *parent)
    : PhraseCategory(QString(), QString(), QString(), parent)
{
}

PhraseCategory::PhraseCategory(const QString &id, const QString &name, const QString &description, QObject *parent)
    : QObject(parent)
    , m_id(id.isEmpty() ? CommonPhrase::newId() : id)
    , m_name(name)
    , m_description(description)
{
}

void PhraseCategory::setId(const QString &id) { assignPhraseProperty(this, m_id, id, &PhraseCategory::idChanged); }
void PhraseCategory::setName(const QString &name) { assignPhraseProperty(this, m_name, name, &PhraseCategory::nameChanged); }
void PhraseCategory::setDescription(const QString &description)
{
    assignPhraseProperty(this, m_description, description, &PhraseCategory::descriptionChanged);
}

QJsonObject PhraseCategory::toJson() const
{
    return {{QStringLiteral("id"), m_id},
            {QStringLiteral("name"), m_name},
            {QStringLiteral("description"), m_description}};
}

PhraseCategory *PhraseCategory::fromJson(const QJsonObject &json, QObject *parent)
{
    return new PhraseCategory(json.value(QStringLiteral("id")).toString(), json.value(QStringLiteral("name")).toString(),
                              json.value(QStringLiteral("description")).toString(), parent);
}
