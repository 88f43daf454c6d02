// The end of a run over several files: every file with its outcome, the whole outcome of
// the file chosen in the list, and a button that opens the folder of the results.
#pragma once

#include "cipher/jobs/Batch.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace wizard {

class BatchResults : public QWidget {
public:
    explicit BatchResults(QWidget* page);

    // Lists items with their outcomes so far (encrypting or decrypting, for the words):
    // an item without one is not reached yet.
    void Show(const std::vector<CryptMod::BatchItem>& items,
              const std::vector<CryptMod::BatchOutcome>& outcomes, bool encrypt);
    // Item `index` ended so.
    void SetOutcome(std::size_t index, const CryptMod::BatchOutcome& outcome);
    // Makes the first failed item the current one, where there is one.
    void ShowFirstFailure();

    QTreeWidget* list;
    // The current item's outcome in whole words, wrapped: a failure's reason is read here
    // by keyboard and by screen readers, however long.
    QPlainTextEdit* txtDetails;
    QPushButton* cmdOpenFolder;

private:
    void ShowDetails();

    std::vector<CryptMod::ItemKind> kinds_;
    bool encrypt_ = true;
};

// "Файл 2 из 5 · 1,2 МБ из 4,0 МБ": where a run over several files is.
QString BatchProgressText(std::size_t index, std::size_t count, std::uint64_t total,
                          std::uint64_t done);
// "Готово 1,2 МБ из 4,0 МБ …": the bytes of a run that was stopped or had failures, of its
// files finished without a fault only.
QString BatchSettledText(std::uint64_t total, std::uint64_t settled);
// A size in bytes as a person reads it: "512 байт", "1,2 КБ", "3,0 МБ", "1,5 ГБ".
QString ReadableSize(std::uint64_t bytes);
// The words for an item's outcome in the list (a folder's are feminine); nullptr: not
// reached.
// What a packed folder left out (BatchOutcome::leftOut), as sentences that follow the
// outcome's words: ". Предупреждение: сокет «…» не упакован: ...". Empty for none.
QString LeftOutText(const std::vector<std::filesystem::path>& leftOut);

QString OutcomeText(const CryptMod::BatchOutcome* outcome, bool encrypt,
                    CryptMod::ItemKind kind = CryptMod::ItemKind::File);

} // namespace wizard
