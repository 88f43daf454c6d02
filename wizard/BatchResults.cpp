#include "BatchResults.h"

#include "Twips.h"
#include "WizardPage.h"
#include "cipher/text/FailureText.h"
#include "util/NativePath.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include <array>

namespace wizard {

BatchResults::BatchResults(QWidget* page) : QWidget(page) {
    setObjectName(QStringLiteral("batchResults"));
    WizardPage::SetBackground(this, Qt::white);
    Place(this, 120, 1320, 6855, 2295);
    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("lstResults"));
    list->setAccessibleName(QStringLiteral("Итоги по файлам"));
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Файл"), QStringLiteral("Итог")});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(true);
    list->setColumnWidth(0, Px(2760));
    // The header takes the page's light look, not the desktop's, like the boxes do.
    list->header()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: #f0f0f0; color: #000000;"
                       " border: 1px solid #a0a0a0; padding: 1px 4px; }"));
    Place(list, 0, 0, 6855, 1800);
    cmdOpenFolder = new QPushButton(QStringLiteral("От&крыть папку"), this);
    cmdOpenFolder->setObjectName(QStringLiteral("cmdOpenFolder"));
    cmdOpenFolder->setAccessibleName(QStringLiteral("Открыть папку с результатами"));
    cmdOpenFolder->setAutoDefault(false);
    WizardPage::SetColor(cmdOpenFolder, Peach);
    Place(cmdOpenFolder, 0, 1920, 2295, 375);
}

void BatchResults::Show(const std::vector<CryptMod::BatchItem>& items,
                        const std::vector<CryptMod::BatchOutcome>& outcomes, bool encrypt) {
    list->clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* row = new QTreeWidgetItem(list);
        const QString source = util::ShownPath(items[i].source);
        row->setText(0, util::ShownPath(items[i].source.filename()));
        row->setToolTip(0, source);
        row->setText(1, OutcomeText(i < outcomes.size() ? &outcomes[i] : nullptr, encrypt));
        row->setToolTip(1, row->text(1));
    }
}

QString ReadableSize(std::uint64_t bytes) {
    if (bytes < 1024) {
        return QStringLiteral("%1 байт").arg(bytes);
    }
    static const std::array<QString, 4> units = {QStringLiteral("КБ"), QStringLiteral("МБ"),
                                                 QStringLiteral("ГБ"), QStringLiteral("ТБ")};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QLatin1Char(' ') + units[unit];
}

QString BatchProgressText(std::size_t index, std::size_t count, std::uint64_t total,
                          std::uint64_t done) {
    const std::size_t shown = index < count ? index + 1 : count;
    return QStringLiteral("Файл %1 из %2 · %3 из %4")
        .arg(shown)
        .arg(count)
        .arg(ReadableSize(done), ReadableSize(total));
}

QString OutcomeText(const CryptMod::BatchOutcome* outcome, bool encrypt) {
    if (outcome == nullptr) {
        return QStringLiteral("не обработан");
    }
    if (outcome->skipped) {
        return QStringLiteral("пропущен: результат уже был и оставлен");
    }
    if (!outcome->fault) {
        return encrypt ? QStringLiteral("зашифрован") : QStringLiteral("расшифрован");
    }
    if (outcome->fault->cause == CryptMod::Cause::Stopped) {
        return QStringLiteral("остановлен: файл-приемник не изменен");
    }
    return QStringLiteral("ошибка: ") + QString::fromStdString(CryptMod::Describe(*outcome->fault));
}

} // namespace wizard
