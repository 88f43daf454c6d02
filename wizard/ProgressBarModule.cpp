/*
 * Sizes the fill as a share of the frame's width and derives the percentage from the same
 * fraction.
 */
#include "wizard/ProgressBarModule.h"

#include <QCoreApplication>
#include <QWidget>

#include <cmath>

namespace ProgressBarModule {

namespace {

double Fraction(std::uint64_t total, std::uint64_t done) {
    // A total of 0 counts as complete, which also keeps this from dividing by zero.
    return total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
}

} // namespace

std::int16_t UpdateProgress(QWidget& bar, QWidget& fill, std::uint64_t total, std::uint64_t done) {
    // For example, a 300-pixel frame with 1 of 3 done gets a 100-pixel fill.
    fill.resize(static_cast<int>(std::lround(bar.width() * Fraction(total, done))), fill.height());
    // Lets pending events, including the fill's repaint, run before returning.
    QCoreApplication::processEvents();
    return Percentage(total, done);
}

// For example, 1 of 8 gives 12.5, which becomes 12, while 3 of 8 gives 37.5, which becomes 38.
std::int16_t Percentage(std::uint64_t total, std::uint64_t done) {
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return static_cast<std::int16_t>(std::nearbyint(Fraction(total, done) * 100.0));
}

} // namespace ProgressBarModule
