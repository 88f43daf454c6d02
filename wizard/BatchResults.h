// The end of a run over several files: every file with its outcome, and a button that
// opens the folder of the results.
#pragma once

#include "cipher/jobs/Batch.h"

#include <QWidget>

#include <cstdint>
#include <vector>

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

    QTreeWidget* list;
    QPushButton* cmdOpenFolder;
};

// "Файл 2 из 5 · 1,2 МБ из 4,0 МБ": where a run over several files is.
QString BatchProgressText(std::size_t index, std::size_t count, std::uint64_t total,
                          std::uint64_t done);
// A size in bytes as a person reads it: "512 байт", "1,2 КБ", "3,0 МБ", "1,5 ГБ".
QString ReadableSize(std::uint64_t bytes);
// The words for an item's outcome in the list; nullptr: not reached.
QString OutcomeText(const CryptMod::BatchOutcome* outcome, bool encrypt);

} // namespace wizard
