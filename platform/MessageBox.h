// Message boxes as the rest of the program sees them.
//
// Every message the program shows goes through MsgBox(). What stands behind it is
// chosen by the front end: the wizard installs real dialogs, the command-line tool
// writes to standard error, tests install a recorder that also supplies answers.
// This header has no dependency on any GUI library so that the engine can use it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// The kinds of box the program uses.
enum class MsgKind {
    OkExclamation,
    OkCritical,
    OkPlain,
    YesNoInformation,
    RetryCancelExclamation,
    // Yes and No, and beside them "Да для всех" and "Нет для всех", which answer the same
    // question for every file still to come.
    YesNoAllInformation,
};

enum class MsgAnswer { Ok, Yes, No, Retry, Cancel, YesToAll, NoToAll };

inline constexpr std::string_view AppTitle = "Velmora";

// Line ends used inside message texts (CR LF, as the program has always written them).
inline constexpr std::string_view LineBreak = "\r\n";
inline constexpr std::string_view DoubleBreak = "\r\n\r\n";

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows text (UTF-8) and returns the button the user chose.
    virtual MsgAnswer Show(std::string_view text, MsgKind kind, std::string_view title) = 0;
};

// Installs the implementation used by MsgBox(); nullptr restores the default, which
// writes to standard error and answers with the box's safe button (Ok, No or Cancel).
// The caller keeps ownership and must keep the object alive while it is installed.
void SetMessageBoxes(MessageBoxes* boxes);

MsgAnswer MsgBox(std::string_view text, MsgKind kind, std::string_view title = AppTitle);

// Writes each message to a stream as plain lines, CR LF turned into LF: the default
// when nothing else is installed.
class StreamMessageBoxes final : public MessageBoxes {
public:
    explicit StreamMessageBoxes(std::FILE* stream) : stream_(stream) {}
    MsgAnswer Show(std::string_view text, MsgKind kind, std::string_view title) override;

private:
    std::FILE* stream_;
};

// Restores the previously installed implementation when it goes out of scope.
class ScopedMessageBoxes {
public:
    explicit ScopedMessageBoxes(MessageBoxes& boxes);
    ~ScopedMessageBoxes();
    ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
    ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;

private:
    MessageBoxes* previous_;
};

} // namespace platform
