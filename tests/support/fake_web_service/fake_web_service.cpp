// The stand-in web service as a program, for running Korvan by hand:
//   fake_web_service [--port N] [--scenario NAME] [--account EMAIL:PASSWORD]...
// A line "expire" on standard input expires every access token issued so far.
// prints its REST base address (for KORVAN_API_BASE_URL) and serves until killed.
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any)."), QStringLiteral("port"),
                      QStringLiteral("0")});
    parser.addOption({QStringLiteral("scenario"), QStringLiteral("How the application information is answered."),
                      QStringLiteral("name"), QStringLiteral("current")});
    parser.addOption({QStringLiteral("account"), QStringLiteral("An account that can sign in (repeatable)."),
                      QStringLiteral("email:password")});
    parser.addHelpOption();
    parser.process(app);

    const auto reply = FakeWebService::scenario(parser.value(QStringLiteral("scenario")));
    if (!reply) {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    FakeWebService service;
    service.setAppInfoReply(*reply);
    for (const QString &account : parser.values(QStringLiteral("account"))) {
        const qsizetype colon = account.indexOf(u':');
        if (colon <= 0) {
            std::fprintf(stderr, "--account takes email:password\n");
            return 2;
        }
        service.addAccount(account.left(colon), account.mid(colon + 1));
    }
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &service, [&service, &input] {
        char line[256];
        if (!std::fgets(line, sizeof line, stdin)) {
            input.setEnabled(false);
            return;
        }
        if (QByteArray(line).trimmed() == "expire") {
            service.expireAccessTokens();
            std::printf("access tokens expired\n");
            std::fflush(stdout);
        }
    });
    if (!service.listen(quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(service.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
