// Ostrivan Halvek: start-up, then the window's event loop until it is closed.
#include <cstdio>
#include <iostream>

#include <unistd.h>

#include "app/program_steps.h"
#include "app/startup.h"
#include "core/io/file_size_signal.h"
#include "core/io/open_file_limit.h"
#include "shell/application.h"

int main(int argc, char** argv) {
    // Before any thread or library opens a descriptor; scans size themselves from it.
    oh::raise_open_file_limit();
    // A write past a file-size limit then fails as a full disk does, instead of
    // ending the process between two files of one save.
    oh::ignore_file_size_signal();
    const auto options = oh::app::ProgramOptions::from_arguments(argc, argv);
    // WebKit opens a remote inspector on these variables in any program; only a
    // test run under WebDriver may keep them.
    if (!options.automation) oh::shell::drop_inspector_variables();

    oh::app::ProgramSteps steps(options);
    const int status = oh::app::run_startup(steps, std::cerr);
    // Workers may still be busy (a scan, a login, an open dialog) and are never
    // joined: every change is already on disk, so end here without unwinding.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(status);
}
