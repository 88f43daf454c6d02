// The program's message boxes as real dialogs (QMessageBox), for the wizard.
#pragma once

#include "MessageBox.h"

class QWidget;

namespace platform {

class QtMessageBoxes final : public MessageBoxes {
public:
    MsgAnswer Show(std::string_view text, MsgKind kind, std::string_view title) override;
};

} // namespace platform
