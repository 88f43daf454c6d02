// Helpers for tests of windows and dialogs.
#pragma once

#include "platform/Dialogs.h"
#include "platform/FileManager.h"
#include "platform/Launcher.h"

#include <QApplication>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QPalette>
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

// Records what the file manager is asked to show, and answers as told: true, the file
// manager showed them; false, none took them.
class RecordingFileManager final : public platform::FileManager {
public:
    RecordingFileManager() { platform::SetFileManager(this); }
    ~RecordingFileManager() override { platform::SetFileManager(nullptr); }
    void ShowItems(const QStringList& items, std::function<void(bool)> answered) override {
        asked.push_back(items);
        answered(shows);
    }
    bool shows = true;
    std::vector<QStringList> asked;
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
    // A choice of several files takes the next queued list, else the next single path.
    QStringList ChooseFiles(const platform::FileDialogRequest& request) override {
        if (lists.isEmpty()) {
            return platform::Dialogs::ChooseFiles(request);
        }
        requests.push_back(request);
        return lists.takeFirst();
    }
    std::optional<QColor> ChooseColor(QWidget*) override {
        customAtCall = QColorDialog::customColor(0);
        return color;
    }
    QStringList paths;
    QList<QStringList> lists;
    std::vector<platform::FileDialogRequest> requests;
    std::optional<QColor> color;
    QColor customAtCall;
};

// A dark desktop theme as Fusion draws it: light text on dark window and boxes.
inline QPalette DarkPalette() {
    QPalette dark;
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    return dark;
}

} // namespace testing_support
