/*
 * Routes MsgBox to the installed MessageBoxes, which write to standard error by default.
 * StreamMessageBoxes prints the text without carriage returns and answers as a declined dialog
 * would. ScopedMessageBoxes installs boxes for its lifetime and puts back whatever was installed
 * before.
 */
#include "MessageBox.h"

#include "Seam.h"

#include <cstdio>

namespace platform {
namespace {

// With nobody to ask, yes/no questions get No and retry/cancel gets Cancel, so nothing proceeds
// without a user's consent. Other kinds get Ok.
MsgAnswer SafeAnswer(MsgKind kind) {
    switch (kind) {
    case MsgKind::YesNoInformation:
    case MsgKind::YesNoAllInformation:
        return MsgAnswer::No;
    case MsgKind::RetryCancelExclamation:
        return MsgAnswer::Cancel;
    default:
        return MsgAnswer::Ok;
    }
}

std::string WithoutCarriageReturns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r') {
            out += c;
        }
    }
    return out;
}

// Without boxes of its own, the program writes its messages to standard error.
Seam<MessageBoxes>& Boxes() {
    // Function-local statics are built on first use. This keeps the seam usable from other static
    // initialisers.
    static StreamMessageBoxes standardError(stderr);
    static Seam<MessageBoxes> seam(standardError);
    return seam;
}

} // namespace

void SetMessageBoxes(MessageBoxes* boxes) {
    Boxes().Install(boxes);
}

MsgAnswer MsgBox(std::string_view text, MsgKind kind, std::string_view title) {
    return Boxes().Current().Show(text, kind, title);
}

MsgAnswer StreamMessageBoxes::Show(std::string_view text, MsgKind kind, std::string_view) {
    const std::string plain = WithoutCarriageReturns(text);
    // Flushed at once so the line appears before any later output or an exit.
    std::fprintf(stream_, "%s\n", plain.c_str());
    std::fflush(stream_);
    return SafeAnswer(kind);
}

// The boxes installed before are remembered here and restored by the destructor, so scopes can
// nest.
ScopedMessageBoxes::ScopedMessageBoxes(MessageBoxes& boxes) : previous_(Boxes().Installed()) {
    Boxes().Install(&boxes);
}

ScopedMessageBoxes::~ScopedMessageBoxes() {
    Boxes().Install(previous_);
}

} // namespace platform
