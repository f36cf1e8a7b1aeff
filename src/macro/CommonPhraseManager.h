#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/QQmlListProperty>

class CommonPhrase;
class PhraseCategory;

// The common-phrase library: categories and phrases in memory, rewritten as a
// whole into "common_phrases.json" of the data root's "CommonPhrase" folder
// after every change. Lives on the main thread; owns every object it hands out.
class CommonPhraseManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<CommonPhrase> phrases READ phrases NOTIFY phrasesChanged)
    Q_PROPERTY(QQmlListProperty<PhraseCategory> categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QString currentCategoryId READ currentCategoryId WRITE setCurrentCategoryId NOTIFY
                   currentCategoryIdChanged)

public:
    static constexpr char kFileName[] = "common_phrases.json";

    // Loads the library of the current data root.
    explicit CommonPhraseManager(QObject *parent = nullptr);
    ~CommonPhraseManager() override;

    // The process-wide library, created and loaded on first use.
    static CommonPhraseManager *instance();

    QQmlListProperty<CommonPhrase> phrases();
    QQmlListProperty<PhraseCategory> categories();
    QString currentCategoryId() const { return m_currentCategoryId; }
    // Not saved by itself; the value reaches the file with the next change.
    void setCurrentCategoryId(const QString &id);

    Q_INVOKABLE void addCategory(const QString &name, const QString &description = QString());
    Q_INVOKABLE void removeCategory(const QString &categoryId);
    Q_INVOKABLE void updateCategory(const QString &categoryId, const QString &name,
                                    const QString &description = QString());
    Q_INVOKABLE PhraseCategory *getCategoryById(const QString &categoryId);
    Q_INVOKABLE QList<PhraseCategory *> getCategoriesList() const { return m_categories; }

    Q_INVOKABLE void addPhrase(const QString &text, const QString &categoryId, const QString &description = QString());
    Q_INVOKABLE void removePhrase(const QString &phraseId);
    Q_INVOKABLE void updatePhrase(const QString &phraseId, const QString &text, const QString &categoryId,
                                  const QString &description = QString());
    Q_INVOKABLE CommonPhrase *getPhraseById(const QString &phraseId);
    Q_INVOKABLE QList<CommonPhrase *> getPhrasesByCategory(const QString &categoryId) const;
    Q_INVOKABLE QList<CommonPhrase *> getAllPhrases() const { return m_phrases; }

    Q_INVOKABLE void saveData();
    Q_INVOKABLE void loadData();

    // The library file's path; creates its folder when missing.
    QString dataFilePath() const;

Q_SIGNALS:
    void phrasesChanged();
    void categoriesChanged();
    void currentCategoryIdChanged();

private:
    QList<CommonPhrase *> m_phrases;
    QList<PhraseCategory *> m_categories;
    QString m_currentCategoryId;
};
