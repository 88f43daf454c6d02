// A text box for a file path that also takes a file dropped from the file manager.
#pragma once

#include <QLineEdit>

namespace wizard {

class PathEdit : public QLineEdit {
public:
    PathEdit(QWidget* parent, const QString& name);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace wizard
