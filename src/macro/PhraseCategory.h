#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>

// A named group of common phrases. Phrases refer to it by its id.
class PhraseCategory : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)

public:
    // A fresh id; the other properties empty.
    explicit PhraseCategory(QObject *parent = nullptr);
    // An empty id is replaced by a fresh one; any other id is kept as given.
    PhraseCategory(const QString &id, const QString &name, const QString &description, QObject *parent = nullptr);

    QString id() const { return m_id; }
    void setId(const QString &id);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString description() const { return m_description; }
    void setDescription(const QString &description);

    // The object as the phrase library file stores it.
    Q_INVOKABLE QJsonObject toJson() const;
    // Missing or non-text members read as ""; a missing or empty id is renewed.
    static PhraseCategory *fromJson(const QJsonObject &json, QObject *parent = nullptr);

Q_SIGNALS:
    void idChanged();
    void nameChanged();
    void descriptionChanged();

private:
    QString m_id;
    QString m_name;
    QString m_description;
};
