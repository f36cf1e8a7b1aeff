#include "app/AppConfig.h"
#include "macro/CommonPhrase.h"
#include "macro/CommonPhraseManager.h"
#include "macro/PhraseCategory.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

namespace {

// A data root of its own for each test.
struct PhraseRoot
{
    QTemporaryDir root;
    PhraseRoot() { AppConfig::instance()->setDataRootPath(root.path()); }

    QString folder() const { return root.path() + QStringLiteral("/CommonPhrase"); }
    QString file() const { return folder() + QStringLiteral("/common_phrases.json"); }
    bool write(const QByteArray &bytes) const
    {
        QDir().mkpath(folder());
        QFile out(file());
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    }
    QByteArray bytes() const
    {
        QFile in(file());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    QJsonObject object() const { return QJsonDocument::fromJson(bytes()).object(); }
    std::unique_ptr<CommonPhraseManager> open() const { return std::make_unique<CommonPhraseManager>(); }
};

QStringList phraseTexts(const QList<CommonPhrase *> &phrases)
{
    QStringList texts;
    for (const CommonPhrase *phrase : phrases)
        texts << phrase->text();
    return texts;
}

QJsonObject phrase(const QString &id, const QString &text, const QString &category = {})
{
    return {{"id", id}, {"text", text}, {"category", category}, {"description", ""}};
}

QJsonObject category(const QString &id, const QString &name)
{
    return {{"id", id}, {"name", name}, {"description", ""}};
}

QByteArray document(const QJsonArray &categories, const QJsonArray &phrases, const QString &current = {})
{
    return QJsonDocument(QJsonObject{{"categories", categories}, {"phrases", phrases}, {"currentCategoryId", current}})
        .toJson();
}

} // namespace

class TestCommonPhrases : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartMakesTheFolderButNoFile()
    {
        PhraseRoot root;
        const auto library = root.open();
        QVERIFY(QDir(root.folder()).exists());
        QVERIFY(!QFile::exists(root.file()));
        QVERIFY(library->getAllPhrases().isEmpty());
        QVERIFY(library->getCategoriesList().isEmpty());
        QVERIFY(library->currentCategoryId().isEmpty());
    }

    void theFileHoldsExactlyTheThreeKeys()
    {
        PhraseRoot root;
        const auto library = root.open();
        library->addCategory("Greetings", "said first");
        const QString categoryId = library->getCategoriesList().constFirst()->id();
        library->addPhrase("Hello there", categoryId);
        library->setCurrentCategoryId(categoryId);
        library->addPhrase("Loose", "");

        const QJsonObject file = root.object();
        QCOMPARE(file.keys(), (QStringList{"categories", "currentCategoryId", "phrases"}));
        QCOMPARE(file.value("currentCategoryId").toString(), categoryId);
        const QJsonObject storedCategory = file.value("categories").toArray().at(0).toObject();
        QCOMPARE(storedCategory.keys(), (QStringList{"description", "id", "name"}));
        QCOMPARE(storedCategory.value("name").toString(), QStringLiteral("Greetings"));
        QCOMPARE(storedCategory.value("description").toString(), QStringLiteral("said first"));
        const QJsonArray phrases = file.value("phrases").toArray();
        QCOMPARE(phrases.size(), 2);
        QCOMPARE(phrases.at(0).toObject().keys(), (QStringList{"category", "description", "id", "text"}));
        QCOMPARE(phrases.at(0).toObject().value("category").toString(), categoryId);
        for (const QString &id : {categoryId, phrases.at(0)["id"].toString(), phrases.at(1)["id"].toString()}) {
            QCOMPARE(id.size(), 36);
            QVERIFY(!id.contains('{'));
            QCOMPARE(id, id.toLower());
        }

        // A second library over the same folder reads back what was written.
        const auto reopened = root.open();
        QCOMPARE(phraseTexts(reopened->getAllPhrases()), (QStringList{"Hello there", "Loose"}));
        QCOMPARE(reopened->currentCategoryId(), categoryId);
    }

    void removingACategoryTakesItsPhrasesOnly()
    {
        PhraseRoot root;
        QVERIFY(root.write(document({category("c1", "One"), category("c2", "Two")},
                                    {phrase("p1", "a", "c1"), phrase("p2", "b", "c2"), phrase("p3", "c"),
                                     phrase("p4", "d", "c1")},
                                    "c1")));
        const auto library = root.open();
        QPointer<CommonPhrase> removed = library->getPhraseById("p1");
        QSignalSpy categories(library.get(), &CommonPhraseManager::categoriesChanged);
        QSignalSpy phrases(library.get(), &CommonPhraseManager::phrasesChanged);
        library->removeCategory("c1");
        QCOMPARE(categories.count(), 1);
        QCOMPARE(phrases.count(), 1);
        QCOMPARE(phraseTexts(library->getAllPhrases()), (QStringList{"b", "c"}));
        QCOMPARE(library->getCategoriesList().size(), 1);
        QCOMPARE(library->currentCategoryId(), QStringLiteral("c1"));
        QCOMPARE(root.object().value("currentCategoryId").toString(), QStringLiteral("c1"));
        QCOMPARE(root.object().value("phrases").toArray().size(), 2);
        // Still readable in the same event, gone once the event loop ran.
        QVERIFY(removed);
        QCOMPARE(removed->text(), QStringLiteral("a"));
        QTRY_VERIFY(!removed);
        QCOMPARE(phraseTexts(library->getPhrasesByCategory("")), QStringList{"c"});
    }

    void unknownIdsOnRemoveSignalAndWriteOnUpdateDoNeither_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("categorySignals");
        QTest::addColumn<int>("phraseSignals");
        QTest::addColumn<bool>("writes");
        QTest::newRow("removeCategory") << 0 << 1 << 1 << true;
        QTest::newRow("removePhrase") << 1 << 0 << 1 << true;
        QTest::newRow("updateCategory") << 2 << 0 << 0 << false;
        QTest::newRow("updatePhrase") << 3 << 0 << 0 << false;
    }
    void unknownIdsOnRemoveSignalAndWriteOnUpdateDoNeither()
    {
        QFETCH(int, operation);
        PhraseRoot root;
        const QByteArray before = document({category("c1", "One")}, {phrase("p1", "a", "c1")}) + "\n";
        QVERIFY(root.write(before));
        const auto library = root.open();
        QSignalSpy categories(library.get(), &CommonPhraseManager::categoriesChanged);
        QSignalSpy phrases(library.get(), &CommonPhraseManager::phrasesChanged);
        switch (operation) {
        case 0: library->removeCategory("nope"); break;
        case 1: library->removePhrase("nope"); break;
        case 2: library->updateCategory("nope", "x"); break;
        default: library->updatePhrase("nope", "x", "c1"); break;
        }
        QTEST(int(categories.count()), "categorySignals");
        QTEST(int(phrases.count()), "phraseSignals");
        QTEST(root.bytes() != before, "writes");
        QCOMPARE(library->getAllPhrases().size(), 1);
        QCOMPARE(library->getCategoriesList().size(), 1);
    }

    void duplicateIdsUpdateTheEarlierAndRemoveTheLater()
    {
        PhraseRoot root;
        QVERIFY(root.write(document({category("c", "first"), category("c", "second")},
                                    {phrase("p", "first"), phrase("p", "second")})));
        const auto library = root.open();
        library->updatePhrase("p", "changed", "", "note");
        library->updateCategory("c", "renamed");
        QCOMPARE(library->getPhraseById("p")->text(), QStringLiteral("changed"));
        QCOMPARE(library->getPhraseById("p")->description(), QStringLiteral("note"));
        QCOMPARE(library->getCategoryById("c")->name(), QStringLiteral("renamed"));
        library->removePhrase("p");
        library->removeCategory("c");
        QCOMPARE(phraseTexts(library->getAllPhrases()), QStringList{"changed"});
        QCOMPARE(library->getCategoriesList().size(), 1);
        QCOMPARE(library->getCategoriesList().constFirst()->name(), QStringLiteral("renamed"));
        // An update without a description clears it.
        library->updatePhrase("p", "changed", "");
        QVERIFY(library->getPhraseById("p")->description().isEmpty());
    }

    void tolerantReading()
    {
        PhraseRoot root;
        QVERIFY(root.write(QJsonDocument(QJsonObject{
                                             {"phrases", QJsonArray{QJsonObject{{"id", ""}, {"text", "kept"}},
                                                                    QJsonObject{{"id", "p2"}, {"text", 5}},
                                                                    QJsonValue(7)}},
                                             {"extra", true}})
                               .toJson()));
        const auto library = root.open();
        const QList<CommonPhrase *> phrases = library->getAllPhrases();
        QCOMPARE(phrases.size(), 3);
        QCOMPARE(phrases.at(0)->id().size(), 36);
        QCOMPARE(phrases.at(0)->text(), QStringLiteral("kept"));
        QCOMPARE(phrases.at(1)->id(), QStringLiteral("p2"));
        QVERIFY(phrases.at(1)->text().isEmpty());
        QCOMPARE(phrases.at(2)->id().size(), 36);
        QVERIFY(library->getCategoriesList().isEmpty());
        // Loading never writes.
        QVERIFY(root.bytes().contains("\"extra\""));
    }

    void anArrayLoadsEmptyAndSignalsInOrder()
    {
        PhraseRoot root;
        QVERIFY(root.write(document({category("c1", "One")}, {phrase("p1", "a")}, "c1")));
        const auto library = root.open();
        QVERIFY(root.write("[]"));
        QStringList order;
        connect(library.get(), &CommonPhraseManager::categoriesChanged, this, [&] { order << "categories"; });
        connect(library.get(), &CommonPhraseManager::phrasesChanged, this, [&] { order << "phrases"; });
        connect(library.get(), &CommonPhraseManager::currentCategoryIdChanged, this, [&] { order << "current"; });
        library->loadData();
        QCOMPARE(order, (QStringList{"categories", "phrases", "current"}));
        QVERIFY(library->getAllPhrases().isEmpty());
        QVERIFY(library->getCategoriesList().isEmpty());
        QVERIFY(library->currentCategoryId().isEmpty());

        // A deleted file changes nothing and signals nothing.
        library->addPhrase("new", "");
        QVERIFY(QFile::remove(root.file()));
        order.clear();
        library->loadData();
        QVERIFY(order.isEmpty());
        QCOMPARE(phraseTexts(library->getAllPhrases()), QStringList{"new"});
    }

    void writingTheCurrentCategoryAloneDoesNotSave()
    {
        PhraseRoot root;
        const auto library = root.open();
        library->addCategory("One");
        const QByteArray saved = root.bytes();
        QSignalSpy current(library.get(), &CommonPhraseManager::currentCategoryIdChanged);
        library->setCurrentCategoryId("c9");
        library->setCurrentCategoryId("c9");
        QCOMPARE(current.count(), 1);
        QCOMPARE(root.bytes(), saved);
        library->addPhrase("x", "");
        QCOMPARE(root.object().value("currentCategoryId").toString(), QStringLiteral("c9"));
    }

    // A damaged library is kept beside the new file instead of being lost at
    // the next change.
    void anUnparsableFileIsKeptAside()
    {
        PhraseRoot root;
        const QByteArray damaged = "{\"phrases\": [{\"id\": \"p1\", \"text\": \"precious\"";
        QVERIFY(root.write(damaged));
        const auto library = root.open();
        QVERIFY(library->getAllPhrases().isEmpty());
        library->addPhrase("new", "");
        const QStringList aside =
            QDir(root.folder()).entryList({"common_phrases.json.corrupt-*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(root.folder()).filePath(aside.constFirst()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        QCOMPARE(root.object().value("phrases").toArray().size(), 1);
        // The save left no temporary file behind.
        QCOMPARE(QDir(root.folder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void theInterfaceListsAreReadOnly()
    {
        PhraseRoot root;
        const auto library = root.open();
        library->addPhrase("a", "");
        QQmlListProperty<CommonPhrase> list = library->phrases();
        QCOMPARE(list.count(&list), 1);
        QCOMPARE(list.at(&list, 0)->text(), QStringLiteral("a"));
        QCOMPARE(list.at(&list, 1), nullptr);
        QVERIFY(!list.append);
        QVERIFY(!list.clear);
        QVERIFY(!list.replace);
        QVERIFY(!list.removeLast);
    }
};

KORVAN_TEST_MAIN(TestCommonPhrases)
#include "tst_commonphrases.moc"
