#include "Shape.h"

#include <QPainter>

namespace wizard {

Shape::Shape(QWidget* parent, const QString& name, Kind kind, QColor fill, QColor outline)
    : QWidget(parent), kind_(kind), fill_(fill), outline_(outline) {
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(outline_);
    if (kind_ == Kind::HorizontalLine) {
        painter.drawLine(0, 0, width(), 0);
        return;
    }
    painter.setBrush(fill_);
    // The outline lies inside the shape's area, as it always has.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

} // namespace wizard
