#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// Copies texts to the system clipboard for the interface and tells whether
// the copy really arrived. Lives on the main thread, where the clipboard is.
class ClipboardHelper : public QObject
{
    Q_OBJECT

public:
    static ClipboardHelper *instance();

    // True when the general clipboard holds exactly `text` afterwards.
    Q_INVOKABLE bool copyText(const QString &text);

private:
    ClipboardHelper() = default;
};
