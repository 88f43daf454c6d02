// A text box for a file path that also takes a file dropped from the file manager.
#pragma once

#include <QLineEdit>

#include <functional>

class QMimeData;

namespace wizard {

// The local file a drag carries, or "" when it carries none.
QString DroppedFile(const QMimeData* data);

class PathEdit : public QLineEdit {
public:
    PathEdit(QWidget* parent, const QString& name);

    // What a dropped file does; by default it replaces the text.
    std::function<void(const QString&)> Dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace wizard
