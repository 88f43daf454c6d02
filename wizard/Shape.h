// A filled rectangle with a one-pixel outline, or a straight line: the header band,
// the separator above the buttons and the two rectangles of the progress bar.
#pragma once

#include <QColor>
#include <QWidget>

namespace wizard {

class Shape : public QWidget {
public:
    enum class Kind { Rectangle, HorizontalLine };

    Shape(QWidget* parent, const QString& name, Kind kind, QColor fill, QColor outline);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QColor fill_;
    QColor outline_;
};

} // namespace wizard
