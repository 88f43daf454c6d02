/*
 * Puts text on Qt's system clipboard by default. The seam holds whichever Clipboard is installed,
 * and CurrentClipboard answers with it or with systemClipboard.
 */
#include "Clipboard.h"

#include "Seam.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {
namespace {

class SystemClipboard final : public Clipboard {
public:
    void SetText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
};

SystemClipboard systemClipboard;
Seam<Clipboard> seam(systemClipboard);

} // namespace

void SetClipboard(Clipboard* clipboard) {
    seam.Install(clipboard);
}

Clipboard& CurrentClipboard() {
    return seam.Current();
}

} // namespace platform
