#pragma once

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace KorvanTest {

// Points the user's configuration, data, documents, desktop and runtime
// folders into a temporary folder for the life of the object, so that tests
// running side by side never share settings or files. Made before the
// application object; the GStreamer registry cache stays shared.
class IsolatedEnvironment
{
public:
    IsolatedEnvironment();
    QString root() const { return m_dir.path(); }
    QString configHome() const { return root() + QStringLiteral("/config"); }
    QString dataHome() const { return root() + QStringLiteral("/data"); }
    QString documents() const { return root() + QStringLiteral("/Documents"); }
    QString desktop() const { return root() + QStringLiteral("/Desktop"); }

private:
    QTemporaryDir m_dir;
};

} // namespace KorvanTest
