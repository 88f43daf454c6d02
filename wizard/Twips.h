// Positions and sizes of the pages are given in twips, 15 to a pixel at 96 dpi, so
// that the numbers in the code read like the layout tables.
#pragma once

#include <QRect>
#include <QWidget>

namespace wizard {

constexpr int TwipsPerPixel = 15;

constexpr int Px(int twips) {
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}

inline QRect Twips(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

inline void Place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(Twips(left, top, width, height));
}

} // namespace wizard
