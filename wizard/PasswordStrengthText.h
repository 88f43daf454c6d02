// How the password page shows a password's strength: in words and as a bar.
#pragma once

#include "cipher/jobs/PasswordStrength.h"

#include <QString>

class QProgressBar;

namespace wizard {

// The bar's steps: one for each level.
inline constexpr int StrengthSteps = 5;

// "Очень слабый" … "Очень надежный".
QString StrengthWords(CryptMod::PasswordStrength strength);

// The bar's filled steps for a level: 1 to StrengthSteps.
int StrengthStep(CryptMod::PasswordStrength strength);

// Fills the bar in red for weak levels, amber for the middle one and green for strong
// ones, dark enough to stand out on the page's white.
void ColorStrengthBar(QProgressBar& bar, CryptMod::PasswordStrength strength);

} // namespace wizard
