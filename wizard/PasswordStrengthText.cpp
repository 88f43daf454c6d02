/*
 * Maps a password strength level to the words, bar step and bar colour the password page shows.
 */
#include "PasswordStrengthText.h"

#include <QColor>
#include <QPalette>
#include <QProgressBar>

namespace wizard {

using CryptMod::PasswordStrength;

QString StrengthWords(PasswordStrength strength) {
    switch (strength) {
    case PasswordStrength::VeryWeak:
        return QStringLiteral("Очень слабый");
    case PasswordStrength::Weak:
        return QStringLiteral("Слабый");
    case PasswordStrength::Medium:
        return QStringLiteral("Средний");
    case PasswordStrength::Strong:
        return QStringLiteral("Надежный");
    case PasswordStrength::VeryStrong:
        // VeryStrong, and any value outside the named cases, falls through to the text after the
        // switch.
        break;
    }
    return QStringLiteral("Очень надежный");
}

int StrengthStep(PasswordStrength strength) {
    // The level's underlying value plus one: a level stored as 2 fills 3 of the StrengthSteps.
    return static_cast<int>(strength) + 1;
}

void ColorStrengthBar(QProgressBar& bar, PasswordStrength strength) {
    QColor fill(0x20, 0x70, 0x20); // green
    // This relies on the levels being ordered from weak to strong, so both VeryWeak and Weak get
    // red.
    if (strength <= PasswordStrength::Weak) {
        fill = QColor(0xa0, 0x00, 0x00);
    } else if (strength == PasswordStrength::Medium) {
        fill = QColor(0x9a, 0x60, 0x00);
    }
    QPalette palette = bar.palette();
    palette.setColor(QPalette::Highlight, fill);
    bar.setPalette(palette);
}

} // namespace wizard
