/*
 * Presents the two-rectangle progress bar to screen readers. MakeAccessibleProgressBar installs a
 * factory once and marks the widget with a property. The factory builds a read-only progress-bar
 * interface for marked widgets. SetAccessibleProgress stores the percentage in that property and
 * announces each change, and announcements also reach an optional listener held in a
 * function-local static.
 */
#include "ProgressAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace wizard {
namespace {

// The property's presence is the mark ProgressBarFactory checks for; its value is the percentage
// read back as text.
const char* const ValueProperty = "accessibleProgressValue";

QString PercentText(int percent) {
    return QStringLiteral("%1 %").arg(percent);
}

std::function<void(QAccessibleEvent&)>& Listener() {
    // Created on first use and replaced wholesale by SetAnnouncementListener.
    static std::function<void(QAccessibleEvent&)> listener;
    return listener;
}

// A progress bar that only reports: its value is read as text ("45 %") and told as its
// description. It has no value interface, since screen-reader bridges offer increase and
// decrease actions for every object with one.
class ProgressBarInterface final : public QAccessibleWidget {
public:
    explicit ProgressBarInterface(QWidget* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text kind) const override {
        // Value and Description give the same text; for example, 45 gives "45 %".
        if (kind == QAccessible::Value || kind == QAccessible::Description) {
            return PercentText(widget()->property(ValueProperty).toInt());
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
};

QAccessibleInterface* ProgressBarFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Unmarked widgets get nullptr, which leaves them to Qt's other factories.
    if (widget != nullptr && widget->property(ValueProperty).isValid()) {
        return new ProgressBarInterface(widget);
    }
    return nullptr;
}

} // namespace

void Announce(QAccessibleEvent& event) {
    if (Listener()) {
        Listener()(event);
    }
    QAccessible::updateAccessibility(&event);
}

void SetAnnouncementListener(std::function<void(QAccessibleEvent&)> listener) {
    Listener() = std::move(listener);
}

void AnnounceName(QWidget& widget, const QString& name) {
    widget.setAccessibleName(name);
    if (Listener()) {
        // Only the listener gets this event here; telling screen readers is left to
        // setAccessibleName.
        QAccessibleEvent changed(&widget, QAccessible::NameChanged);
        Listener()(changed);
    }
}

void MakeAccessibleProgressBar(QWidget& bar) {
    // The static initializer runs once, so the factory is installed once however many bars are
    // made.
    static const bool installed = [] {
        QAccessible::installFactory(ProgressBarFactory);
        return true;
    }();
    (void)installed;
    bar.setProperty(ValueProperty, 0);
}

void SetAccessibleProgress(QWidget& bar, int percent) {
    // An unchanged percentage returns early, so repeated reports of the same value announce
    // nothing.
    if (bar.property(ValueProperty).toInt() == percent) {
        return;
    }
    bar.setProperty(ValueProperty, percent);
    QAccessibleEvent changed(&bar, QAccessible::DescriptionChanged);
    Announce(changed);
}

} // namespace wizard
