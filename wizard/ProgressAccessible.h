// The progress bar of the processing page is two rectangles; screen readers are shown
// one progress bar that reads its percentage instead, with nothing to press or set.
#pragma once

#include <functional>

class QAccessibleEvent;
class QString;
class QWidget;

namespace wizard {

// Tells screen readers about a change. Where no screen-reader bridge runs (Qt's
// offscreen platform), QAccessible drops such events; a listener set here hears every
// one all the same, which is how tests follow them.
void Announce(QAccessibleEvent& event);
void SetAnnouncementListener(std::function<void(QAccessibleEvent&)> listener);

// Names widget for screen readers anew: Qt tells them of the new name, once (a label
// whose accessible name is set no longer tells of its text changes on its own), and the
// listener hears it too.
void AnnounceName(QWidget& widget, const QString& name);

// Makes bar (the frame rectangle) a progress bar for screen readers, at 0.
void MakeAccessibleProgressBar(QWidget& bar);

// Sets the percentage screen readers are told, and tells them when it changes.
void SetAccessibleProgress(QWidget& bar, int percent);

} // namespace wizard
