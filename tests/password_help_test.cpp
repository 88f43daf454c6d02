// The help a face gives with a password: the strength estimate shown while it is typed,
// and the passwords made on request.
#include "SecretTrace.h"
#include "cipher/jobs/PasswordMaker.h"
#include "cipher/jobs/PasswordRules.h"
#include "cipher/jobs/PasswordStrength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using CryptMod::PasswordStrength;
using testing_support::TracedPassword;

TEST(PasswordStrength, LevelsFollowHowHardThePasswordIsToGuess) {
    struct Case {
        const char* password;
        PasswordStrength strength;
    };
    const Case cases[] = {
        {"", PasswordStrength::VeryWeak},
        {"123456", PasswordStrength::VeryWeak},
        {"password", PasswordStrength::VeryWeak},
        {"qwerty123", PasswordStrength::VeryWeak},
        {"k7m2x9", PasswordStrength::Weak},
        // Cyrillic the estimator does not know: counted as random characters at most.
        {"пароль", PasswordStrength::Weak},
        {"Tr0ub4dor&3", PasswordStrength::Medium},
        {"Kx9#mQ2z", PasswordStrength::Medium},
        {"correct horse battery staple", PasswordStrength::Strong},
        {"x7km-2pqr-h9vt-wz3a-bc4e-n8fs", PasswordStrength::VeryStrong},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CryptMod::EstimateStrength(c.password), c.strength) << c.password;
    }
    // Repeating a weak password does not make it strong.
    EXPECT_LE(CryptMod::EstimateStrength("123456123456123456"), PasswordStrength::Weak);
}

TEST(PasswordStrength, EachLevelStartsAtItsBits) {
    EXPECT_EQ(CryptMod::StrengthOfBits(0), PasswordStrength::VeryWeak);
    EXPECT_EQ(CryptMod::StrengthOfBits(19.9), PasswordStrength::VeryWeak);
    EXPECT_EQ(CryptMod::StrengthOfBits(20), PasswordStrength::Weak);
    EXPECT_EQ(CryptMod::StrengthOfBits(40), PasswordStrength::Medium);
    EXPECT_EQ(CryptMod::StrengthOfBits(60), PasswordStrength::Strong);
    EXPECT_EQ(CryptMod::StrengthOfBits(79.9), PasswordStrength::Strong);
    EXPECT_EQ(CryptMod::StrengthOfBits(80), PasswordStrength::VeryStrong);
}

TEST(PasswordStrength, NoCopyOfThePasswordIsLeftBehind) {
    // Of a length few other blocks have, so that a copy left in freed memory stays.
    const TracedPassword password(300, 3);
    {
        const CryptMod::SecretText clear = password.Reveal();
        ASSERT_TRUE(password.FoundInMemory()); // the scan sees a copy that is there
        EXPECT_EQ(CryptMod::EstimateStrength(clear.view()), PasswordStrength::VeryStrong);
    }
    EXPECT_FALSE(password.FoundInMemory());
}

TEST(PasswordMaker, CarriesAtLeastAHundredBitsInGroupsOfTheAlphabet) {
    const double bitsPerCharacter = std::log2(CryptMod::MadePasswordAlphabet.size());
    const std::size_t characters = CryptMod::MadePasswordCharacters();
    EXPECT_GE(static_cast<double>(characters) * bitsPerCharacter, 100.0);
    // No longer than it needs: one group fewer would not do.
    EXPECT_LT(static_cast<double>(characters - CryptMod::MadePasswordGroup) * bitsPerCharacter,
              100.0);
    EXPECT_DOUBLE_EQ(CryptMod::MadePasswordBits(), characters * bitsPerCharacter);
    // Nothing that reads alike in handwriting, and each character once.
    for (const char alike : std::string("0Oo1lIi")) {
        EXPECT_EQ(CryptMod::MadePasswordAlphabet.find(alike), std::string_view::npos) << alike;
    }
    const std::set<char> distinct(CryptMod::MadePasswordAlphabet.begin(),
                                  CryptMod::MadePasswordAlphabet.end());
    EXPECT_EQ(distinct.size(), CryptMod::MadePasswordAlphabet.size());

    const CryptMod::SecretText made = CryptMod::MakePassword();
    const std::size_t groups = characters / CryptMod::MadePasswordGroup;
    ASSERT_EQ(made.size(), characters + groups - 1);
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (i % (CryptMod::MadePasswordGroup + 1) == CryptMod::MadePasswordGroup) {
            EXPECT_EQ(made.view()[i], '-') << i;
        } else {
            EXPECT_NE(CryptMod::MadePasswordAlphabet.find(made.view()[i]), std::string_view::npos)
                << i;
        }
    }
}

TEST(PasswordMaker, EachPasswordIsNewServesBothFormatsAndIsVeryStrong) {
    std::set<std::string> seen;
    std::set<char> used;
    for (int i = 0; i < 50; ++i) {
        const CryptMod::SecretText made = CryptMod::MakePassword();
        for (const auto format : {CryptMod::FileFormat::DigitLines, CryptMod::FileFormat::Age}) {
            EXPECT_EQ(CryptMod::PasswordProblem(made.view(), format), std::nullopt);
        }
        EXPECT_FALSE(CryptMod::IsShortPassword(made.view()));
        EXPECT_EQ(CryptMod::EstimateStrength(made.view()), PasswordStrength::VeryStrong)
            << made.view();
        seen.emplace(made.view());
        used.insert(made.view().begin(), made.view().end());
    }
    EXPECT_EQ(seen.size(), 50U);
    // Drawn from the whole alphabet (and the dashes), not from a part of it.
    EXPECT_EQ(used.size(), CryptMod::MadePasswordAlphabet.size() + 1);
}
