// Helpers for tests of windows and dialogs.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace testing_support {

// Once a modal window of type W is shown (for instance by the exec() the test is about
// to call), runs act on it. Gives up after five seconds.
template <typename W> void WhenModalShown(std::function<void(W*)> act) {
    auto* timer = new QTimer(qApp); // owned by the application until it deletes itself
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act]() {
        W* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (window != nullptr || clock->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
        }
        if (window != nullptr) {
            act(window);
        }
    });
    timer->start(10);
}

} // namespace testing_support
