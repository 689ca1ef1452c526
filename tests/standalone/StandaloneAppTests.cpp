// The standalone app on a display with no audio device: it starts, shows its
// window and stays up, and closing the window quits it cleanly (exit code 0,
// its settings saved).
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this; App copies the inherited variables from it.
extern char** environ;

namespace
{
    namespace fs = std::filesystem;
    using Clock = std::chrono::steady_clock;

    // A display connection that also creates the atoms a window manager would
    // (a virtual display has none, and JUCE's first window then fails on an
    // atom of 0). It stays open while the app runs, since the server forgets
    // atoms when its last client leaves.
    struct TestDisplay
    {
        TestDisplay()
        {
            // A null name means the display in DISPLAY. On failure the pointer stays null, and the
            // tests assert on it before calling any other method, since those pass it straight to
            // Xlib.
            display = XOpenDisplay (nullptr);
            if (display == nullptr)
                return;
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                XInternAtom (display, name, False);
            XSync (display, False);
        }
        ~TestDisplay()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        // A window's title (WM_NAME, which JUCE writes as UTF-8).
        std::string titleOf (Window window) const
        {
            // A window without a name gives an empty string, so it simply fails to match a title.
            XTextProperty property {};
            if (XGetWMName (display, window, &property) == 0 || property.value == nullptr)
                return {};
            // The length comes from nitems, not from a terminator. The bytes are copied before
            // XFree releases Xlib's buffer.
            std::string title (reinterpret_cast<const char*> (property.value), property.nitems);
            XFree (property.value);
            return title;
        }

        // A mapped top-level window with this title, if there is one.
        std::optional<Window> findWindow (const std::string& title) const
        {
            // Only direct children of the root are searched. That is where the app's window sits
            // as long as no window manager puts it inside a frame.
            Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, DefaultRootWindow (display), &rootReturn, &parent, &children, &count) == 0)
                return std::nullopt;
            std::optional<Window> found;
            for (unsigned int i = 0; i < count && ! found; ++i)
            {
                XWindowAttributes attributes {};
                // A window that exists but isn't mapped yet doesn't count, so a caller polling
                // this goes on waiting until the window can really be seen.
                if (titleOf (children[i]) == title && XGetWindowAttributes (display, children[i], &attributes) != 0
                    && attributes.map_state == IsViewable)
                    found = children[i];
            }
            if (children != nullptr)
                XFree (children);
            return found;
        }

        // The top-level windows, for a failure message.
        std::string describeWindows() const
        {
            Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            std::string text;
            if (XQueryTree (display, DefaultRootWindow (display), &rootReturn, &parent, &children, &count) == 0)
                return text;
            for (unsigned int i = 0; i < count; ++i)
            {
                // Zeroed first, so a window that vanishes during the loop is listed as 0x0 instead
                // of with stray values. In the text, map state 0 is unmapped, 1 unviewable and 2
                // viewable.
                XWindowAttributes attributes {};
                XGetWindowAttributes (display, children[i], &attributes);
                text += "\"" + titleOf (children[i]) + "\" " + std::to_string (attributes.width) + "x"
                        + std::to_string (attributes.height) + ", map state " + std::to_string (attributes.map_state) + "\n";
            }
            if (children != nullptr)
                XFree (children);
            return text;
        }

        // What a window manager sends when the user clicks the close button.
        void requestClose (Window window) const
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
            // Format 32 says that the data is read as longs, which is why the protocol atom and
            // the time go into data.l.
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
            event.xclient.data.l[1] = CurrentTime;
            // With an empty event mask the X server delivers the event to the client that created
            // the window, here the app, whatever events it has selected.
            XSendEvent (display, window, False, NoEventMask, &event);
            // Xlib buffers requests, and the callers next wait on the process without another X
            // call, so the event has to be pushed out here.
            XFlush (display);
        }

        ::Display* display = nullptr;
    };

    // A program run as a child process (by default the app, with a home
    // folder of its own), its output going to a log file. `environment`
    // sets variables ("NAME=value") or removes them ("NAME").
    struct App
    {
        // The strings are taken by value because posix_spawnp wants writable char pointers. Check
        // pid after construction: it is -1 if the program could not be started.
        App (const fs::path& homeFolder, const fs::path& logFile, std::vector<std::string> arguments = {},
             std::vector<std::string> environment = {}, std::string path = SOLIVAN_STANDALONE_PATH)
        {
            environment.insert (environment.begin(), { "HOME=" + homeFolder.string(),
                                                       "XDG_CONFIG_HOME=" + (homeFolder / ".config").string() });
            // Without an '=' find gives npos and substr keeps the whole entry, so "DISPLAY=:4711"
            // and "DISPLAY" both yield "DISPLAY".
            const auto nameOf = [] (const std::string& entry) { return entry.substr (0, entry.find ('=')); };
            std::vector<std::string> variables;
            // An entry without '=' adds nothing here. It only keeps the inherited variable of that
            // name out in the loop below, which is how a variable gets removed.
            for (auto& change : environment)
                if (change.find ('=') != std::string::npos)
                    variables.push_back (change);
            // An inherited variable is passed on only if no change names it, so the child never
            // sees an old value next to the new one.
            for (char** e = environ; *e != nullptr; ++e)
            {
                const std::string entry (*e);
                bool changed = false;
                for (auto& change : environment)
                    changed = changed || nameOf (change) == nameOf (entry);
                if (! changed)
                    variables.push_back (entry);
            }
            // These pointers lead into the strings of variables, so they are collected only once
            // that vector is complete; growing it later could leave them dangling.
            std::vector<char*> env;
            for (auto& v : variables)
                env.push_back (v.data());
            env.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            // The log is truncated at each start, so several runs can share one file and each
            // reads only its own output. Stdout has to be opened before stderr is duplicated from
            // it, or stderr would still go to the parent's.
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
            std::vector<char*> argv { path.data() };
            for (auto& argument : arguments)
                argv.push_back (argument.data());
            argv.push_back (nullptr);
            // The p variant looks up a name without a slash, such as "jackd", in PATH. After a
            // failure the value of pid is unspecified, hence the explicit -1.
            if (posix_spawnp (&pid, path.c_str(), &actions, nullptr, argv.data(), env.data()) != 0)
                pid = -1;
            posix_spawn_file_actions_destroy (&actions);
        }

        // Waits up to `timeout` for the program to end; its exit status.
        std::optional<int> finish (std::chrono::milliseconds timeout)
        {
            // On a timeout the result is empty and the program keeps running. Otherwise it is the
            // raw wait status, to be read with WIFEXITED and WEXITSTATUS.
            const auto end = Clock::now() + timeout;
            while (running() && Clock::now() < end)
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            return exitStatus;
        }

        ~App()
        {
            // Once a status is recorded the process has been reaped and its pid may belong to
            // another one, so it must not be signalled. Otherwise the kill is followed by a
            // blocking wait, which leaves no zombie behind.
            if (pid > 0 && ! exitStatus)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
        }

        // Whether the process is still running; records its status once it has ended.
        bool running()
        {
            // A child can be reaped only once, so later calls answer from the recorded status
            // instead of asking waitpid again.
            if (exitStatus)
                return false;
            int status = 0;
            // With WNOHANG waitpid returns 0 at once while the child still runs, and its pid when
            // it has ended.
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                exitStatus = status;
                return false;
            }
            return true;
        }

        // Stays positive after the process has ended; running() tells whether it is still there.
        pid_t pid = -1;
        // The raw status from waitpid, empty until running() has seen the end.
        std::optional<int> exitStatus;
    };

    // A missing or unreadable file gives an empty string, so this can be used in failure messages
    // before the log exists.
    std::string readFile (const fs::path& file)
    {
        std::ifstream in (file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Polls every 50 ms. The time the condition itself takes counts too, so a slow one can run
    // past the timeout.
    template <typename Condition>
    bool waitUntil (Condition condition, std::chrono::milliseconds timeout)
    {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        // One last check, so a change during the final sleep still counts, and a zero timeout
        // still tests once.
        return condition();
    }
}

TEST (StandaloneApp, StartsWithoutAnAudioDeviceAndQuitsWhenItsWindowIsClosed)
{
    // Declared before the app so that it is destroyed after it and its atoms last for the app's
    // whole run.
    TestDisplay x;
    ASSERT_NE (x.display, nullptr) << "needs a display (run under xvfb-run)";

    // mkdtemp replaces the X's in place, so this has to be a writable array; it then holds the
    // folder's name.
    char pattern[] = "/tmp/solivan-standalone-XXXXXX";
    ASSERT_NE (mkdtemp (pattern), nullptr);
    const fs::path home (pattern);
    const auto log = home / "app.log";

    {
        // The inner scope ends the app's life before the home folder is searched and removed. If
        // an assertion leaves the test early, the destructor kills the app.
        App app (home, log);
        ASSERT_GT (app.pid, 0) << "cannot start " << SOLIVAN_STANDALONE_PATH;

        std::optional<Window> window;
        // Both must hold in the same poll: a window is looked for only while the app runs.
        EXPECT_TRUE (waitUntil ([&] { return app.running() && (window = x.findWindow ("SOLIVAN")).has_value(); },
                                std::chrono::seconds (30)))
            << "no SOLIVAN window (app running: " << app.running() << "); windows:\n" << x.describeWindows()
            << "output:\n" << readFile (log);
        ASSERT_TRUE (window.has_value());

        // Up and running, not merely started: still there a moment later.
        std::this_thread::sleep_for (std::chrono::milliseconds (1500));
        ASSERT_TRUE (app.running()) << "the app ended by itself; output:\n" << readFile (log);

        x.requestClose (*window);
        EXPECT_TRUE (waitUntil ([&] { return ! app.running(); }, std::chrono::seconds (20)))
            << "the app did not quit after its window was closed; output:\n" << readFile (log);
        ASSERT_TRUE (app.exitStatus.has_value());
        // The exit code means something only after a normal exit, so an end by signal is reported
        // separately.
        EXPECT_TRUE (WIFEXITED (*app.exitStatus)) << "ended by signal " << WTERMSIG (*app.exitStatus)
                                                  << "; output:\n" << readFile (log);
        EXPECT_EQ (WEXITSTATUS (*app.exitStatus), 0) << readFile (log);
    }

    // A clean quit saves the app's settings (audio device, window) in its own
    // home folder.
    bool settingsSaved = false;
    // The whole tree is searched, so the test doesn't depend on which subfolder the settings go
    // to.
    for (const auto& entry : fs::recursive_directory_iterator (home))
        settingsSaved = settingsSaved || entry.path().filename() == "SOLIVAN.settings";
    EXPECT_TRUE (settingsSaved) << "no SOLIVAN.settings under " << home;

    fs::remove_all (home);
}

// What the app says without opening a window: its help and version, and,
// with no display to open one on, that it cannot (an exit status, not a
// crash).
TEST (StandaloneApp, AnswersHelpVersionAndAMissingDisplayWithoutAWindow)
{
    char pattern[] = "/tmp/solivan-standalone-XXXXXX";
    ASSERT_NE (mkdtemp (pattern), nullptr);
    const fs::path home (pattern);
    const auto log = home / "app.log";

    // The environment uses App's format: "DISPLAY" removes the variable, "DISPLAY=:4711" replaces
    // it. The output only has to occur somewhere in the log.
    struct Case { std::vector<std::string> arguments, environment; int exitCode; std::string output; };
    const Case cases[] {
        { { "--help" }, {}, 0, "Usage: solivan-standalone" },
        { { "-h" }, { "DISPLAY" }, 0, "--version" },
        { { "--version" }, {}, 0, "SOLIVAN 1.0.0" },
        { { "-V" }, { "DISPLAY" }, 0, "SOLIVAN 1.0.0" },
        { {}, { "DISPLAY" }, 1, "solivan-standalone: cannot open a display (DISPLAY is not set)" },
        { {}, { "DISPLAY=:4711" }, 1, "solivan-standalone: cannot open a display (DISPLAY is :4711)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.arguments.empty() ? std::string ("(no arguments)") : c.arguments[0])
                      + (c.environment.empty() ? "" : " with " + c.environment[0]));
        // A new process for each case. Its log replaces the one before, so text from an earlier
        // case cannot satisfy this one.
        App app (home, log, c.arguments, c.environment);
        ASSERT_GT (app.pid, 0);
        const auto status = app.finish (std::chrono::seconds (20));
        ASSERT_TRUE (status.has_value()) << "still running; output:\n" << readFile (log);
        ASSERT_TRUE (WIFEXITED (*status)) << "ended by signal " << WTERMSIG (*status) << "; output:\n" << readFile (log);
        EXPECT_EQ (WEXITSTATUS (*status), c.exitCode) << readFile (log);
        EXPECT_NE (readFile (log).find (c.output), std::string::npos) << readFile (log);
    }
    // Nothing was started: no settings written.
    EXPECT_FALSE (fs::exists (home / ".config" / "SOLIVAN.settings"));
    fs::remove_all (home);
}

// With a JACK server running (a dummy one, started here, of its own name)
// and no other audio device, the app plays through JACK: its ports appear on
// the server.
TEST (StandaloneApp, PlaysThroughAJackServer)
{
    TestDisplay x;
    ASSERT_NE (x.display, nullptr) << "needs a display (run under xvfb-run)";
    // system returns 0 only if the shell finds both programs; otherwise the test is skipped, not
    // failed.
    if (system ("command -v jackd >/dev/null 2>&1 && command -v jack_lsp >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "jackd and jack_lsp are not installed (Debian package jackd2)";

    char pattern[] = "/tmp/solivan-standalone-XXXXXX";
    ASSERT_NE (mkdtemp (pattern), nullptr);
    const fs::path home (pattern);
    // The process id in the name keeps test runs at the same time from sharing a server.
    const auto server = "solivan-standalone-" + std::to_string (getpid());
    // The first variable points clients at this server. The second stops them from starting one
    // themselves, so ports can only come from the server started below.
    const std::vector<std::string> jackEnvironment { "JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1" };

    {
        // The first -r turns realtime scheduling off; the one after "-d dummy" belongs to the
        // driver and sets the rate. 512 frames at 48000 Hz make a period of about 10.7 ms.
        // Declared before the app, the server also outlives it.
        App jack (home, home / "jackd.log", { "-n", server, "-r", "-d", "dummy", "-r", "48000", "-p", "512" },
                  jackEnvironment, "jackd");
        ASSERT_GT (jack.pid, 0);
        // Runs jack_lsp once and returns its list of ports. A failure or timeout gives an empty
        // string, in which no port is found, so the waits below just try again.
        const auto ports = [&] {
            App lsp (home, home / "lsp.log", {}, jackEnvironment, "jack_lsp");
            const auto status = lsp.finish (std::chrono::seconds (10));
            return status.has_value() && WIFEXITED (*status) && WEXITSTATUS (*status) == 0 ? readFile (home / "lsp.log")
                                                                                            : std::string();
        };
        // The playback port shows that the server is up and its driver loaded. Starting the app
        // sooner could leave it without a server to find.
        ASSERT_TRUE (waitUntil ([&] { return ports().find ("system:playback_1") != std::string::npos; },
                                std::chrono::seconds (20)))
            << "the JACK server did not start:\n" << readFile (home / "jackd.log");

        App app (home, home / "app.log", {}, jackEnvironment);
        ASSERT_GT (app.pid, 0);
        std::string seen;
        // The last list is kept in seen so that the failure message can show it.
        EXPECT_TRUE (waitUntil ([&] { seen = ports(); return seen.find ("SOLIVAN:") != std::string::npos; },
                                std::chrono::seconds (30)))
            << "no SOLIVAN ports on the JACK server; ports:\n" << seen << "app output:\n" << readFile (home / "app.log");
        EXPECT_TRUE (app.running()) << readFile (home / "app.log");

        std::optional<Window> window;
        ASSERT_TRUE (waitUntil ([&] { return (window = x.findWindow ("SOLIVAN")).has_value(); }, std::chrono::seconds (30)))
            << "no SOLIVAN window; windows:\n" << x.describeWindows();
        x.requestClose (*window);
        EXPECT_TRUE (waitUntil ([&] { return ! app.running(); }, std::chrono::seconds (20)))
            << "the app did not quit after its window was closed; output:\n" << readFile (home / "app.log");
        ASSERT_TRUE (app.exitStatus.has_value());
        EXPECT_TRUE (WIFEXITED (*app.exitStatus) && WEXITSTATUS (*app.exitStatus) == 0) << readFile (home / "app.log");
        // The server is stopped only after the app has quit. SIGTERM lets it shut down by itself;
        // if it is still running after 10 seconds, App's destructor kills it.
        kill (jack.pid, SIGTERM);
        jack.finish (std::chrono::seconds (10));
    }
    fs::remove_all (home);
}
