#pragma once

#include "HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace qshost
{

// The display's platform parts (preparing it, reading a window back) are in EditorWindowX11.cpp
// and EditorWindowWindows.cpp.

/** Makes X usable for the host's windows on a server without a window manager (Xvfb): installs
    an X error handler that reports and ignores errors, and creates the window-manager atoms that
    JUCE looks up. Call once, before JUCE is initialised; false when no X display could be opened
    (the host then runs without one). Windows needs none of this: there it does nothing and
    returns false. */
bool prepareHeadlessDisplay();

/** Whether the X errors that the host ignores are reported on stderr one by one (the default) or
    only counted. Without a window manager, tearing down an embedded editor window typically
    draws a few dozen harmless errors (property requests on windows already destroyed). Nothing
    on Windows. */
void reportIgnoredDisplayErrors (bool report);

/** Undoes prepareHeadlessDisplay; call after JUCE has shut down. */
void closeHeadlessDisplay();

/** True when JUCE has a display to open windows on. */
bool hasDisplay();

/** Throws HostError, saying what would give the host a display, when there is none. */
void requireDisplay();

/** The sentence of the usage that says what display the editor's window needs. */
const char* displayRequirement() noexcept;

/** Dispatches JUCE's messages on the message thread for the given time (the host's message loop:
    timers, repaints, the plug-in's own event handlers registered through the host's run loop). */
void pumpMessages (int milliseconds);

/** The plug-in's editor, created through the VST3 interface and shown in a top-level window of
    its own on the desktop, while this object lives. Message thread only.

    The plug-in paints into a window of its own that is embedded in the host's window (an X
    window, or a child window on Windows), so the host reads the pixels back from the window
    system (capture) rather than from JUCE's components. */
class EditorWindow
{
public:
    /** Opens the editor; throws HostError when there is no display or the plug-in has no editor.
        With a scale, the host gives the plug-in's view that content scale (VST3's
        IPlugViewContentScaleSupport, through the framework's hosting, as a host on a scaled
        screen does) before the window is shown; the window then takes the size the view asks for. */
    explicit EditorWindow (HostedPlugin& plugin, std::optional<float> scale = std::nullopt);

    /** Closes the window and destroys the editor (before the instance goes). */
    ~EditorWindow();

    juce::AudioProcessorEditor& getEditor() noexcept { return *editor; }

    /** The editor's size as the plug-in's view asked for it. */
    juce::Rectangle<int> getBounds() const { return editor->getLocalBounds(); }

    /** What the window shows now, read from the X server (on Windows, from the screen); throws
        HostError when it cannot be read. */
    juce::Image capture() const;

    /** Runs the message loop until the plug-in has painted: the window shows more than one colour
        and two reads 100 ms apart are the same. Returns the last read; throws HostError after the
        timeout. */
    juce::Image waitUntilPainted (int timeoutMilliseconds = 10000);

    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Opens the editor (at a content scale, if given), waits until it has painted, reads it and
    closes it again. */
juce::Image screenshotEditor (HostedPlugin& plugin, int timeoutMilliseconds = 10000,
                              std::optional<float> scale = std::nullopt);

} // namespace qshost
