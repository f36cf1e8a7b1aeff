#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>

// One text the user types into phones, filed under a category id (which may be
// empty or name no existing category).
class CommonPhrase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY categoryChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)

public:
    // A fresh id; the other properties empty.
    explicit CommonPhrase(QObject *parent = nullptr);
    // An empty id is replaced by a fresh one; any other id is kept as given.
    CommonPhrase(const QString &id, const QString &text, const QString &category, const QString &description,
                 QObject *parent = nullptr);

    QString id() const { return m_id; }
    void setId(const QString &id);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString category() const { return m_category; }
    void setCategory(const QString &category);
    QString description() const { return m_description; }
    void setDescription(const QString &description);

    // The object as the phrase library file stores it.
    Q_INVOKABLE QJsonObject toJson() const;
    // Missing or non-text members read as ""; a missing or empty id is renewed.
    static CommonPhrase *fromJson(const QJsonObject &json, QObject *parent = nullptr);

    // A random UUID as 36 lower-case characters without braces.
    static QString newId();

Q_SIGNALS:
    void idChanged();
    void textChanged();
    void categoryChanged();
    void descriptionChanged();

private:
    QString m_id;
    QString m_text;
    QString m_category;
    QString m_description;
};
