// Dialogs of the test host: answered from the environment, each opening
// reported as one JSON line on standard error.
//   OSTRIVAN_TEST_FOLDER     the folder the picker returns (unset: cancelled)
//   OSTRIVAN_TEST_SAVE_PATH  the save dialog's answer (unset: cancelled)
#pragma once

#include "commands/ports.h"

namespace oh {

class EnvironmentDialogs final : public Dialogs {
public:
    std::optional<std::string> pick_folder(std::string_view title) override;
    std::optional<std::string> save_file(std::string_view title, std::string_view default_name) override;
};

}  // namespace oh
