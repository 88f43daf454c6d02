// velmora: the wizard that encrypts or decrypts files and folders with a password.

#include "app/Version.h"
#include "cipher/text/ShownName.h"
#include "platform/QtMessageBoxes.h"
#include "platform/Translation.h"
#include "wizard/Wizard.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

struct Launch {
    std::optional<int> exitNow; // set when the program ends before any window
    QStringList files;          // the files or folder to work on, absolute; none when none is given
    // What a file manager's action asks to do with the files; none: the user chooses.
    std::optional<wizard::FileAction> action;
};

// A usage error: said on standard error with where to read more, status 2.
Launch UsageError(const QString& text) {
    // The text names the option as given: shown on one line, whatever it holds.
    std::fprintf(stderr, "velmora: %s\nПодробнее: velmora --help\n",
                 CryptMod::ShownText(text.toStdString()).c_str());
    return {ExitUsage, {}, {}};
}

// Reads the command line before any window system is reached, so that --help and
// --version work without a display.
Launch ParseCommandLine(int& argc, char** argv) {
    QCoreApplication early(argc, argv);
    platform::InstallRussianTranslation(early);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Мастер шифрования и расшифровки файлов и папок паролем или ключами (age, SSH)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку и выйти."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Показать версию программы и выйти."));
    const QCommandLineOption encrypt(
        QStringLiteral("encrypt"),
        QStringLiteral("Зашифровать файлы или папку и начать со страницы пароля."));
    const QCommandLineOption decrypt(
        QStringLiteral("decrypt"),
        QStringLiteral("Расшифровать зашифрованные файлы и начать со страницы пароля."));
    const QCommandLineOption unpack(
        QStringLiteral("unpack"),
        QStringLiteral("Расшифровать упакованную папку (файл .tar.age) и распаковать ее в "
                       "новую папку рядом; начать со страницы пароля."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(encrypt);
    parser.addOption(decrypt);
    parser.addOption(unpack);
    parser.addPositionalArgument(
        QStringLiteral("ФАЙЛ"),
        QStringLiteral("Файлы или папка, с которыми работать: зашифрованные файлы будет "
                       "предложено расшифровать, любые другие — зашифровать, каждый в свой "
                       "файл; папку — упаковать и зашифровать в один файл. С --encrypt, "
                       "--decrypt или --unpack действие задано, и мастер открывается на "
                       "странице пароля."),
        QStringLiteral("[ФАЙЛ...]"));
    if (!parser.parse(QCoreApplication::arguments())) {
        return UsageError(parser.errorText());
    }
    if (parser.isSet(help)) {
        // The usage line names the program as it is called from PATH, not by the path
        // it was started with here.
        QString text = parser.helpText();
        const qsizetype called = text.indexOf(QCoreApplication::arguments().constFirst());
        if (called >= 0 && called < text.indexOf(QLatin1Char('\n'))) {
            text.replace(called, QCoreApplication::arguments().constFirst().size(),
                         QStringLiteral("velmora"));
        }
        std::fputs(qUtf8Printable(text), stdout);
        return {ExitSuccess, {}, {}};
    }
    if (parser.isSet(version)) {
        std::printf("velmora %s\n", VELMORA_VERSION);
        return {ExitSuccess, {}, {}};
    }
    QStringList files;
    for (const QString& file : parser.positionalArguments()) {
        files << QFileInfo(file).absoluteFilePath();
    }
    std::optional<wizard::FileAction> action;
    QString actionName;
    for (const auto& [option, named] : {std::pair{&encrypt, wizard::FileAction::Encrypt},
                                        std::pair{&decrypt, wizard::FileAction::Decrypt},
                                        std::pair{&unpack, wizard::FileAction::Unpack}}) {
        if (!parser.isSet(*option)) {
            continue;
        }
        const QString name = QStringLiteral("--") + option->names().constFirst();
        if (action) {
            return UsageError(
                QStringLiteral("%1 и %2 нельзя задать вместе.").arg(actionName, name));
        }
        action = named;
        actionName = name;
    }
    if (action && files.isEmpty()) {
        return UsageError(QStringLiteral("после %1 нужно указать файл.").arg(actionName));
    }
    if (action == wizard::FileAction::Unpack && files.size() > 1) {
        return UsageError(QStringLiteral("--unpack распаковывает только один файл."));
    }
    return {std::nullopt, files, action};
}

const char* const NoDisplay = "velmora: нет дисплея, на котором можно показать окно мастера "
                              "(не задана переменная DISPLAY или WAYLAND_DISPLAY).\n"
                              "Для работы без окон есть velmora-cli.\n";

bool DisplayNamed() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Qt ends the program with an abort when no window system can be reached (a display
// that is named but not there); this says so plainly and ends with status 1 instead.
void ReportUnreachableDisplay(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "velmora: не удается подключиться к дисплею.\n%s\n",
                     qUtf8Printable(message));
        std::_Exit(ExitFailure);
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

} // namespace

int main(int argc, char** argv) {
    const Launch launch = ParseCommandLine(argc, argv);
    if (launch.exitNow) {
        return *launch.exitNow;
    }
    if (!DisplayNamed()) {
        std::fputs(NoDisplay, stderr);
        return ExitFailure;
    }
    const QtMessageHandler previous = qInstallMessageHandler(ReportUnreachableDisplay);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous);

    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora.png")));
    // Pages are hidden and shown as the user moves; the program ends only when a page
    // is closed, never because none is visible for a moment.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::InstallRussianTranslation(application);
    platform::QtMessageBoxes boxes;
    const platform::ScopedMessageBoxes useBoxes(boxes);

    wizard::Wizard wizard;
    if (launch.action) {
        wizard.StartAction(*launch.action, launch.files);
    } else {
        if (!launch.files.isEmpty()) {
            wizard.OpenFiles(launch.files);
        }
        wizard.Start();
    }
    return QApplication::exec();
}
