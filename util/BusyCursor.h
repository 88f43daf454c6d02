// Shows the wait cursor while long file or printer work runs, and restores it on every
// way out of the work.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace util {

class BusyCursor {
public:
    BusyCursor() { Show(); }
    ~BusyCursor() { Restore(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    void Show() {
        if (!shown_ && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            shown_ = true;
        }
    }
    void Restore() {
        if (shown_) {
            QGuiApplication::restoreOverrideCursor();
            shown_ = false;
        }
    }

private:
    bool shown_ = false;
};

} // namespace util
