#pragma once

#include <QtCore/QString>

namespace FolderCopy {

// Copies the visible files and folders of source into target, recursively,
// replacing files that exist there. Stops at the first failure, keeping what
// was copied before it. A file being replaced survives a failed copy: the new
// content is written beside it and swapped in only when complete.
bool copyRecursively(const QString &source, const QString &target);

} // namespace FolderCopy
