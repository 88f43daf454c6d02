// The target of a run, written to a temporary file beside it and put in place of the
// target only when the whole run has succeeded. Until Commit() an existing target is
// untouched; a run that fails or stops leaves no file behind.
#pragma once

#include "Failure.h"

#include <QSaveFile>

#include <cstddef>
#include <filesystem>
#include <optional>

namespace CryptMod {

class SafeOutput {
public:
    explicit SafeOutput(std::filesystem::path target);
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    std::optional<Failure> Open();
    std::optional<Failure> Write(const char* data, std::size_t size);
    std::optional<Failure> Commit();

private:
    Failure Fail(Cause cause, int error) const;
    bool NameTooLongToReplace() const;

    std::filesystem::path target_;
    bool targetExisted_ = false;
    QSaveFile file_;
};

} // namespace CryptMod
