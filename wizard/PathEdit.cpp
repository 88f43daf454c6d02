/*
 * Reads local files out of drag data and lets the path box accept drops. Drag enter and drag move
 * accept a drag only when its first item is a local file. The drop then hands that file to
 * Dropped, all the files to DroppedSeveral, or writes the file into the box.
 */
#include "PathEdit.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace wizard {

QString DroppedFile(const QMimeData* data) {
    // Only the first URL is looked at: a drag whose first item is not a local file yields "" even
    // if later items are local.
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) {
        return {};
    }
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : QString();
}

QStringList DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    // Non-local URLs are skipped, so the list can be shorter than the drag.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files << QDir::toNativeSeparators(url.toLocalFile());
        }
    }
    return files;
}

PathEdit::PathEdit(QWidget* parent, const QString& name) : QLineEdit(parent) {
    setObjectName(name);
    setAcceptDrops(true);
}

void PathEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        // Other drags, such as plain text, fall back to QLineEdit's own handling.
        QLineEdit::dragEnterEvent(event);
    }
}

void PathEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        QLineEdit::dragMoveEvent(event);
    }
}

void PathEdit::dropEvent(QDropEvent* event) {
    const QString file = DroppedFile(event->mimeData());
    if (file.isEmpty()) {
        QLineEdit::dropEvent(event);
        return;
    }
    // A dropped file replaces the path rather than being inserted into it.
    const QStringList all = DroppedFiles(event->mimeData());
    // Several files go to DroppedSeveral only when it is set; otherwise the first file takes the
    // single-file path.
    if (all.size() > 1 && DroppedSeveral) {
        DroppedSeveral(all);
    } else if (Dropped) {
        Dropped(file);
    } else {
        setText(file);
    }
    // Focus moves to the box after a drop.
    setFocus();
    event->acceptProposedAction();
}

} // namespace wizard
