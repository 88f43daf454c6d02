#include "frmStep1.h"

#include "PathEdit.h"
#include "TargetName.h"
#include "Twips.h"
#include "Wizard.h"
#include "cipher/jobs/ResultName.h"
#include "cipher/text/FailureText.h"
#include "cipher/text/ShownName.h"
#include "frmStart.h"
#include "frmStep2.h"
#include "platform/ComDlg.h"
#include "platform/MessageBox.h"
#include "util/NativePath.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

namespace wizard {
namespace {

QString AllFilesFilter() {
    return QStringLiteral("Все файлы") + QChar(u'\0') + QStringLiteral("*.*");
}

// Whether the path, taken literally, names a folder (or a link to one).
bool FolderThere(const QString& path) {
    std::error_code ec;
    return std::filesystem::is_directory(util::ToNativePath(path), ec);
}

// "~" and "~/..." name the home folder, as in a shell; anything else stays as typed.
QString ExpandHome(const QString& path) {
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

} // namespace

frmStep1::frmStep1(Wizard& wizard) : WizardPage(wizard, QStringLiteral("frmStep1"), true) {
    Label4 = AddLabel(QStringLiteral("Label4"),
                      QStringLiteral("Задайте обрабатываемый файл и файл, куда будет записан "
                                     "результат шифрования/ дешифрования. Для явного выбора файла "
                                     "нажмите \"Обзор\"."),
                      120, 720, 6855, 975);
    Label2 =
        AddLabel(QStringLiteral("Label2"),
                 QStringLiteral("&Выберите файл, с которым будет проводиться выбранное действие:"),
                 120, 1440, 6855, 255);
    txtIn = new PathEdit(this, QStringLiteral("txtIn"));
    Place(txtIn, 120, 1800, 6855, 285);
    // Two different Alt+letters for the two browse buttons, and two different names for
    // screen readers.
    const auto browseButton = [this](const QString& name, const QString& caption,
                                     const QString& accessibleName, int top) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        button->setAccessibleName(accessibleName);
        SetColor(button, Peach);
        Place(button, 5880, top, 1095, 375);
        return button;
    };
    cmdViewIn = browseButton(QStringLiteral("cmdViewIn"), QStringLiteral("О&бзор..."),
                             QStringLiteral("Обзор: файл-источник"), 2160);
    Label3 = AddLabel(QStringLiteral("Label3"),
                      QStringLiteral("&Укажите файл, куда будет записан результат:"), 120, 2520,
                      6015, 255);
    txtOut = new PathEdit(this, QStringLiteral("txtOut"));
    Place(txtOut, 120, 2880, 6855, 285);
    cmdViewOut = browseButton(QStringLiteral("cmdViewOut"), QStringLiteral("Об&зор..."),
                              QStringLiteral("Обзор: файл-приемник"), 3240);
    NameAfter(txtIn, Label2);
    NameAfter(txtOut, Label3);
    txtIn->Dropped = [this](const QString& path) { SetSource(path); };
    setAcceptDrops(true);
    Label5 = AddLabel(QStringLiteral("Label5"),
                      QStringLiteral("Для продолжения нажмите \"Далее\"."), 120, 4680, 5175, 255);

    // Beside one file: a folder, or several files, as the source.
    cmdFolderIn = browseButton(QStringLiteral("cmdFolderIn"), QStringLiteral("П&апка..."),
                               QStringLiteral("Обзор: папка-источник"), 2160);
    Place(cmdFolderIn, 4680, 2160, 1095, 375);
    cmdFolderIn->setToolTip(QStringLiteral("Зашифровать целую папку в один файл"));
    txtIn->DroppedSeveral = [this](const QStringList& paths) { SetSources(paths); };
    lblFiles = AddLabel(QStringLiteral("lblFiles"), QStringLiteral("Выбранные &файлы:"), 120, 3720,
                        6855, 255);
    lstIn = new QListWidget(this);
    lstIn->setObjectName(QStringLiteral("lstIn"));
    Place(lstIn, 120, 3960, 6855, 615);
    NameAfter(lstIn, lblFiles);
    lblFolderWhy = AddLabel(QStringLiteral("lblFolderWhy"),
                            QStringLiteral("Папка будет упакована в один архив (tar) и "
                                           "зашифрована в формате age: цифровые строки "
                                           "подходят только для отдельных файлов."),
                            120, 3720, 6855, 615);
    chkUnpack = new QCheckBox(QStringLiteral("&Распаковать в папку"), this);
    chkUnpack->setObjectName(QStringLiteral("chkUnpack"));
    chkUnpack->setAccessibleName(QStringLiteral("Распаковать в папку"));
    chkUnpack->setAccessibleDescription(
        QStringLiteral("Файл хранит упакованную папку: она будет восстановлена целиком"));
    chkUnpack->setToolTip(chkUnpack->accessibleDescription());
    chkUnpack->setChecked(true);
    SetBackground(chkUnpack, Qt::white);
    Place(chkUnpack, 120, 3720, 6855, 255);
    for (QWidget* extra : {static_cast<QWidget*>(lblFiles), static_cast<QWidget*>(lstIn),
                           static_cast<QWidget*>(lblFolderWhy), static_cast<QWidget*>(chkUnpack)}) {
        extra->hide();
    }

    // As the controls sit on the page, top to bottom: what the page has beyond one file
    // joins the one-file order where it is shown, before the buttons at the bottom.
    setTabOrder(txtIn, cmdViewIn);
    setTabOrder(cmdViewIn, cmdFolderIn);
    setTabOrder(cmdFolderIn, txtOut);
    setTabOrder(txtOut, cmdViewOut);
    setTabOrder(cmdViewOut, chkUnpack);
    setTabOrder(chkUnpack, lstIn);
    setTabOrder(lstIn, cmdNext);
    setTabOrder(cmdNext, cmdBack);
    setTabOrder(cmdBack, cmdExit);
    setTabOrder(cmdExit, cmdHelp);

    // A source typed by hand gets a proposed target as one given by the desktop does.
    connect(txtIn, &QLineEdit::textEdited, this, [this] { SourceTyped(); });
    connect(cmdViewIn, &QPushButton::clicked, this, [this] {
        // One file or several, as the user selects them.
        const QStringList paths = ComDlg::ShowOpenFilesDialogInDir(
            this, AllFilesFilter(), QStringLiteral("Выбор файла-источника"),
            BrowseFolder(SeveralSources() ? sources_.constFirst() : txtIn->text(), txtOut->text()));
        if (!paths.isEmpty()) {
            SetSources(paths);
        }
    });
    connect(cmdFolderIn, &QPushButton::clicked, this, [this] {
        const QString path = ComDlg::ShowFolderDialogInDir(
            this, QStringLiteral("Выбор папки-источника"),
            BrowseFolder(SeveralSources() ? sources_.constFirst() : txtIn->text(), txtOut->text()));
        if (!path.isEmpty()) {
            SetSource(path);
        }
    });
    connect(cmdViewOut, &QPushButton::clicked, this, [this] {
        // Several sources have a folder for their results; one source a file.
        const QString path =
            SeveralSources() || (!chkUnpack->isHidden() && chkUnpack->isChecked())
                ? ComDlg::ShowFolderDialogInDir(this, QStringLiteral("Выбор папки-приемника"),
                                                BrowseFolder(txtOut->text(), QString()))
                : ComDlg::ShowSaveDialogInDir(
                      this, AllFilesFilter(), QStringLiteral("Выбор файла-приемника"),
                      QStringLiteral("*.*"), BrowseFolder(txtOut->text(), txtIn->text()));
        if (!path.isEmpty()) {
            txtOut->setText(path);
        }
    });
    connect(chkUnpack, &QCheckBox::toggled, this, [this] {
        ProposeTarget();
        ShowSourceKind();
    });
    connect(cmdBack, &QPushButton::clicked, this, [this] {
        wizard_.StartPage().show();
        hide();
    });
    connect(cmdNext, &QPushButton::clicked, this, [this] { Next(); });
}

bool frmStep1::Next() {
    using platform::MsgKind;
    if (txtIn->text().isEmpty() || txtOut->text().isEmpty()) {
        platform::MsgBox("Необходимо указать файл источник и файл приемник!",
                         MsgKind::OkExclamation);
        return false;
    }
    if (SeveralSources()) {
        return NextWithSeveral();
    }
    TakeTypedPaths();
    // The paths are taken literally: "?" and "*" are ordinary characters of a name here;
    // preflight says whether they name a source.
    CryptMod::Job job = wizard_.State.Job;
    job.sources = {util::ToNativePath(txtIn->text())};
    job.target = util::ToNativePath(txtOut->text());
    job.into.reset();
    job.unpack = !chkUnpack->isHidden() && chkUnpack->isChecked();
    if (folder_) {
        job.format = CryptMod::FileFormat::Age; // a folder is packed: only age holds it
    }
    if (!TakeJob(std::move(job), false)) {
        return false;
    }
    ToPasswordPage();
    return true;
}

bool frmStep1::NextWithSeveral() {
    using platform::MsgKind;
    txtOut->setText(ExpandHome(txtOut->text()));
    CryptMod::Job job = wizard_.State.Job;
    job.sources.clear();
    for (const QString& source : sources_) {
        job.sources.push_back(util::ToNativePath(source));
    }
    job.into = util::ToNativePath(txtOut->text());
    job.target.clear();
    job.unpack = false;
    if (!TakeJob(std::move(job), false)) {
        return false;
    }
    ToPasswordPage();
    return true;
}

namespace {

// What the page says about a job, a source or a result that will not do: its own words
// where it has them, else the engine's.
std::string RefusalText(const CryptMod::Failure& refused, bool folderChosen, bool encrypt,
                        bool several) {
    using CryptMod::Cause;
    // Among several sources, the one that is not there is named.
    const std::string missing = several ? "Файл-источник не найден!" +
                                              std::string(platform::DoubleBreak) +
                                              CryptMod::ShownName(refused.path)
                                        : "Файл-источник не найден!";
    switch (refused.cause) {
    case Cause::OpenSource:
        return folderChosen ? "Папка-источник не найдена!" : missing;
    case Cause::SourceIsDir:
        if (folderChosen && !encrypt) {
            return "Папку можно только зашифровать: выберите на первой странице "
                   "\"Зашифровать файл\".";
        }
        return missing;
    case Cause::FolderNeedsAge:
        // A typed path of a folder names no file; a folder chosen as one is written in age.
        return folderChosen ? CryptMod::Describe(refused) : missing;
    case Cause::IntoMissing:
    case Cause::IntoNotFolder:
    case Cause::IntoUnreachable:
        return "Папка-приемник не найдена!";
    case Cause::UnpackFolderExists:
        // The archive goes into a new folder: nothing there is ever replaced or mixed in.
        return "Папка для распаковки уже существует. Укажите новое имя папки.";
    default:
        return CryptMod::Describe(refused);
    }
}

// A source that is not a file to take stops the page, one source or several.
bool IsMissingSource(const CryptMod::Fault& refused) {
    return refused && (refused->cause == CryptMod::Cause::OpenSource ||
                       refused->cause == CryptMod::Cause::SourceIsDir);
}

std::string FileNameOf(const std::filesystem::path& path) {
    return CryptMod::ShownName(path.filename());
}

} // namespace

bool frmStep1::TakeJob(CryptMod::Job job, bool namedQuestion) {
    using platform::MsgAnswer;
    using platform::MsgKind;
    // Anything at a result's path is asked about: a file, a link, a FIFO, a device. The
    // answers are the run's leave to replace; what was not asked about is never
    // replaced, not even when it appears during the run.
    job.existing = CryptMod::ExistingResults::AsAnswered;
    job.answers.clear();
    const bool several = job.into.has_value();
    const auto refuse = [&](const CryptMod::Failure& refused) {
        platform::MsgBox(RefusalText(refused, folder_, job.Encrypting(), several),
                         MsgKind::OkExclamation);
        return false;
    };
    CryptMod::Plan plan;
    if (const CryptMod::Result planned = CryptMod::Preflight(WithoutKeys(job), plan); !planned) {
        return refuse(planned.failure());
    }
    // A folder is a source only where it was chosen as one («Папка...», a drop): a typed
    // path of a folder names no file.
    for (CryptMod::PlannedItem& item : plan.items) {
        if (item.kind == CryptMod::ItemKind::Folder && !folder_) {
            item.refused = CryptMod::Failure{CryptMod::Cause::SourceIsDir, item.source, EISDIR};
        }
    }
    if (several) {
        // A source that is not there stops the page; what else will not do fails in the
        // list of outcomes, and the rest runs.
        const auto missing =
            std::ranges::find_if(plan.items, [](const CryptMod::PlannedItem& item) {
                return IsMissingSource(item.refused);
            });
        if (missing != plan.items.end()) {
            return refuse(*missing->refused);
        }
        if (const CryptMod::Failure* blocked = plan.Blocked()) {
            return refuse(*blocked);
        }
        AskAboutResults(plan, job);
    } else {
        const CryptMod::PlannedItem& item = plan.items.front();
        if (item.targetExists) {
            const std::string question =
                namedQuestion ? "Файл-приемник «" + FileNameOf(item.target) +
                                    "» уже существует. Удалить его и записать новый?"
                              : "Файл-приемник уже существует. Удалить его и записать новый?";
            if (platform::MsgBox(question, MsgKind::YesNoInformation) == MsgAnswer::No) {
                return false;
            }
            job.answers[item.target] = true;
        }
        if (const CryptMod::Failure* blocked = plan.Blocked()) {
            return refuse(*blocked);
        }
    }
    wizard_.State.Job = std::move(job);
    wizard_.State.TargetChecked = true;
    return true;
}

void frmStep1::AskAboutResults(const CryptMod::Plan& plan, CryptMod::Job& job) {
    // Each result already there is asked about, unless an answer "for all" was given:
    // what was not agreed to is left as it is, with its source.
    std::optional<bool> forAll;
    for (const CryptMod::PlannedItem& item : plan.items) {
        if (item.refused || !item.targetExists) {
            continue;
        }
        if (!forAll) {
            const platform::MsgAnswer answer =
                platform::MsgBox("Файл-приемник «" + FileNameOf(item.target) +
                                     "» уже существует. Удалить его и записать новый?",
                                 platform::MsgKind::YesNoAllInformation);
            if (answer == platform::MsgAnswer::YesToAll || answer == platform::MsgAnswer::NoToAll) {
                forAll = answer == platform::MsgAnswer::YesToAll;
            }
            job.answers[item.target] = forAll ? *forAll : answer == platform::MsgAnswer::Yes;
            continue;
        }
        job.answers[item.target] = *forAll;
    }
}

void frmStep1::ToPasswordPage() {
    frmStep2& password = wizard_.PasswordPage();
    password.show();
    hide();
    // Changing the box runs its handler, which sets the mask to match.
    password.chkShowSym->setChecked(wizard_.State.EncryptMode());
}

bool frmStep1::ConfirmTarget() {
    if (wizard_.State.TargetChecked) {
        return true;
    }
    CryptMod::Job& job = wizard_.State.Job;
    std::error_code ec;
    if (job.unpack && std::filesystem::exists(std::filesystem::symlink_status(job.target, ec))) {
        // The last run made the folder (or something took its name since): an unpacking
        // never goes into it, so the run goes on to a new one, as this page would name it.
        if (txtOut->text() == proposedTarget_) {
            ProposeTarget();
        } else {
            txtOut->setText(util::FromNativePath(CryptMod::FreeName(job.target)));
        }
        job.target = util::ToNativePath(txtOut->text());
    }
    return TakeJob(job, false);
}

QString frmStep1::BrowseFolder(const QString& box, const QString& other) {
    for (const QString& path : {box, other}) {
        if (path.isEmpty()) {
            continue;
        }
        const QFileInfo typed(ExpandHome(path));
        const QString folder = typed.isDir() ? typed.absoluteFilePath() : typed.absolutePath();
        if (QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return {};
}

void frmStep1::TakeTypedPaths() {
    const bool proposed = txtOut->text() == proposedTarget_;
    txtIn->setText(ExpandHome(txtIn->text()));
    txtOut->setText(ExpandHome(txtOut->text()));
    if (proposed) {
        proposedTarget_ = txtOut->text(); // still the wizard's proposal, not a typed one
    }
}

void frmStep1::SetSource(const QString& path) {
    sources_.clear();
    folder_ = FolderThere(path);
    txtIn->setText(path);
    ShowSourceKind();
    ProposeTarget();
}

void frmStep1::SetSources(const QStringList& paths) {
    if (paths.size() == 1) {
        SetSource(paths.constFirst());
        return;
    }
    if (paths.isEmpty()) {
        return;
    }
    if (std::any_of(paths.begin(), paths.end(), FolderThere)) {
        platform::MsgBox("Папку можно выбрать только одну и без других файлов.",
                         platform::MsgKind::OkExclamation);
        return;
    }
    sources_ = paths;
    folder_ = false;
    // The box names them all, as the desktop's file dialogs do: "a.pdf" "b.pdf".
    QStringList names;
    for (const QString& path : paths) {
        names << QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"');
    }
    txtIn->setText(names.join(QLatin1Char(' ')));
    lstIn->clear();
    for (const QString& path : paths) {
        lstIn->addItem(util::ShownPath(QDir::toNativeSeparators(path)));
    }
    ShowSourceKind();
    ProposeTarget();
}

void frmStep1::SourceTyped() {
    if (SeveralSources() || folder_) {
        sources_.clear();
        folder_ = false;
    }
    ShowSourceKind();
    ProposeTarget();
}

void frmStep1::ShowSourceKind() {
    const bool several = SeveralSources();
    const bool encrypt = wizard_.State.EncryptMode();
    if (several) {
        Label1->setText(encrypt ? QStringLiteral("Зашифровать файлы")
                                : QStringLiteral("Расшифровать файлы"));
    } else if (folder_) {
        Label1->setText(encrypt ? QStringLiteral("Зашифровать папку")
                                : QStringLiteral("Расшифровать папку"));
    } else {
        Label1->setText(encrypt ? QStringLiteral("Зашифровать файл")
                                : QStringLiteral("Расшифровать файл"));
    }
    const bool unpack = !several && !folder_ && !wizard_.State.EncryptMode() &&
                        CryptMod::NamesPackedFolder(util::ToNativePath(txtIn->text()));
    lblFiles->setVisible(several);
    lstIn->setVisible(several);
    lblFolderWhy->setVisible(folder_ && !several);
    chkUnpack->setVisible(unpack);
    const bool intoFolder = several || (unpack && chkUnpack->isChecked());
    Label3->setText(intoFolder ? QStringLiteral("&Укажите папку, куда будут записаны результаты:")
                               : QStringLiteral("&Укажите файл, куда будет записан результат:"));
    NameAfter(txtOut, Label3);
    cmdViewOut->setAccessibleName(intoFolder ? QStringLiteral("Обзор: папка-приемник")
                                             : QStringLiteral("Обзор: файл-приемник"));
}

void frmStep1::ProposeTarget() {
    if (txtIn->text().isEmpty() ||
        (!txtOut->text().isEmpty() && txtOut->text() != proposedTarget_)) {
        return;
    }
    const WizardState& state = wizard_.State;
    if (SeveralSources()) {
        proposedTarget_ = ProposedFolder(sources_);
    } else if (folder_) {
        proposedTarget_ = PackedFolderTarget(txtIn->text());
    } else if (!chkUnpack->isHidden() && chkUnpack->isChecked()) {
        proposedTarget_ = ProposedUnpackFolder(txtIn->text());
    } else {
        proposedTarget_ = ProposedTarget(txtIn->text(), state.EncryptMode(), state.AgeFormat());
    }
    txtOut->setText(proposedTarget_);
}

bool frmStep1::FollowFormat() {
    if (SeveralSources()) {
        // The folder stays; the results' names change, and those there are asked about
        // again before the run.
        wizard_.State.TargetChecked = false;
        return true;
    }
    const QString before = txtOut->text();
    if (before.isEmpty() || before != proposedTarget_) {
        return true; // typed by the user: the user's choice stands
    }
    ProposeTarget();
    if (txtOut->text() == before) {
        return true;
    }
    CryptMod::Job job = wizard_.State.Job;
    job.target = util::ToNativePath(txtOut->text());
    if (!TakeJob(std::move(job), true)) {
        txtOut->setText(before);
        proposedTarget_ = before;
        return false;
    }
    return true;
}

void frmStep1::FileDropped(const QString& path) {
    SetSource(path);
}

void frmStep1::FilesDropped(const QStringList& paths) {
    SetSources(paths);
}

void frmStep1::showEvent(QShowEvent* event) {
    // The operation may have changed on the start page since the target was proposed.
    ShowSourceKind();
    ProposeTarget();
    WizardPage::showEvent(event);
}

QWidget* frmStep1::FocusOnOpen() {
    return txtIn;
}

} // namespace wizard
