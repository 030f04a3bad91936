// The program as a user starts it, for the desktop tests: its own home and runtime folder, its output kept.
#pragma once

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/XInput.h"
#include "support/Harness.h"

extern char** environ;

namespace mj::test {

struct Program {
    pid_t pid = -1;
    std::string log;

    Program(const std::string& home, const std::string& runtime) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("HOME=", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0)
                env.push_back(v);
        }
        env.push_back("HOME=" + home);
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
        std::vector<char*> envp;
        for (auto& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string program = MJ_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        // What it prints is kept in its home, for a failure's message.
        log = home + "/program.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    std::string Printed() const {
        QFile f(QString::fromStdString(log));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    bool Running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The id of a shown window of this process whose title contains `title`, 0 when none.
    unsigned long Window(const std::string& title) const {
        const std::string out = Output("/usr/bin/xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                                       " --name '" + title + "' 2>/dev/null");
        return std::strtoul(out.c_str(), nullptr, 10);
    }
    // The exit status once it has ended, or -1 after ms.
    int Wait(int ms) {
        for (int waited = 0; waited < ms; waited += 20) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            QTest::qWait(20);
        }
        return -1;
    }
};

}  // namespace mj::test
