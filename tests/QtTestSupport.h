// Helpers for tests of windows and dialogs.
#pragma once

#include "platform/Dialogs.h"
#include "platform/Launcher.h"

#include <QApplication>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

// Records what would be started instead of starting it.
class RecordingLauncher final : public platform::Launcher {
public:
    RecordingLauncher() { platform::SetLauncher(this); }
    ~RecordingLauncher() override { platform::SetLauncher(nullptr); }
    bool Start(const QString& program, const QStringList& arguments, QString&) override {
        started.push_back({program, arguments});
        return true;
    }
    std::vector<std::pair<QString, QStringList>> started;
};

// Answers file dialogs with queued paths ("" for a cancel) and records the requests.
class ScriptedDialogs final : public platform::Dialogs {
public:
    ScriptedDialogs() { platform::SetDialogs(this); }
    ~ScriptedDialogs() override { platform::SetDialogs(nullptr); }
    QString ChooseFile(const platform::FileDialogRequest& request) override {
        requests.push_back(request);
        return paths.empty() ? QString() : paths.takeFirst();
    }
    std::optional<QColor> ChooseColor(QWidget*) override {
        customAtCall = QColorDialog::customColor(0);
        return color;
    }
    QStringList paths;
    std::vector<platform::FileDialogRequest> requests;
    std::optional<QColor> color;
    QColor customAtCall;
};

} // namespace testing_support
