// velmora: the wizard that encrypts or decrypts one file with a password.

#include "platform/QtMessageBoxes.h"
#include "platform/Translation.h"
#include "wizard/Wizard.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora.png")));
    // Pages are hidden and shown as the user moves; the program ends only when a page
    // is closed, never because none is visible for a moment.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::InstallRussianTranslation(application);
    platform::QtMessageBoxes boxes;
    const platform::ScopedMessageBoxes useBoxes(boxes);

    wizard::Wizard wizard;
    wizard.Start();
    return QApplication::exec();
}
