// Renders the four pages of the wizard into PNG files for the README:
//   render_pages OUTPUT_FOLDER               four pages, one file each
//   render_pages OUTPUT_FOLDER THEME NAME    the four pages on one sheet NAME.png, under
//                                            THEME: light, dark (Fusion, dark palette) or
//                                            large (a 12-point desktop font)
//   render_pages OUTPUT_FOLDER THEME NAME several
//                                            the pages with several files and with a
//                                            folder, on one sheet NAME.png
//   render_pages OUTPUT_FOLDER THEME NAME failure
//                                            the end of a run over several files with a
//                                            failure, NAME.png
//   render_pages --keys OUTPUT_FOLDER THEME  the pages for keys under THEME, one file
//                                            each: keys-recipients-THEME.png,
//                                            keys-keyfile-THEME.png, keys-newkey-THEME.png
//   render_pages --password OUTPUT_FOLDER THEME
//                                            the password page's help under THEME, on one
//                                            sheet THEME.png: the digit-line format with
//                                            its warning and a weak password, a made one,
//                                            a folder, recipients without a key of one's own
// Pages 1 to 3 are shown as for an encryption into the age format, each with the focus
// where a user would have it; the processing page after a real decryption of a small
// sample file.

#include "cipher/age/KeyFile.h"
#include "cipher/run/FileCipher.h"
#include "platform/Translation.h"
#include "tests/QtTestSupport.h"
#include "util/NativePath.h"
#include "wizard/BatchResults.h"
#include "wizard/KeyFileChooser.h"
#include "wizard/NewKeyDialog.h"
#include "wizard/PathEdit.h"
#include "wizard/RecipientsEditor.h"
#include "wizard/RememberedSettings.h"
#include "wizard/Wizard.h"
#include "wizard/frmProc.h"
#include "wizard/frmStart.h"
#include "wizard/frmStep1.h"
#include "wizard/frmStep2.h"

#include <QFile>
#include <QListWidget>
#include <QTreeWidget>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Collects the rendered pages: into a file each, or onto one sheet.
class Output {
public:
    explicit Output(const QDir& folder) : folder_(folder) {}

    // focus: the control that has the focus in the picture; nullptr leaves it as it is.
    bool Save(QWidget& page, const QString& file, QWidget* focus = nullptr) {
        page.show();
        page.activateWindow();
        QElapsedTimer waited;
        waited.start();
        while (!page.isActiveWindow() && waited.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // Without a window manager a page shown again is not made active by the server.
        if (!page.isActiveWindow()) {
            QApplication::setActiveWindow(&page);
        }
        if (focus != nullptr) {
            focus->setFocus(Qt::TabFocusReason);
        }
        QCoreApplication::processEvents();
        const QPixmap picture = page.grab();
        page.hide();
        pictures_.push_back(picture);
        if (sheetOnly_) {
            return true;
        }
        return Write(picture, file);
    }
    void SheetOnly() { sheetOnly_ = true; }

    // The pages two by two, as they follow one another.
    bool WriteSheet(const QString& file) const {
        constexpr int Gap = 12;
        const QSize cell = pictures_.front().size();
        const int rows = static_cast<int>((pictures_.size() + 1) / 2);
        QPixmap sheet(2 * cell.width() + 3 * Gap, rows * cell.height() + (rows + 1) * Gap);
        sheet.fill(QColor(128, 128, 128));
        QPainter painter(&sheet);
        for (std::size_t i = 0; i < pictures_.size(); ++i) {
            const int column = static_cast<int>(i % 2);
            const int row = static_cast<int>(i / 2);
            painter.drawPixmap(Gap + column * (cell.width() + Gap),
                               Gap + row * (cell.height() + Gap), pictures_[i]);
        }
        painter.end();
        return Write(sheet, file);
    }

private:
    bool Write(const QPixmap& picture, const QString& file) const {
        if (!picture.save(folder_.filePath(file))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(folder_.filePath(file)));
            return false;
        }
        return true;
    }

    QDir folder_;
    bool sheetOnly_ = false;
    std::vector<QPixmap> pictures_;
};

// Sets the desktop's look before any page exists.
bool ApplyTheme(const QString& theme) {
    if (theme == QLatin1String("dark")) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(testing_support::DarkPalette());
    } else if (theme == QLatin1String("large")) {
        QFont font = QApplication::font();
        font.setPointSize(12);
        QApplication::setFont(font);
    } else if (theme != QLatin1String("light")) {
        return false;
    }
    return true;
}

void WriteSample(const QString& path, qint64 size) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, 'v'));
}

// The new page states: several files chosen, their run with one result left as it was,
// a folder to pack (and the age format it forces), a packed folder to unpack.
bool RenderSeveral(Output& out, const QTemporaryDir& work) {
    const QString password = QStringLiteral("Длинный пароль без повторов");
    wizard::Wizard wizard;
    wizard.OnEnd = [] {};
    wizard.StartPage().op[0]->setChecked(true);
    wizard.StartPage().cmdNext->click();
    wizard::frmStep1& files = wizard.FilePage();
    wizard.FilePage().hide();
    const QString home = QStringLiteral("/home/anna/Сканы/");
    files.SetSources({home + QStringLiteral("договор.pdf"), home + QStringLiteral("паспорт.jpg"),
                      home + QStringLiteral("счет-2026-11.pdf"),
                      home + QStringLiteral("справка.pdf")});
    bool ok = out.Save(files, QStringLiteral("several-files.png"), files.lstIn);

    // A real run over three files; the result of one is there already, and the default
    // message boxes answer the question about it with No: it is left as it was.
    QStringList sources;
    for (const QString& name : {QStringLiteral("договор.pdf"), QStringLiteral("паспорт.jpg"),
                                QStringLiteral("счет-2026-11.pdf")}) {
        sources << work.filePath(name);
        WriteSample(sources.back(), 300000 + 100000 * sources.size());
    }
    WriteSample(work.filePath(QStringLiteral("паспорт.jpg.age")), 10);
    wizard.State.Job.format = CryptMod::FileFormat::Age;
    files.SetSources(sources);
    files.cmdNext->click();
    wizard::frmStep2& passwordPage = wizard.PasswordPage();
    passwordPage.txtPass->setText(password);
    passwordPage.cmdNext->click();
    wizard::frmProc& processing = wizard.ProcessingPage();
    ok = out.Save(processing, QStringLiteral("several-result.png")) && ok;

    // A folder as the source.
    processing.cmdNext->click();
    wizard.StartPage().cmdNext->click();
    const QString folder = work.filePath(QStringLiteral("Фото"));
    QDir().mkpath(folder);
    files.txtOut->clear();
    files.SetSource(folder);
    files.txtIn->setText(QStringLiteral("/home/anna/Фото"));
    files.txtOut->setText(QStringLiteral("/home/anna/Фото.tar.age"));
    ok = out.Save(files, QStringLiteral("folder-files.png"), files.cmdFolderIn) && ok;
    files.txtIn->setText(folder);
    files.txtOut->setText(work.filePath(QStringLiteral("Фото.tar.age")));
    WriteSample(folder + QStringLiteral("/море.jpg"), 200000);
    files.cmdNext->click();
    passwordPage.txtPass->setText(password);
    ok = out.Save(passwordPage, QStringLiteral("folder-password.png"), passwordPage.txtPass) && ok;
    passwordPage.cmdNext->click();
    processing.cmdNext->click();
    wizard.StartPage().hide();
    passwordPage.show();

    // A packed folder to decrypt.
    passwordPage.cmdBack->click();
    files.cmdBack->click();
    wizard.StartPage().op[1]->setChecked(true);
    wizard.StartPage().cmdNext->click();
    files.hide();
    files.txtOut->clear();
    files.SetSource(QStringLiteral("/home/anna/Фото.tar.age"));
    ok = out.Save(files, QStringLiteral("unpack-files.png"), files.chkUnpack) && ok;

    // The packed folder decrypted as it is: the result is an archive, offered for
    // unpacking.
    const QString archive = work.filePath(QStringLiteral("Фото.tar.age"));
    files.txtOut->clear();
    files.SetSource(archive);
    files.chkUnpack->setChecked(false);
    files.cmdNext->click();
    passwordPage.txtPass->setText(password);
    passwordPage.cmdNext->click();
    ok = out.Save(processing, QStringLiteral("unpack-offer.png"), processing.cmdUnpack) && ok;
    // Unpacked beside it, into a folder of its own name that is not there yet.
    QDir().mkpath(work.filePath(QStringLiteral("Фото (2)")));
    processing.show();
    processing.cmdUnpack->click();
    ok = out.Save(processing, QStringLiteral("unpack-done.png"), processing.Command1) && ok;
    passwordPage.txtPass->clear();
    return ok;
}

// The end of a decryption of three files, one of them cut short in a copy: its whole
// reason in the list and in the box below it, with the focus on the list.
bool RenderSeveralFailure(Output& out, const QTemporaryDir& work, const QString& file) {
    const QString password = QStringLiteral("Длинный пароль без повторов");
    const QString folder = work.filePath(QStringLiteral("Сканы за ноябрь"));
    QDir().mkpath(folder);
    CryptMod::NullProgress quiet;
    CryptMod::EncryptOptions age;
    age.format = CryptMod::FileFormat::Age;
    age.workFactor = 12; // quick to open; the wizard reads it from the file
    QStringList sources;
    for (const QString& name : {QStringLiteral("договор.pdf"), QStringLiteral("счет-2026-11.pdf"),
                                QStringLiteral("паспорт.jpg")}) {
        const QString plain = work.filePath(name);
        WriteSample(plain, 300000 + 100000 * sources.size());
        sources << folder + QLatin1Char('/') + name + QStringLiteral(".age");
        if (!CryptMod::EncryptFile(util::ToNativePath(plain), util::ToNativePath(sources.back()),
                                   password.toStdString(), quiet, age)) {
            return false;
        }
    }
    QFile cut(sources[1]);
    if (!cut.resize(cut.size() / 2)) {
        return false;
    }
    wizard::Wizard wizard;
    wizard.OnEnd = [] {};
    wizard.OpenFiles(sources);
    wizard.StartPage().cmdNext->click();
    wizard.FilePage().cmdNext->click();
    wizard::frmStep2& passwordPage = wizard.PasswordPage();
    passwordPage.txtPass->setText(password);
    passwordPage.cmdNext->click();
    wizard::frmProc& processing = wizard.ProcessingPage();
    const bool ok = out.Save(processing, file, processing.results->list);
    passwordPage.txtPass->clear();
    return ok;
}

// A new key file, locked when a passphrase is given; its public key, "" when it could
// not be made.
std::string NewKey(const QString& path, const CryptMod::SecretText* passphrase = nullptr) {
    std::string recipient;
    CryptMod::age::NewIdentityOptions options;
    options.passphrase = passphrase;
    const CryptMod::Result made = CryptMod::age::WriteNewIdentity(
        path.toStdString(),
        [&recipient](const std::string& shown) {
            recipient = shown;
            return 0;
        },
        options);
    return made ? recipient : std::string();
}

// The password page for keys: encrypting to recipients (one line mistyped), decrypting
// a file for a locked key after a wrong passphrase, and the dialog that made a key.
int RenderKeyPages(const QDir& folder, const QString& theme) {
    QTemporaryDir work;
    Output out(folder);
    const QString mine = work.filePath(QStringLiteral("my-key.txt"));
    const QString locked = work.filePath(QStringLiteral("office-key.age"));
    const CryptMod::SecretText passphrase(std::string_view("ключ от офиса"));
    const std::string myKey = NewKey(mine);
    const std::string anna = NewKey(work.filePath(QStringLiteral("anna.txt")));
    const std::string office = NewKey(locked, &passphrase);
    if (myKey.empty() || anna.empty() || office.empty()) {
        std::fprintf(stderr, "cannot make keys in %s\n", qPrintable(work.path()));
        return 1;
    }

    wizard::RememberKeyFile(mine); // "Также для меня" is offered with it

    wizard::Wizard wizard;
    wizard.OnEnd = [] {};
    wizard.State.SetEncryptMode(true);
    wizard.State.Job.format = CryptMod::FileFormat::Age;
    wizard.State.Job.sources = {
        util::ToNativePath(QStringLiteral("/home/anna/Документы/отчет.pdf"))};
    wizard.State.Job.target =
        util::ToNativePath(QStringLiteral("/home/anna/Документы/отчет.pdf.age"));
    wizard::frmStep2& page = wizard.PasswordPage();
    page.chkAge->setChecked(true);
    page.optKeys->setChecked(true);
    page.recipients->txtRecipients->setPlainText(QString::fromStdString(
        "# Анна\n" + anna + "\nssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIExample борис@example\n"));
    page.txtRecipientsFile->setText(QStringLiteral("/home/anna/Документы/отдел.txt"));
    bool ok = out.Save(page, QStringLiteral("keys-recipients-%1.png").arg(theme),
                       page.recipients->txtRecipients);

    // A file for the locked key, tried first with a wrong passphrase.
    const QString plain = work.filePath(QStringLiteral("plain.txt"));
    const QString encrypted = work.filePath(QStringLiteral("letter.age"));
    {
        QFile file(plain);
        file.open(QIODevice::WriteOnly);
        file.write("Velmora");
    }
    CryptMod::NullProgress quiet;
    CryptMod::EncryptOptions toMe;
    toMe.format = CryptMod::FileFormat::Age;
    toMe.recipients = {office};
    ok = static_cast<bool>(CryptMod::EncryptFile(plain.toStdString(), encrypted.toStdString(), {},
                                                 quiet, toMe)) &&
         ok;
    wizard::Wizard decrypting;
    decrypting.OnEnd = [] {};
    decrypting.State.SetEncryptMode(false);
    decrypting.State.Job.sources = {util::ToNativePath(encrypted)};
    decrypting.State.Job.target = util::ToNativePath(work.filePath(QStringLiteral("letter")));
    decrypting.State.TargetChecked = true;
    wizard::frmStep2& keyPage = decrypting.PasswordPage();
    keyPage.show();
    keyPage.keyChooser->txtKeyFile->setText(locked);
    keyPage.keyChooser->txtKeyPass->setText(QStringLiteral("ключ от дома"));
    keyPage.cmdNext->click(); // a real run, which refuses the passphrase
    ok = out.Save(keyPage, QStringLiteral("keys-keyfile-%1.png").arg(theme),
                  keyPage.keyChooser->txtKeyPass) &&
         ok;

    wizard::NewKeyDialog dialog(&page);
    dialog.txtKeyFile->setText(work.filePath(QStringLiteral("velmora-key.txt")));
    dialog.chkProtect->setChecked(true);
    dialog.txtPass1->setText(QStringLiteral("ключ от офиса"));
    dialog.txtPass2->setText(QStringLiteral("ключ от офиса"));
    dialog.cmdCreate->click();
    ok = out.Save(dialog, QStringLiteral("keys-newkey-%1.png").arg(theme), dialog.cmdCopy) && ok;
    return ok ? 0 : 1;
}

// The help the password page gives: the digit-line format's warning beside the age box
// and the strength of a weak password, a password made by «Придумать пароль», the age box
// locked for a folder with its reason, and «Также для меня» locked with its reason.
int RenderPasswordHelp(const QDir& folder, const QString& theme) {
    QTemporaryDir work;
    Output out(folder);
    out.SheetOnly();
    wizard::Wizard wizard;
    wizard.OnEnd = [] {};
    wizard.State.SetEncryptMode(true);
    wizard.State.Job.format = CryptMod::FileFormat::DigitLines;
    wizard.State.Job.sources = {
        util::ToNativePath(QStringLiteral("/home/anna/Документы/отчет.pdf"))};
    wizard.State.Job.target =
        util::ToNativePath(QStringLiteral("/home/anna/Документы/отчет.pdf.txt"));
    wizard::frmStep2& page = wizard.PasswordPage();
    page.chkAge->setChecked(false);
    page.chkShowSym->setChecked(true);
    page.txtPass->setText(QStringLiteral("anna1990"));
    bool ok = out.Save(page, {}, page.txtPass);

    page.chkAge->setChecked(true);
    page.cmdMakePassword->click();
    ok = out.Save(page, {}, page.cmdMakePassword) && ok;
    page.txtPass->clear();

    const QString photos = work.filePath(QStringLiteral("Фото"));
    QDir().mkpath(photos);
    wizard::Wizard packing;
    packing.OnEnd = [] {};
    packing.State.SetEncryptMode(true);
    packing.State.Job.format = CryptMod::FileFormat::Age;
    packing.State.Job.sources = {util::ToNativePath(photos)};
    packing.State.Job.target = util::ToNativePath(photos + QStringLiteral(".tar.age"));
    wizard::frmStep2& folderPage = packing.PasswordPage();
    folderPage.txtPass->setText(QStringLiteral("Длинный пароль без повторов"));
    ok = out.Save(folderPage, {}, folderPage.txtPass) && ok;
    folderPage.txtPass->clear();

    page.optKeys->setChecked(true);
    ok = out.Save(page, {}, page.recipients->txtRecipients) && ok;
    return out.WriteSheet(theme + QStringLiteral(".png")) && ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // The settings of this run only: the keys and formats the pages use here are not
    // remembered for the user.
    const QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication application(argc, argv);
    if (argc == 4 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--keys")) {
        const QString theme = QString::fromLocal8Bit(argv[3]);
        if (!ApplyTheme(theme)) {
            std::fprintf(stderr, "usage: render_pages --keys OUTPUT_FOLDER light|dark\n");
            return 2;
        }
        platform::InstallRussianTranslation(application);
        return RenderKeyPages(QDir(QString::fromLocal8Bit(argv[2])), theme);
    }
    if (argc == 4 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--password")) {
        const QString theme = QString::fromLocal8Bit(argv[3]);
        if (!ApplyTheme(theme)) {
            std::fprintf(stderr, "usage: render_pages --password OUTPUT_FOLDER light|dark\n");
            return 2;
        }
        platform::InstallRussianTranslation(application);
        return RenderPasswordHelp(QDir(QString::fromLocal8Bit(argv[2])), theme);
    }
    const bool several = argc == 5 && QString::fromLocal8Bit(argv[4]) == QLatin1String("several");
    const bool failure = argc == 5 && QString::fromLocal8Bit(argv[4]) == QLatin1String("failure");
    if ((argc != 2 && argc != 4 && !several && !failure) ||
        (argc >= 4 && !ApplyTheme(QString::fromLocal8Bit(argv[2])))) {
        std::fprintf(stderr, "usage: render_pages OUTPUT_FOLDER [light|dark|large SHEET_NAME "
                             "[several|failure]]\n"
                             "       render_pages --keys|--password OUTPUT_FOLDER light|dark\n");
        return 2;
    }
    platform::InstallRussianTranslation(application);
    Output out(QDir(QString::fromLocal8Bit(argv[1])));
    QTemporaryDir work;
    if (failure) {
        return RenderSeveralFailure(out, work,
                                    QString::fromLocal8Bit(argv[3]) + QStringLiteral(".png"))
                   ? 0
                   : 1;
    }
    if (argc >= 4) {
        out.SheetOnly();
    }
    if (several) {
        const bool ok = RenderSeveral(out, work);
        return out.WriteSheet(QString::fromLocal8Bit(argv[3]) + QStringLiteral(".png")) && ok ? 0
                                                                                              : 1;
    }

    wizard::Wizard wizard;
    wizard.OnEnd = [] {};
    bool ok =
        out.Save(wizard.StartPage(), QStringLiteral("page1-start.png"), wizard.StartPage().op[0]);

    wizard.StartPage().op[0]->setChecked(true);
    wizard.StartPage().cmdNext->click();
    wizard::frmStep1& files = wizard.FilePage();
    wizard.State.Job.format = CryptMod::FileFormat::Age;
    files.txtIn->setText(QStringLiteral("/home/anna/Документы/отчет.pdf"));
    files.txtOut->setText(QStringLiteral("/home/anna/Документы/отчет.pdf.age"));
    // On a browse button: the focus mark, and the default frame on the button Enter presses.
    ok = out.Save(files, QStringLiteral("page2-files.png"), files.cmdViewIn) && ok;

    wizard::frmStep2& password = wizard.PasswordPage();
    password.chkShowSym->setChecked(true);
    password.chkAge->setChecked(true);
    password.txtPass->setText(QStringLiteral("Длинный пароль без повторов"));
    ok = out.Save(password, QStringLiteral("page3-password.png"), password.txtPass) && ok;

    // A real decryption, so that the last page shows its outcome.
    const QString plain = work.filePath(QStringLiteral("plain.txt"));
    const QString encrypted = work.filePath(QStringLiteral("encrypted.txt"));
    {
        QFile file(plain);
        file.open(QIODevice::WriteOnly);
        file.write("Velmora");
    }
    CryptMod::NullProgress quiet;
    CryptMod::EncryptFile(plain.toStdString(), encrypted.toStdString(),
                          "Длинный пароль без повторов", quiet);
    wizard.State.SetEncryptMode(false);
    wizard.State.Job.sources = {util::ToNativePath(encrypted)};
    wizard.State.Job.target = util::ToNativePath(work.filePath(QStringLiteral("result.txt")));
    wizard.State.Password = QStringLiteral("Длинный пароль без повторов");
    wizard::frmProc& processing = wizard.ProcessingPage();
    processing.show();
    processing.Go();
    ok = out.Save(processing, QStringLiteral("page4-result.png")) && ok;
    if (argc == 4) {
        ok = out.WriteSheet(QString::fromLocal8Bit(argv[3]) + QStringLiteral(".png")) && ok;
    }
    return ok ? 0 : 1;
}
