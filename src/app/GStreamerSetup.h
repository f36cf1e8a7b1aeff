#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// Makes a GStreamer copy shipped beside the program the one in use, then
// initialises GStreamer and creates each element the sharing pipelines need
// once, so that plugin loading happens at start-up instead of at the first share.
class GStreamerSetup
{
public:
    GStreamerSetup() = delete;

    struct Environment
    {
        QString root;          // empty when no shipped copy was found
        QString libraryFolder;
        QString pluginFolder;
        QString scanner;       // empty when the scanner file does not exist
    };

    // The GStreamer root: "GST_LOCAL_ROOT" when set (not checked), else the
    // first existing shipped folder under applicationFolder.
    static QString findRoot(const QString &applicationFolder);
    // Chooses the library, plugin and scanner paths inside root.
    static Environment describe(const QString &root);
    // Sets the GST_* variables and prepends the library folder to the library
    // search variable. Does nothing for an empty root.
    static void applyEnvironment(const Environment &environment);
    // The library search value after putting folder first, unless already there.
    static QString prependedSearchPath(const QString &current, const QString &folder);

    // Elements created once at start-up, in this order.
    static QStringList warmUpElements();
    // Initialises GStreamer if needed and creates and releases one of each
    // element; returns the warnings it logged (empty when all were created).
    static QStringList warmUp();

    // The whole start-up preparation: find, apply, warm up.
    static void prepare(const QString &applicationFolder);
};
