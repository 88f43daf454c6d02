// The desktop's clipboard, behind a seam: the program puts text on the system clipboard,
// tests install a Clipboard of their own that keeps what it is given.
#pragma once

#include <QString>

namespace platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Puts text (never a secret) on the clipboard in place of what was there.
    virtual void SetText(const QString& text) = 0;
};

// The Clipboard in use: the system's by default. nullptr restores the default; the
// caller keeps ownership.
void SetClipboard(Clipboard* clipboard);
Clipboard& CurrentClipboard();

} // namespace platform
