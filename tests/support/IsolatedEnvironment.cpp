#include "support/IsolatedEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace KorvanTest {

IsolatedEnvironment::IsolatedEnvironment()
    : m_dir(QDir::tempPath() + QStringLiteral("/korvan-test-XXXXXX"))
{
    const QString runtime = root() + QStringLiteral("/runtime");
    for (const QString &folder : {configHome(), dataHome(), documents(), desktop(), runtime})
        QDir().mkpath(folder);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QFile userDirs(configHome() + QStringLiteral("/user-dirs.dirs"));
    if (userDirs.open(QIODevice::WriteOnly)) {
        userDirs.write("XDG_DOCUMENTS_DIR=\"" + documents().toUtf8() + "\"\n");
        userDirs.write("XDG_DESKTOP_DIR=\"" + desktop().toUtf8() + "\"\n");
    }
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
}

} // namespace KorvanTest
