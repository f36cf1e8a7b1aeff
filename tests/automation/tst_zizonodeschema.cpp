#include "automation/KorvanZizoNodeHandlers.h"
#include "automation/KorvanZizoNodeSchema.h"
#include "automation/KorvanZizoProfileStore.h"
#include "automation/KorvanZizoProfileValidator.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

using namespace KorvanZizo;

namespace {

QSet<QString> schemaTypes(const QJsonObject &schema)
{
    QSet<QString> types;
    const QJsonArray entries = schema.value(QStringLiteral("nodeTypes")).toArray();
    for (const QJsonValue &entry : entries)
        types.insert(entry.toObject().value(QStringLiteral("nodeType")).toString());
    return types;
}

// Node types whose family is not in the engine yet; each family removes its
// own when it lands. Every family is in now: a type added to the schema
// needs its handler.
const QStringList kFamiliesStillMissing;

} // namespace

class TestZizoNodeSchema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheCompiledResource()
    {
        QString error = QStringLiteral("stale");
        const QJsonObject schema = readKorvanZizoNodeSchema(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(schema.value("schemaVersion").toString(), "2026-06-11");
        QCOMPARE(schemaTypes(schema).size(), 77);
        QCOMPARE(schema.value("zizoBoundaryValueTypes").toArray(),
                 (QJsonArray{"string", "number", "bool", "object", "array", "point", "rect"}));
    }

    void readFailuresAreEmpty()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto write = [&](const char *name, const QByteArray &bytes) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        write("array.json", "[{\"nodeTypes\": []}]");
        write("broken.json", "{\"nodeTypes\": [");
        write("own.json", "{\"nodeTypes\": [{\"nodeType\": \"x\"}]}");
        for (const char *name : {"missing.json", "array.json", "broken.json"}) {
            QString error;
            QCOMPARE(readKorvanZizoNodeSchema(&error, dir.filePath(QString::fromLatin1(name))), QJsonObject());
            QVERIFY(error.contains(QString::fromLatin1(name)));
        }
        QCOMPARE(schemaTypes(readKorvanZizoNodeSchema(nullptr, dir.filePath("own.json"))), QSet<QString>{"x"});
    }

    void everyEngineTypeIsDeclared()
    {
        const QSet<QString> declared = schemaTypes(readKorvanZizoNodeSchema());
        const QStringList handled = KorvanZizoNodeHandlers::standard().types();
        QVERIFY(!handled.isEmpty());
        for (const QString &type : handled) {
            // The engine still runs this older key type, which the schema no
            // longer offers.
            if (type == QLatin1String("android.keyevent"))
                continue;
            QVERIFY2(declared.contains(type), qPrintable(type));
        }
        const QSet<QString> handledSet(handled.cbegin(), handled.cend());
        for (const QString &type : declared) {
            if (handledSet.contains(type))
                continue;
            QVERIFY2(kFamiliesStillMissing.contains(type), qPrintable(type + QStringLiteral(" has no handler")));
        }
        // A family that has landed leaves the list, so the list never hides a
        // type that loses its handler later.
        for (const QString &type : kFamiliesStillMissing)
            QVERIFY2(!handledSet.contains(type), qPrintable(type + QStringLiteral(" has a handler now")));
    }

    void generatedProfilePassesEveryCheck()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString image = dir.filePath(QStringLiteral("button.png"));
        QImage pixels(8, 6, QImage::Format_RGB32);
        pixels.fill(Qt::darkCyan);
        QVERIFY(pixels.save(image));
        const KorvanZizoProfileLoadResult written = KorvanZizoProfileStore::writeWaitImageClickProfile(
            dir.filePath(QStringLiteral("profiles/generated-vision-match-tap-profile.json")), image,
            QRectF(0.1, 0.2, 0.5, 0.5), QStringLiteral("gray"), 0.9);
        QVERIFY2(written.ok, qPrintable(written.error));

        KorvanZizoProfileValidationOptions options;
        options.validateConfigNames = true;
        options.validateTransitions = true;
        options.validateCallableSubflows = true;
        options.validateNodeValueTypes = true;
        options.nodeSchema = readKorvanZizoNodeSchema();
        const QJsonArray issues = validateKorvanZizoProfile(written.profile, options);
        QVERIFY2(issues.isEmpty(), QJsonDocument(issues).toJson().constData());
    }
};

KORVAN_TEST_MAIN(TestZizoNodeSchema)
#include "tst_zizonodeschema.moc"
