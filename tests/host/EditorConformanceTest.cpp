// The editor opened, resized and closed again and again while the audio thread plays and the
// host automates, as a user does with a busy session. It runs on an X server of its own (Xvfb)
// and fails with the reason when it cannot start one; on Windows in a Win32 window.

#include "tests/host/HostConformance.h"
#include "tests/support/SettingsFileGuard.h"
#if ! defined(_WIN32)
 #include "host/VirtualDisplay.h"
#endif

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace corvalin::conformance;
using corvalin::host::EditorWindow;


TEST (EditorConformance, EditorOpenedResizedAndClosedTenTimesWhileTheAudioThreadPlays)
{
    corvalin::test::SettingsFileGuard settingsFile;
#if ! defined(_WIN32)
    // The plug-in connects to DISPLAY when its message thread starts: it is set before the bundle loads.
    corvalin::host::VirtualDisplay server;
    ASSERT_FALSE (server.name.empty()) << server.error;
    ::setenv ("DISPLAY", server.name.c_str(), 1);
#endif

    EditorWindow::prepareHostProcess();

    // A module of its own, unloaded before the X server stops: the framework's X connection must
    // not outlive the server.
    std::string loadError;
    const auto module = Module::load (CORVALIN_VST3_BUNDLE, loadError);
    ASSERT_NE (module, nullptr) << loadError;
    Plugin plugin (*module);
    ASSERT_TRUE (plugin.isValid());
    activateEveryStage (plugin, 1, true, 1);
    ASSERT_TRUE (start (plugin, 2, 48000.0, 256));

    const auto bias = plugin.parameterId ("Bias Knob");
    const auto machine = plugin.parameterId ("Type E");
    std::atomic<bool> playing { true };
    std::atomic<long> blocks { 0 }, abnormal { 0 };

    // The audio thread also automates two knobs the editor shows, so its attachments follow along.
    std::thread audio ([&]
                       {
                           std::mt19937 random (4);
                           Block block (2, 256);

                           while (playing)
                           {
                               plugin.setParameter (bias, (double) (blocks % 100) / 100.0);
                               plugin.setParameter (machine, (blocks / 50) % 2 == 0 ? 0.0 : 1.0);
                               fill (block, Signal::noise, blocks * 256, 48000.0, random);
                               if (! block.process (plugin) || firstAbnormalSample (block) >= 0)
                                   ++abnormal;
                               ++blocks;
                           }
                       });

    const EditorWindow::Size sizes[] = { { 967, 440 }, { 300, 137 }, { 1450, 660 }, { 725, 330 } };

    for (int opening = 0; opening < 10; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        std::string error;
        EditorWindow window (plugin, error);
        ASSERT_TRUE (window.isOpen()) << error;
        window.pump (5);

        for (int r = 0; r < 3; ++r)
        {
            const auto requested = sizes[(size_t) (opening + r) % std::size (sizes)];
            const auto applied = window.resize (requested);
            EXPECT_EQ (window.viewSize(), applied);
            window.pump (3);
        }

        EXPECT_EQ (window.close(), 0) << "the view outlived the host's last reference";
        EXPECT_EQ (window.registeredTimers(), 0) << "timers left running after the close";
        window.pump (2);
    }

    const auto before = blocks.load();
    for (int wait = 0; wait < 500 && blocks < before + 20; ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    playing = false;
    audio.join();
    stop (plugin);

    EXPECT_GE (blocks.load(), before + 20) << "the audio thread stalled";
    EXPECT_EQ (abnormal.load(), 0);
}
