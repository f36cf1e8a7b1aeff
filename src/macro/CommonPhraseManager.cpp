#include "CommonPhraseManager.h"

#include "CommonPhrase.h"
#include "PhraseCategory.h"
#include "app/AppConfig.h"
#include "app/JsonDocumentFile.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtQml/QQmlEngine>

namespace {

// The interface may count and index the lists, nothing more.
template<typename T>
QQmlListProperty<T> readOnlyList(QObject *owner, QList<T *> *list)
{
    return QQmlListProperty<T>(
        owner, list, [](QQmlListProperty<T> *property) { return static_cast<QList<T *> *>(property->data)->size(); },
        [](QQmlListProperty<T> *property, qsizetype index) -> T * {
            const auto *items = static_cast<QList<T *> *>(property->data);
            return index >= 0 && index < items->size() ? items->at(index) : nullptr;
        });
}

// Objects handed to the interface stay the library's.
template<typename T>
T *keptByProgram(T *object)
{
    if (object)
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

template<typename T>
QJsonArray toJsonArray(const QList<T *> &items)
{
    QJsonArray array;
    for (const T *item : items)
        array.append(item->toJson());
    return array;
}

} // namespace

CommonPhraseManager::CommonPhraseManager(QObject *parent)
    : QObject(parent)
{
    loadData();
}

CommonPhraseManager::~CommonPhraseManager()
{
    saveData();
    qDeleteAll(m_phrases);
    qDeleteAll(m_categories);
}

CommonPhraseManager *CommonPhraseManager::instance()
{
    static CommonPhraseManager *manager = new CommonPhraseManager;
    return manager;
}

QQmlListProperty<CommonPhrase> CommonPhraseManager::phrases() { return readOnlyList(this, &m_phrases); }
QQmlListProperty<PhraseCategory> CommonPhraseManager::categories() { return readOnlyList(this, &m_categories); }

void CommonPhraseManager::setCurrentCategoryId(const QString &id)
{
    if (m_currentCategoryId == id)
        return;
    m_currentCategoryId = id;
    Q_EMIT currentCategoryIdChanged();
}

QString CommonPhraseManager::dataFilePath() const
{
    const QString folder = AppConfig::instance()->getCommonPhraseSavePath();
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        KV_DEBUG(logUi) << "Created CommonPhrase directory:" << folder;
    }
    return QDir(folder).filePath(QLatin1String(kFileName));
}

void CommonPhraseManager::addCategory(const QString &name, const QString &description)
{
    m_categories.append(new PhraseCategory(QString(), name, description, this));
    Q_EMIT categoriesChanged();
    saveData();
}

void CommonPhraseManager::removeCategory(const QString &categoryId)
{
    for (qsizetype i = m_categories.size() - 1; i >= 0; --i) {
        if (m_categories.at(i)->id() != categoryId)
            continue;
        for (qsizetype p = m_phrases.size() - 1; p >= 0; --p) {
            if (m_phrases.at(p)->category() == categoryId)
                m_phrases.takeAt(p)->deleteLater();
        }
        m_categories.takeAt(i)->deleteLater();
        break;
    }
    Q_EMIT categoriesChanged();
    Q_EMIT phrasesChanged();
    saveData();
}

void CommonPhraseManager::updateCategory(const QString &categoryId, const QString &name, const QString &description)
{
    PhraseCategory *category = getCategoryById(categoryId);
    if (!category)
        return;
    category->setName(name);
    category->setDescription(description);
    Q_EMIT categoriesChanged();
    saveData();
}

PhraseCategory *CommonPhraseManager::getCategoryById(const QString &categoryId)
{
    for (PhraseCategory *category : std::as_const(m_categories)) {
        if (category->id() == categoryId)
            return keptByProgram(category);
    }
    return nullptr;
}

void CommonPhraseManager::addPhrase(const QString &text, const QString &categoryId, const QString &description)
{
    m_phrases.append(new CommonPhrase(QString(), text, categoryId, description, this));
    Q_EMIT phrasesChanged();
    saveData();
}

void CommonPhraseManager::removePhrase(const QString &phraseId)
{
    for (qsizetype i = m_phrases.size() - 1; i >= 0; --i) {
        if (m_phrases.at(i)->id() == phraseId) {
            m_phrases.takeAt(i)->deleteLater();
            break;
        }
    }
    Q_EMIT phrasesChanged();
    saveData();
}

void CommonPhraseManager::updatePhrase(const QString &phraseId, const QString &text, const QString &categoryId,
                                       const QString &description)
{
    CommonPhrase *phrase = getPhraseById(phraseId);
    if (!phrase)
        return;
    phrase->setText(text);
    phrase->setCategory(categoryId);
    phrase->setDescription(description);
    Q_EMIT phrasesChanged();
    saveData();
}

CommonPhrase *CommonPhraseManager::getPhraseById(const QString &phraseId)
{
    for (CommonPhrase *phrase : std::as_const(m_phrases)) {
        if (phrase->id() == phraseId)
            return keptByProgram(phrase);
    }
    return nullptr;
}

QList<CommonPhrase *> CommonPhraseManager::getPhrasesByCategory(const QString &categoryId) const
{
    QList<CommonPhrase *> result;
    for (CommonPhrase *phrase : m_phrases) {
        if (phrase->category() == categoryId)
            result.append(keptByProgram(phrase));
    }
    return result;
}

void CommonPhraseManager::saveData()
{
    const QString path = dataFilePath();
    const QJsonObject root{{QStringLiteral("categories"), toJsonArray(m_categories)},
                           {QStringLiteral("phrases"), toJsonArray(m_phrases)},
                           {QStringLiteral("currentCategoryId"), m_currentCategoryId}};
    QString error;
    if (JsonDocumentFile::write(path, QJsonDocument(root), &error))
        KV_DEBUG(logUi) << "Common phrases data saved to:" << path;
    else
        qWarning() << "Failed to save common phrases data to:" << path << error;
}

void CommonPhraseManager::loadData()
{
    const QString path = dataFilePath();
    // A file that does not parse is moved aside here, so the next change
    // cannot write over the user's damaged library.
    const JsonDocumentFile::ReadResult read = JsonDocumentFile::readObject(path);
    if (read.status == JsonDocumentFile::ReadStatus::Missing) {
        KV_DEBUG(logUi) << "Common phrases data file not found:" << path;
        return;
    }
    if (read.status == JsonDocumentFile::ReadStatus::Unreadable) {
        qWarning() << "Failed to open common phrases data file:" << path;
        return;
    }
    const QJsonObject root = read.document.object();

    qDeleteAll(m_categories);
    m_categories.clear();
    for (const QJsonValue &value : root.value(QStringLiteral("categories")).toArray())
        m_categories.append(PhraseCategory::fromJson(value.toObject(), this));

    qDeleteAll(m_phrases);
    m_phrases.clear();
    for (const QJsonValue &value : root.value(QStringLiteral("phrases")).toArray())
        m_phrases.append(CommonPhrase::fromJson(value.toObject(), this));

    m_currentCategoryId = root.value(QStringLiteral("currentCategoryId")).toString();
    Q_EMIT categoriesChanged();
    Q_EMIT phrasesChanged();
    Q_EMIT currentCategoryIdChanged();
    KV_DEBUG(logUi) << "Common phrases data loaded:" << m_categories.size() << "categories," << m_phrases.size()
                    << "phrases";
}
