// Reading age files: the good files age writes (keys, passphrase, armor), and a table
// of damaged files, one fault each, every one failing with its own message while an
// existing target stays as it was and no other file appears. The files and how each
// was damaged: tests/data/age/make_fixtures.py.
#include "TestSupport.h"
#include "cipher/FileCipher.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace testing_support;
using CryptMod::DecryptFile;
using CryptMod::DecryptOptions;

namespace {

const std::string Passphrase = "Ключ-✓";
const std::string Frame = "Ошибка при декодировании файла!\r\n\r\n";

// The plaintext of every fixture.
std::string Plain(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xff);
    }
    return bytes;
}

fs::path AgeFile(const std::string& name) {
    return DataFile("age/" + name);
}

// Both may replace the target: the cases here keep an earlier result there on purpose.
DecryptOptions WithKey() {
    DecryptOptions options;
    options.identityFiles = {AgeFile("key.txt")};
    options.files.replaceTarget = true;
    return options;
}
DecryptOptions WithPassphrase() {
    DecryptOptions options;
    options.files.replaceTarget = true;
    return options;
}

class AgeFixtures : public ::testing::Test {
protected:
    TempDir dir;
    RecordingMessageBoxes messages;
    CryptMod::NullProgress quiet;
};

} // namespace

TEST_F(AgeFixtures, FilesAgeWroteOpenWithTheKey) {
    const std::pair<const char*, std::size_t> cases[] = {
        {"hello.key.age", 5}, {"hello-armored.key.age", 5}, {"two-chunks.key.age", 65537}};
    for (const auto& [name, size] : cases) {
        ASSERT_TRUE(DecryptFile(AgeFile(name), dir / "out", "", quiet, WithKey())) << name;
        EXPECT_EQ(ReadFile(dir / "out"), Plain(size)) << name;
    }
    EXPECT_TRUE(messages.shown.empty());
}

// Each costs an scrypt of work factor 18, the only one age writes (a quarter GiB and
// about half a second).
TEST_F(AgeFixtures, FilesAgeWroteOpenWithThePassphrase) {
    for (const char* name : {"hello.pass.age", "hello-armored.pass.age"}) {
        ASSERT_TRUE(DecryptFile(AgeFile(name), dir / "out", Passphrase, quiet, WithPassphrase()))
            << name;
        EXPECT_EQ(ReadFile(dir / "out"), Plain(5)) << name;
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(AgeFixtures, DamagedFilesSayWhatIsWrongAndWriteNothing) {
    const struct {
        const char* file;
        std::string message; // after the frame
    } cases[] = {
        {"not-age.key.age", "Файл не записан в формате age, поэтому ключ age к нему не подходит."},
        {"version-v2.key.age", "Файл записан в другой версии формата age: эта программа читает "
                               "только age-encryption.org/v1."},
        {"header-line-broken.key.age",
         "Заголовок файла age поврежден: его строки нарушают правила формата."},
        {"header-cut.key.age",
         "Файл age обрывается в заголовке: возможно, он записан не полностью."},
        {"header-base64-noncanonical.key.age",
         "Заголовок файла age поврежден: недопустимая запись base64."},
        {"header-mac-flipped.key.age",
         "Заголовок файла age поврежден: его код проверки (MAC) не совпадает."},
        {"header-other-stanza-flipped.key.age",
         "Заголовок файла age поврежден: его код проверки (MAC) не совпадает."},
        {"two-scrypt-stanzas.pass.age",
         "Заголовок файла age недопустим: запись пароля (scrypt) в нем не единственная."},
        {"work-factor-23.pass.age",
         "Показатель сложности пароля в файле age слишком велик (23, допускается не больше "
         "22): проверка пароля заняла бы слишком много времени и памяти, файл не "
         "расшифрован."},
        {"payload-missing.key.age", "Файл age обрывается сразу после заголовка: зашифрованных "
                                    "данных в нем нет, он записан не полностью."},
        {"chunk-1-flipped.key.age",
         "Файл age поврежден: фрагмент данных 1 не проходит проверку подлинности."},
        {"last-chunk-flipped.key.age",
         "Последний фрагмент данных (2) файла age не проходит проверку подлинности: файл "
         "поврежден или записан не полностью."},
        {"cut-inside-chunk-2.key.age",
         "Файл age обрывается посреди фрагмента данных 2: он записан не полностью."},
        {"last-chunk-missing.key.age", "Файл age обрывается после фрагмента данных 1: "
                                       "последнего фрагмента нет, файл записан не полностью."},
        {"data-after-last-chunk.key.age", "После последнего фрагмента данных (1) в файле age "
                                          "есть лишние данные: файл поврежден."},
        {"armor-short-line.key.age",
         "Текстовая оболочка файла age повреждена: строка 3 нарушает правила формата."},
        {"armor-end-missing.key.age", "Файл age в текстовой оболочке обрывается: нет строки "
                                      "«-----END AGE ENCRYPTED FILE-----»."},
    };
    WriteFile(dir / "out", "earlier result");
    for (const auto& c : cases) {
        messages.shown.clear();
        const std::string name = c.file;
        const bool byPassphrase = name.ends_with(".pass.age");
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(DecryptFile(AgeFile(name), dir / "out", byPassphrase ? Passphrase : "", quiet,
                                 byPassphrase ? WithPassphrase() : WithKey()))
            << name;
        // Refused before any scrypt work (at 23 it would take gigabytes and many seconds).
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2))
            << name;
        ASSERT_EQ(messages.shown.size(), 1U) << name;
        EXPECT_EQ(messages.shown.front().text, Frame + c.message) << name;
        EXPECT_EQ(ReadFile(dir / "out"), "earlier result") << name;
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"}) << name;
    }
}
