/*
 * Builds the wizard's first page: a welcome text, two radio options that choose encryption or
 * decryption, a red status mark and a version line. The constructor also fills start-up values in
 * the wizard's State, such as line breaks and the Windows folder. Next writes the chosen mode into
 * that State before it shows the file page, so that page titles itself from it. A path dropped
 * here goes straight to the wizard.
 */
#include "frmStart.h"

#include "Twips.h"
#include "Wizard.h"
#include "app/Version.h"
#include "frmStep1.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"

#include <QLabel>
#include <QRadioButton>

namespace wizard {

frmStart::frmStart(Wizard& wizard) : WizardPage(wizard, QStringLiteral("frmStart"), true) {
    Label1->setText(QStringLiteral("Добро пожаловать в Velmora!"));
    Place(Label1, 120, 120, 6855, 495);
    Label3 =
        AddLabel(QStringLiteral("Label3"),
                 QStringLiteral("Программа Velmora позволяет шифровать/дешифровывать файлы "
                                "шифром Вернама. Стойкость этого шифра достаточно высока, если "
                                "пароль достаточно длинный и не содержит повторов. Для вызовы "
                                "дополнительной справки нажмите \"Помощь\"."),
                 120, 720, 6855, 975);
    Label2 = AddLabel(QStringLiteral("Label2"),
                      QStringLiteral("Укажите выполняемое действие и нажмите \"Далее\"."), 120,
                      1680, 6855, 255);
    // Each option gets the object name "op(index)", a white background and the given top edge.
    // Both buttons share this page as parent, so Qt makes them one exclusive group.
    const auto option = [this](int index, const QString& text, int top) {
        auto* button = new QRadioButton(text, this);
        button->setObjectName(QStringLiteral("op(%1)").arg(index));
        SetBackground(button, Qt::white);
        Place(button, 360, top, 2055, 255);
        return button;
    };
    op[0] = option(0, QStringLiteral("&Зашифровать файл"), 2040);
    op[1] = option(1, QStringLiteral("&Расшифровать файл"), 2400);
    // Encrypt is checked from the start, so one option is always set. That lets cmdNext_Click and
    // FocusOnOpen read only op[0].
    op[0]->setChecked(true);

    lblStat = AddLabel(QStringLiteral("lblStat"), QStringLiteral("Beta 2"), 4200, 4560, 2775, 375);
    lblStat->setFont(TitleFont());
    lblStat->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QPalette red = lblStat->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    lblStat->setPalette(red);
    lblVersion = AddLabel(QStringLiteral("lblVersion"), {}, 120, 4680, 3855, 255);

    // The first page has nothing to go back to.
    cmdBack->setEnabled(false);
    setAcceptDrops(true);
    setTabOrder(op[0], op[1]);
    setTabOrder(op[1], cmdNext);
    setTabOrder(cmdNext, cmdBack);
    setTabOrder(cmdBack, cmdExit);
    setTabOrder(cmdExit, cmdHelp);
    connect(cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });

    // The program's start-up, when this first page loads.
    wizard_.State.LineBreak = QString::fromUtf8(platform::LineBreak.data(),
                                                static_cast<qsizetype>(platform::LineBreak.size()));
    // DoubleBreak is built from LineBreak, so LineBreak must be set first. A one-character break
    // gives a two-character pair.
    wizard_.State.DoubleBreak = wizard_.State.LineBreak + wizard_.State.LineBreak;
    lblVersion->setText(QStringLiteral("Версия программы: %1.%2.%3")
                            .arg(VELMORA_VERSION_MAJOR)
                            .arg(VELMORA_VERSION_MINOR)
                            .arg(VELMORA_VERSION_PATCH));
    wizard_.State.WindowsDir = Module::GetWinDir();
}

void frmStart::cmdNext_Click() {
    // The file page titles itself after the operation and its sources as it shows.
    wizard_.State.SetEncryptMode(op[0]->isChecked());
    frmStep1& files = wizard_.FilePage();
    files.show();
    hide();
}

void frmStart::FileDropped(const QString& path) {
    wizard_.OpenFile(path);
}

void frmStart::FilesDropped(const QStringList& paths) {
    wizard_.OpenFiles(paths);
}

QWidget* frmStart::FocusOnOpen() {
    // The selected option.
    return op[0]->isChecked() ? op[0] : op[1];
}

} // namespace wizard
