#include "ProgressAccessible.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QWidget>

namespace wizard {
namespace {

const char* const ValueProperty = "accessibleProgressValue";

std::function<void(QAccessibleEvent&)>& Listener() {
    static std::function<void(QAccessibleEvent&)> listener;
    return listener;
}

class ProgressBarInterface final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBarInterface(QWidget* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return QStringLiteral("%1 %").arg(currentValue().toInt());
        }
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return widget()->property(ValueProperty).toInt(); }
    void setCurrentValue(const QVariant&) override {} // the run sets it, nobody else
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface* ProgressBarFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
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

void MakeAccessibleProgressBar(QWidget& bar) {
    static const bool installed = [] {
        QAccessible::installFactory(ProgressBarFactory);
        return true;
    }();
    (void)installed;
    bar.setProperty(ValueProperty, 0);
}

void SetAccessibleProgress(QWidget& bar, int percent) {
    if (bar.property(ValueProperty).toInt() == percent) {
        return;
    }
    bar.setProperty(ValueProperty, percent);
    QAccessibleValueChangeEvent changed(&bar, percent);
    Announce(changed);
}

} // namespace wizard
