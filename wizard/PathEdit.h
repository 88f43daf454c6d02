// A text box for a file path that also takes a file dropped from the file manager.
#pragma once

#include <QLineEdit>

#include <functional>

class QMimeData;

namespace wizard {

// The local file a drag carries, or "" when it carries none.
QString DroppedFile(const QMimeData* data);
// Every local file or folder a drag carries, in its order.
QStringList DroppedFiles(const QMimeData* data);

class PathEdit : public QLineEdit {
public:
    PathEdit(QWidget* parent, const QString& name);

    // What a dropped file does; by default it replaces the text.
    std::function<void(const QString&)> Dropped;
    // What a drop of several files does; when unset, the first one goes to Dropped.
    std::function<void(const QStringList&)> DroppedSeveral;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace wizard
