// The progress bar of the processing page: two rectangles, the frame and the fill.
#pragma once

#include <cstdint>

class QWidget;

namespace ProgressBarModule {

// Sets the fill to done/total of the frame's width, lets the window repaint, and
// returns the percentage rounded half to even. A total of 0 counts as complete.
std::int16_t UpdateProgress(QWidget& bar, QWidget& fill, std::uint64_t total, std::uint64_t done);

// The percentage UpdateProgress returns, without drawing anything.
std::int16_t Percentage(std::uint64_t total, std::uint64_t done);

} // namespace ProgressBarModule
