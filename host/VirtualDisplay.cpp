/*
 * Runs Xvfb as a child process and learns its display number through one pipe, while a second pipe
 * reports a failed exec. The constructor blocks until the server is ready or has given up; after a
 * failed start reap() collects the child and the name stays empty. The destructor sends SIGTERM
 * first, because reap() waits until the child has ended.
 */
#include "host/VirtualDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvalin::host
{
VirtualDisplay::VirtualDisplay()
{
    int channel[2];

    if (::pipe2 (channel, O_CLOEXEC) != 0)
    {
        error = "cannot make a pipe for Xvfb";
        return;
    }

    int launch[2]; // tells the parent whether exec failed: it closes on success

    if (::pipe2 (launch, O_CLOEXEC) != 0)
    {
        error = "cannot make a pipe for Xvfb";
        return;
    }

    // The death signal that the child requests fires when the thread that forked it ends, so that
    // thread has to outlive the use of the server.
    pid = ::fork();

    if (pid == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        const auto quiet = ::open ("/dev/null", O_RDWR);
        ::dup2 (quiet, STDIN_FILENO);
        ::dup2 (quiet, STDOUT_FILENO);
        ::dup2 (quiet, STDERR_FILENO);
        ::dup2 (channel[1], 3); // dup2 clears close-on-exec on the copy

        const char* const args[] = { "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                                     nullptr };
        ::execvp ("Xvfb", const_cast<char* const*> (args));

        const int failure = errno;
        [[maybe_unused]] const auto written = ::write (launch[1], &failure, sizeof (failure));
        ::_exit (127);
    }

    ::close (channel[1]);
    ::close (launch[1]);

    int failure = 0;
    // A successful exec closes the pipe and read returns 0; a failed one delivers the whole errno
    // value.
    const auto launchFailed = pid < 0 || ::read (launch[0], &failure, sizeof (failure)) == sizeof (failure);
    ::close (launch[0]);

    if (launchFailed)
    {
        ::close (channel[0]);
        reap();
        error = "cannot start Xvfb (" + std::string (std::strerror (failure)) + "): editor windows need an X " +
                "server; install Debian's xvfb package";
        return;
    }

    // Xvfb writes its display number once it accepts connections; end of file means it gave up.
    std::string number;
    char c = 0;

    // The server sends "99" and a newline, which gives the name ":99".
    while (::read (channel[0], &c, 1) == 1 && c != '\n')
        number += c;

    ::close (channel[0]);

    if (number.empty())
    {
        reap();
        error = "Xvfb exited without opening a display";
        return;
    }

    name = ":" + number;
}

VirtualDisplay::~VirtualDisplay()
{
    // The guard matters: kill with a pid of -1 would signal every process it may reach.
    if (pid > 0)
        ::kill (pid, SIGTERM);

    reap();
}

void VirtualDisplay::reap()
{
    if (pid > 0)
    {
        int status = 0;
        ::waitpid (pid, &status, 0);
    }

    pid = -1;
}
} // namespace corvalin::host
