// The progress bar of the processing page is two rectangles; screen readers are shown
// one progress bar with a value from 0 to 100 instead.
#pragma once

#include <functional>

class QAccessibleEvent;
class QWidget;

namespace wizard {

// Tells screen readers about a change. Where no screen-reader bridge runs (Qt's
// offscreen platform), QAccessible drops such events; a listener set here hears every
// one all the same, which is how tests follow them.
void Announce(QAccessibleEvent& event);
void SetAnnouncementListener(std::function<void(QAccessibleEvent&)> listener);

// Makes bar (the frame rectangle) a progress bar for screen readers, at 0.
void MakeAccessibleProgressBar(QWidget& bar);

// Sets the value screen readers are told, and tells them when it changes.
void SetAccessibleProgress(QWidget& bar, int percent);

} // namespace wizard
