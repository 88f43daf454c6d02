/*
 * Builds the results panel shown after a batch: a two-column list of file and outcome, a read-only
 * box with the current row's full text, and a button to open the folder. A delegate wraps cell
 * text and sizes rows to fit it; a header resize lays the items out again so that row heights
 * follow the new widths. Show fills one row per item, and SetOutcome fills or refreshes one row
 * and marks real failures in its outcome cell's UserRole data, which ShowFirstFailure reads. The
 * free functions build the Russian texts for sizes, progress and outcomes.
 */
#include "BatchResults.h"

#include "Twips.h"
#include "WizardPage.h"
#include "cipher/text/FailureText.h"
#include "cipher/text/WarningText.h"
#include "util/NativePath.h"

#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <cmath>

namespace wizard {
namespace {

constexpr int OutcomeColumn = 1;

// SetOutcome sets this flag only for a fault other than Stopped.
bool IsFailure(const QTreeWidgetItem& row) {
    return row.data(OutcomeColumn, Qt::UserRole).toBool();
}

// Cells that wrap their text, long names and paths too, and rows as high as that takes
// (a tree view's own rows stay one line high, and a word longer than the cell is cut).
class WrappingDelegate final : public QStyledItemDelegate {
public:
    explicit WrappingDelegate(QTreeWidget& list) : QStyledItemDelegate(&list), list_(list) {}

    // The height is the larger of the style's one-line hint and the wrapped text's height plus a
    // margin above and below. The text is wrapped to the column width less both margins; a
    // 200-pixel column with margin 3 wraps at 194.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QSize line = QStyledItemDelegate::sizeHint(option, index);
        const int width = list_.header()->sectionSize(index.column()) - 2 * Margin(cell);
        // Rounded up, so a fractional height never clips the last line.
        const int height = static_cast<int>(std::ceil(TextHeight(cell.text, cell.font, width)));
        return {line.width(), std::max(line.height(), height + 2 * Margin(cell))};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The text is taken out so the style draws only the background, selection and focus; the
        // text is then drawn wrapped over it.
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QString text = cell.text;
        cell.text.clear();
        QStyle* style = cell.widget != nullptr ? cell.widget->style() : list_.style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        // Inset by the same margin the size hint counted, on the left, top and right.
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget)
                               .adjusted(Margin(cell), Margin(cell), -Margin(cell), 0);
        painter->save();
        painter->setFont(cell.font);
        // The pen follows the cell's state: highlighted text for a selected row, disabled colours
        // for a disabled one.
        painter->setPen(cell.palette.color(
            cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
            cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QRectF(area), text, Wrapping());
        painter->restore();
    }

private:
    static QTextOption Wrapping() {
        QTextOption wrapping;
        // Breaks at word boundaries, and inside a word that is wider than the line.
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return wrapping;
    }
    static int Margin(const QStyleOptionViewItem& cell) {
        // Without a widget the margin is a fixed 2.
        const QStyle* style = cell.widget != nullptr ? cell.widget->style() : nullptr;
        return style == nullptr
                   ? 2
                   : style->pixelMetric(QStyle::PM_FocusFrameHMargin, &cell, cell.widget) + 1;
    }
    // Lays the text out line by line at the given width and adds up the heights. The width is kept
    // at least 1, so a column narrower than its margins still yields lines.
    static qreal TextHeight(const QString& text, const QFont& font, int width) {
        QTextLayout layout(text, font);
        layout.setTextOption(Wrapping());
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(width, 1));
            height += line.height();
        }
        layout.endLayout();
        return height;
    }

    QTreeWidget& list_;
};

} // namespace

// Place and Px take the figures given here for positions and sizes.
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
    // A long outcome takes as many lines as it needs rather than being cut.
    list->setWordWrap(true);
    list->setUniformRowHeights(false);
    list->setTextElideMode(Qt::ElideNone);
    list->setItemDelegate(new WrappingDelegate(*list));
    // Row heights depend on column widths, so a resize must lay the items out again or rows keep
    // the heights of the old widths.
    connect(list->header(), &QHeaderView::sectionResized, list, [this] { list->doItemsLayout(); });
    list->header()->setStretchLastSection(true);
    // Column 0 has a fixed width, and the outcome column stretches to fill the rest.
    list->setColumnWidth(0, Px(2760));
    // The header takes the page's light look, not the desktop's, like the boxes do.
    list->header()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: #f0f0f0; color: #000000;"
                       " border: 1px solid #a0a0a0; padding: 1px 4px; }"));
    Place(list, 0, 0, 6855, 1200);
    txtDetails = new QPlainTextEdit(this);
    txtDetails->setObjectName(QStringLiteral("txtDetails"));
    txtDetails->setAccessibleName(QStringLiteral("Итог выбранного файла"));
    txtDetails->setReadOnly(true);
    // Read by keyboard as well: the focus comes by Tab and leaves by Tab.
    txtDetails->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    txtDetails->setFocusPolicy(Qt::StrongFocus);
    txtDetails->setTabChangesFocus(true);
    txtDetails->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Place(txtDetails, 0, 1260, 6855, 600);
    cmdOpenFolder = new QPushButton(QStringLiteral("От&крыть папку"), this);
    cmdOpenFolder->setObjectName(QStringLiteral("cmdOpenFolder"));
    cmdOpenFolder->setAccessibleName(QStringLiteral("Открыть папку с результатами"));
    cmdOpenFolder->setAutoDefault(false);
    WizardPage::SetColor(cmdOpenFolder, Peach);
    Place(cmdOpenFolder, 0, 1920, 2295, 375);
    // Tab goes from the list to the details box to the button.
    setTabOrder(list, txtDetails);
    setTabOrder(txtDetails, cmdOpenFolder);
    // Each change of the current row refreshes the details box.
    connect(list, &QTreeWidget::currentItemChanged, this, [this] { ShowDetails(); });
}

void BatchResults::Show(const std::vector<CryptMod::BatchItem>& items,
                        const std::vector<CryptMod::BatchOutcome>& outcomes, bool encrypt) {
    // encrypt_ and kinds_ are kept for later SetOutcome calls, which receive only an index.
    encrypt_ = encrypt;
    kinds_.clear();
    list->clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        kinds_.push_back(items[i].kind);
        auto* row = new QTreeWidgetItem(list);
        const QString source = util::ShownPath(items[i].source);
        row->setText(0, util::ShownPath(items[i].source.filename()));
        row->setToolTip(0, source);
        // Items beyond outcomes get the "not processed" text, in the folder form for a folder.
        if (i < outcomes.size()) {
            SetOutcome(i, outcomes[i]);
        } else {
            row->setText(OutcomeColumn, OutcomeText(nullptr, encrypt, items[i].kind));
        }
    }
    // The details follow the first row until one is chosen; nothing is selected yet.
    list->setCurrentItem(list->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    ShowDetails();
}

void BatchResults::SetOutcome(std::size_t index, const CryptMod::BatchOutcome& outcome) {
    // An index with no row is ignored.
    QTreeWidgetItem* row = list->topLevelItem(static_cast<int>(index));
    if (row == nullptr) {
        return;
    }
    const CryptMod::ItemKind kind =
        index < kinds_.size() ? kinds_[index] : CryptMod::ItemKind::File;
    const QString text = OutcomeText(&outcome, encrypt_, kind);
    row->setText(OutcomeColumn, text);
    row->setToolTip(OutcomeColumn, text);
    // A screen reader on the row's first cell hears the outcome too.
    row->setData(0, Qt::AccessibleDescriptionRole, text);
    // A stopped item shows its own text but is not a failure for ShowFirstFailure.
    row->setData(OutcomeColumn, Qt::UserRole,
                 outcome.fault && outcome.fault->cause != CryptMod::Cause::Stopped);
    // The details box changes only when the changed row is the current one.
    if (row == list->currentItem()) {
        ShowDetails();
    }
}

// Does nothing when no row failed. Making the row current fires currentItemChanged, which
// refreshes the details box.
void BatchResults::ShowFirstFailure() {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (IsFailure(*list->topLevelItem(i))) {
            list->setCurrentItem(list->topLevelItem(i));
            list->scrollToItem(list->topLevelItem(i));
            return;
        }
    }
}

void BatchResults::ShowDetails() {
    const QTreeWidgetItem* row = list->currentItem();
    txtDetails->setPlainText(row == nullptr
                                 ? QString()
                                 : row->text(0) + QStringLiteral(" — ") + row->text(OutcomeColumn));
}

// 1023 gives "1023 байт" and 1536 gives "1,5 КБ". Units stop at ТБ, so 2^50 bytes reads "1024,0
// ТБ".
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
    // One decimal place, with a comma in place of the point.
    return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QLatin1Char(' ') + units[unit];
}

QString BatchProgressText(std::size_t index, std::size_t count, std::uint64_t total,
                          std::uint64_t done) {
    // An index past the end shows as the count: index 5 of 5 reads "Файл 5 из 5", and index 0
    // reads 1.
    const std::size_t shown = index < count ? index + 1 : count;
    return QStringLiteral("Файл %1 из %2 · %3 из %4")
        .arg(shown)
        .arg(count)
        .arg(ReadableSize(done), ReadableSize(total));
}

QString BatchSettledText(std::uint64_t total, std::uint64_t settled) {
    return QStringLiteral("Готово %1 из %2: в счет только файлы, завершенные без ошибки")
        .arg(ReadableSize(settled), ReadableSize(total));
}

// Cases are tried in order: no outcome, skipped, success, stopped, other fault. Folder texts use a
// different grammatical form from file texts.
QString OutcomeText(const CryptMod::BatchOutcome* outcome, bool encrypt, CryptMod::ItemKind kind) {
    // The list names what the user chose: a folder is packed into one file.
    const bool folder = kind == CryptMod::ItemKind::Folder;
    if (outcome == nullptr) {
        return folder ? QStringLiteral("не обработана") : QStringLiteral("не обработан");
    }
    if (outcome->skipped) {
        return folder ? QStringLiteral("пропущена: результат уже был и оставлен")
                      : QStringLiteral("пропущен: результат уже был и оставлен");
    }
    if (!outcome->fault) {
        // On success, a folder adds its left-out warnings, an Unpack item has its own text, and
        // otherwise encrypt chooses between the encrypted and decrypted wording.
        return folder ? QStringLiteral("упакована и зашифрована") + LeftOutText(outcome->leftOut)
               : kind == CryptMod::ItemKind::Unpack ? QStringLiteral("расшифрован и распакован")
               : encrypt                            ? QStringLiteral("зашифрован")
                                                    : QStringLiteral("расшифрован");
    }
    if (outcome->fault->cause == CryptMod::Cause::Stopped) {
        return folder ? QStringLiteral("остановлена: файл-приемник не изменен")
               : kind == CryptMod::ItemKind::Unpack
                   ? QStringLiteral("остановлен: папка не создана")
                   : QStringLiteral("остановлен: файл-приемник не изменен");
    }
    // Any other fault is spelled out by CryptMod::Describe after "ошибка: ".
    return QStringLiteral("ошибка: ") + QString::fromStdString(CryptMod::Describe(*outcome->fault));
}

// One warning sentence per left-out path, each led by ". Предупреждение: " so that it follows on
// from the outcome text; an empty list gives "".
QString LeftOutText(const std::vector<std::filesystem::path>& leftOut) {
    QString text;
    for (const auto& entry : leftOut) {
        text += QStringLiteral(". Предупреждение: ") +
                QString::fromStdString(CryptMod::LeftOutWarning(entry));
    }
    return text;
}

} // namespace wizard
