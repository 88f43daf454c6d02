/*
 * Splits pasted text into numbered candidate lines, checks each with the engine's recipient check,
 * and sums the problems up in one line of page text.
 */
#include "RecipientLines.h"

#include "cipher/jobs/Keys.h"
#include "cipher/text/FailureText.h"

#include <QStringList>

namespace wizard {

std::vector<RecipientLine> RecipientLinesOf(const QString& text) {
    std::vector<RecipientLine> lines;
    const QStringList all = text.split(QLatin1Char('\n'));
    // Numbers come from the index among all lines, so skipped blank and comment lines still count.
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString line = all[i].trimmed();
        // The line is trimmed first, so "  # note" is skipped as a comment too.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        lines.push_back({static_cast<int>(i + 1), line.toStdString()});
    }
    return lines;
}

std::vector<LineProblem> CheckRecipientLines(const QString& text) {
    std::vector<LineProblem> problems;
    for (const RecipientLine& line : RecipientLinesOf(text)) {
        // A set Fault marks the line as not a recipient, and RecipientFault turns it into the
        // words shown.
        if (const CryptMod::Fault problem = CryptMod::RecipientProblem(line.text)) {
            problems.push_back(
                {line.number, QString::fromStdString(CryptMod::RecipientFault(*problem))});
        }
    }
    return problems;
}

QString ProblemsText(const std::vector<LineProblem>& problems) {
    if (problems.empty()) {
        return {};
    }
    QString text =
        QStringLiteral("строка %1: %2").arg(problems.front().number).arg(problems.front().reason);
    if (problems.size() > 1) {
        text += QStringLiteral(" (и еще строк с ошибками: %1)").arg(problems.size() - 1);
    }
    return text;
}

} // namespace wizard
