// Public keys typed or pasted into the password page, one a line: which lines are keys,
// and why a line is not one, in the words the page shows.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace wizard {

struct RecipientLine {
    int number = 0;   // 1-based, counting blank and comment lines too
    std::string text; // the line without the spaces around it
};

// The lines that name a recipient: blank lines and lines starting with "#" are skipped.
std::vector<RecipientLine> RecipientLinesOf(const QString& text);

struct LineProblem {
    int number = 0;
    QString reason; // "это не открытый ключ age (age1...)"; never repeats the line
};

// Every line that is not a recipient, in order.
std::vector<LineProblem> CheckRecipientLines(const QString& text);

// What the page says about problems: "строка 2: ..." for the first, and how many other
// lines are wrong; "" when there is none.
QString ProblemsText(const std::vector<LineProblem>& problems);

} // namespace wizard
