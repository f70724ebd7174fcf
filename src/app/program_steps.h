// The program's own start-up steps: the real state, the command layer with the
// real ports, and the window framework with its four plug-ins.
#pragma once

#include <memory>
#include <optional>

#include "app/startup.h"
#include "commands/dispatcher.h"
#include "commands/ports.h"
#include "shell/application.h"
#include "shell/plugins/dialog_plugin.h"

namespace oh::app {

struct ProgramOptions {
    // WebDriver may drive the window and the dialogs answer from the test
    // variables; only with the --automation flag.
    bool automation = false;

    static ProgramOptions from_arguments(int argc, char** argv);
};

class ProgramSteps final : public StartupSteps {
public:
    explicit ProgramSteps(ProgramOptions options);
    ~ProgramSteps() override;

    bool start_state(std::ostream& diagnostics) override;
    void set_up_framework() override;
    std::expected<void, std::string> build_configuration() override;
    std::expected<void, shell::FrameworkError> build_application() override;
    std::expected<void, shell::FrameworkError> run_event_loop() override;

private:
    struct Adapters;

    ProgramOptions options_;
    // One clock from the start event on, so that every stored time has one source.
    SystemClock clock_;
    std::shared_ptr<SharedState> state_;
    std::unique_ptr<Adapters> adapters_;
    std::unique_ptr<Dispatcher> dispatcher_;
    shell::Builder builder_;
    std::optional<shell::Context> context_;
    std::unique_ptr<shell::Application> application_;
};

}  // namespace oh::app
