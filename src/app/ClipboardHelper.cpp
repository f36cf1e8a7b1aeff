#include "app/ClipboardHelper.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

ClipboardHelper *ClipboardHelper::instance()
{
    // Created on first use and kept until the process ends.
    static ClipboardHelper *const helper = new ClipboardHelper;
    return helper;
}

bool ClipboardHelper::copyText(const QString &text)
{
    // Without a graphical application object there is no clipboard to reach.
    QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::clipboard()
                                : nullptr;
    if (!clipboard) {
        qWarning() << "ClipboardHelper: system clipboard is unavailable";
        return false;
    }
    clipboard->setText(text, QClipboard::Clipboard);
    if (clipboard->text(QClipboard::Clipboard) == text) {
        // The text itself may be a secret or personal; only its length is logged.
        KV_DEBUG(logUi) << "ClipboardHelper copied text, length:" << text.size();
        return true;
    }
    qWarning() << "ClipboardHelper: failed to verify clipboard text";
    return false;
}
