#include "ProgressBarModule.h"

#include <QCoreApplication>
#include <QWidget>

#include <cmath>

namespace ProgressBarModule {

std::int16_t UpdateProgress(QWidget& bar, QWidget& fill, std::uint64_t total, std::uint64_t done) {
    const double fraction =
        total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    fill.resize(static_cast<int>(std::lround(bar.width() * fraction)), fill.height());
    QCoreApplication::processEvents();
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return static_cast<std::int16_t>(std::nearbyint(fraction * 100.0));
}

} // namespace ProgressBarModule
