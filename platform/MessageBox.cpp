#include "MessageBox.h"

#include <cstdio>

namespace platform {
namespace {

MessageBoxes* installed = nullptr;

MsgAnswer SafeAnswer(MsgKind kind) {
    switch (kind) {
    case MsgKind::YesNoInformation:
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

} // namespace

void SetMessageBoxes(MessageBoxes* boxes) {
    installed = boxes;
}

MsgAnswer MsgBox(std::string_view text, MsgKind kind, std::string_view title) {
    if (installed != nullptr) {
        return installed->Show(text, kind, title);
    }
    StreamMessageBoxes fallback(stderr);
    return fallback.Show(text, kind, title);
}

MsgAnswer StreamMessageBoxes::Show(std::string_view text, MsgKind kind, std::string_view) {
    const std::string plain = WithoutCarriageReturns(text);
    std::fprintf(stream_, "%s\n", plain.c_str());
    std::fflush(stream_);
    return SafeAnswer(kind);
}

ScopedMessageBoxes::ScopedMessageBoxes(MessageBoxes& boxes) : previous_(installed) {
    installed = &boxes;
}

ScopedMessageBoxes::~ScopedMessageBoxes() {
    installed = previous_;
}

} // namespace platform
