// quillstone_editor_at_monitor_dpi: the Windows module's editor in a per-monitor DPI-aware host that
// leaves the scale to the plug-in, as some Windows hosts do.
//   quillstone_editor_at_monitor_dpi BUNDLE PICTURE.png [SCALE [early]]
// The program is the host itself, through the VST3 interfaces alone (not the framework's hosting,
// which always gives the view a content scale): it makes a per-monitor DPI-aware window of its own
// on the primary monitor, attaches the plug-in's view to it and sizes it as the view asks. Without
// SCALE it gives the view no content scale, so that the plug-in must find its monitor's DPI itself;
// with SCALE it gives that one once the view is attached, as most hosts do, or with "early" before
// attaching it (the interface allows either, and some hosts do that). When the plug-in has painted,
// it prints the window's DPI, the size the view asked for and the size of the plug-in's own window,
// and writes what the screen shows of that window to PICTURE (for quillstone_editor_picture).
// Exits 0 when all of this happened, 1 when not, 2 on a usage error.
#include "HostError.h"
#include "ModuleFactory.h"
#include "OpenedModule.h"
#include "PaintedImage.h"
#include "ScreenReadWindows.h"

#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wshadow"
 #pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif

#include <juce_graphics/juce_graphics.h>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace
{
using namespace Steinberg;

constexpr DWORD paintDeadlineMs = 20000;

template <typename Function>
Function user32Function (const char* name) noexcept
{
    const auto user32 = GetModuleHandleW (L"user32.dll");
    const auto address = user32 != nullptr ? GetProcAddress (user32, name) : nullptr;
    return reinterpret_cast<Function> (reinterpret_cast<void (*)()> (address));
}

// Per-monitor DPI awareness for the whole process, as a DPI-aware host declares it (the second
// version where Windows has it); true when the thread is per-monitor aware afterwards.
bool becomePerMonitorDpiAware()
{
    using SetContext = BOOL (WINAPI*) (HANDLE);
    using GetThreadContext = HANDLE (WINAPI*) ();
    using AwarenessOf = int (WINAPI*) (HANDLE);
    const auto perMonitorV2 = reinterpret_cast<HANDLE> (static_cast<INT_PTR> (-4));
    const auto perMonitor = reinterpret_cast<HANDLE> (static_cast<INT_PTR> (-3));
    constexpr int perMonitorAwareness = 2;

    const auto setContext = user32Function<SetContext> ("SetProcessDpiAwarenessContext");
    const auto threadContext = user32Function<GetThreadContext> ("GetThreadDpiAwarenessContext");
    const auto awarenessOf = user32Function<AwarenessOf> ("GetAwarenessFromDpiAwarenessContext");
    if (setContext == nullptr || threadContext == nullptr || awarenessOf == nullptr)
        return false;
    if (! setContext (perMonitorV2))
        setContext (perMonitor); // refused when the process is aware already (Wine's processes are)
    return awarenessOf (threadContext()) == perMonitorAwareness;
}

UINT dpiOfWindow (HWND window)
{
    using GetDpi = UINT (WINAPI*) (HWND);
    static const auto getDpi = user32Function<GetDpi> ("GetDpiForWindow");
    return getDpi != nullptr ? getDpi (window) : 0;
}

void pumpMessages (DWORD milliseconds)
{
    const auto end = GetTickCount() + milliseconds;
    do
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (1);
    } while ((LONG) (GetTickCount() - end) < 0);
}

// What the screen shows of a window's client area, or an invalid image (why is kept in lastReadError).
std::string lastReadError;
juce::Image capture (HWND window)
{
    try
    {
        return qshost::readWindowFromScreen (window);
    }
    catch (const qshost::HostError& error)
    {
        lastReadError = error.what();
        return {};
    }
}

template <typename Interface>
Interface* queried (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// The host's frame around the view: a request for another size resizes the host's window, and
// the view is told the size it now has.
class Frame final : public IPlugFrame
{
public:
    explicit Frame (HWND windowToSize) : window (windowToSize) {}

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        SetWindowPos (window, nullptr, 0, 0, newSize->getWidth(), newSize->getHeight(),
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        view->onSize (newSize);
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override
    {
        if (FUnknownPrivate::iidEqual (asked, IPlugFrame_iid) || FUnknownPrivate::iidEqual (asked, FUnknown_iid))
        {
            addRef();
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; } // lives on the stack

private:
    HWND window;
    std::atomic<uint32> references { 1 };
};

LRESULT CALLBACK hostWindowProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
    {
        RECT area;
        GetClientRect (window, &area);
        FillRect (reinterpret_cast<HDC> (wParam), &area, static_cast<HBRUSH> (GetStockObject (BLACK_BRUSH)));
        return 1;
    }
    return DefWindowProcW (window, message, wParam, lParam);
}

HWND makeHostWindow()
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = hostWindowProcedure;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"QuillstoneDpiTestHost";
    RegisterClassW (&windowClass);
    return CreateWindowExW (0, windowClass.lpszClassName, L"Quillstone", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                            nullptr, nullptr, windowClass.hInstance, nullptr);
}

// Gives the view the host's content scale; throws when it takes none.
void giveContentScale (IPlugView& view, double scale)
{
    auto* scaleSupport = queried<IPlugViewContentScaleSupport> (&view, IPlugViewContentScaleSupport_iid);
    if (scaleSupport == nullptr)
        throw qshost::HostError ("the plug-in's view takes no content scale");
    scaleSupport->setContentScaleFactor (static_cast<IPlugViewContentScaleSupport::ScaleFactor> (scale));
    scaleSupport->release();
}

int run (const juce::File& bundle, const juce::File& pictureFile, std::optional<double> scale, bool early)
{
    if (! becomePerMonitorDpiAware())
    {
        std::printf ("this host could not become per-monitor DPI aware\n");
        return 1;
    }
    const auto window = makeHostWindow();
    if (window == nullptr)
    {
        std::printf ("cannot make the host's window\n");
        return 1;
    }
    const auto dpi = dpiOfWindow (window);

    const qshost::OpenedModule module (qshost::moduleBinaryOfBundle (bundle));
    using GetFactory = IPluginFactory* (PLUGIN_API*) ();
    auto* factory = reinterpret_cast<GetFactory> (module.symbol ("GetPluginFactory"))();
    if (factory == nullptr)
        throw qshost::HostError ("the module gives no factory");

    Vst::IComponent* component = nullptr;
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
    }
    if (component == nullptr || component->initialize (nullptr) != kResultOk)
        throw qshost::HostError ("the module's audio component cannot be made");

    TUID controllerId;
    Vst::IEditController* controller = nullptr;
    if (component->getControllerClassId (controllerId) == kResultOk)
        factory->createInstance (controllerId, Vst::IEditController_iid, reinterpret_cast<void**> (&controller));
    if (controller == nullptr || controller->initialize (nullptr) != kResultOk)
        throw qshost::HostError ("the module's edit controller cannot be made");

    auto* componentPoint = queried<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    auto* controllerPoint = queried<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    auto* view = controller->createView (Vst::ViewType::kEditor);
    if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeHWND) != kResultTrue)
        throw qshost::HostError ("the plug-in has no editor for a Windows window");

    Frame frame (window);
    view->setFrame (&frame);
    if (scale && early)
        giveContentScale (*view, *scale);
    if (view->attached (window, kPlatformTypeHWND) != kResultOk)
        throw qshost::HostError ("the plug-in's view would not attach to the host's window");
    if (scale && ! early)
        giveContentScale (*view, *scale);

    // The host's window at the size the view asks for, as at any later request.
    ViewRect asked;
    if (view->getSize (&asked) == kResultOk)
        frame.resizeView (view, &asked);

    // Until the plug-in's window shows a painted panel that has stopped changing.
    const auto pluginWindow = GetWindow (window, GW_CHILD);
    juce::Image picture, previous;
    const auto deadline = GetTickCount() + paintDeadlineMs;
    for (;;)
    {
        pumpMessages (100);
        picture = pluginWindow != nullptr ? capture (pluginWindow) : juce::Image();
        if (qshost::showsMoreThanOneColour (picture) && qshost::samePixels (picture, previous))
            break;
        if ((LONG) (GetTickCount() - deadline) > 0)
            break;
        previous = picture;
    }

    view->getSize (&asked);
    RECT hostArea {}, pluginArea {};
    GetClientRect (window, &hostArea);
    if (pluginWindow != nullptr)
        GetClientRect (pluginWindow, &pluginArea);
    std::printf ("at %u DPI, host scale %s%s: the view asks for %d x %d, the host's window is %ld x %ld, the plug-in's %ld x %ld\n",
                 dpi, scale ? juce::String (*scale).toRawUTF8() : "none", early ? " before attaching" : "", asked.getWidth(), asked.getHeight(), hostArea.right,
                 hostArea.bottom, pluginArea.right, pluginArea.bottom);

    auto written = false;
    if (picture.isValid())
    {
        pictureFile.deleteFile();
        juce::FileOutputStream out (pictureFile);
        written = out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    view->removed();
    view->setFrame (nullptr);
    view->release();
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    for (auto* point : { componentPoint, controllerPoint })
        if (point != nullptr)
            point->release();
    controller->terminate();
    controller->release();
    component->terminate();
    component->release();
    factory->release();
    pumpMessages (20);
    DestroyWindow (window);

    if (! written)
    {
        std::printf ("the plug-in's window %s%s%s\n", pluginWindow == nullptr ? "was never made" : "showed no painted panel",
                     lastReadError.empty() ? "" : "; the last read: ", lastReadError.c_str());
        return 1;
    }
    std::printf ("wrote %s\n", pictureFile.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    std::optional<double> scale;
    const auto early = argc == 5 && std::strcmp (argv[4], "early") == 0;
    if (argc == 4 || early)
    {
        char* end = nullptr;
        scale = std::strtod (argv[3], &end);
        if (end == argv[3] || *end != '\0' || ! (*scale >= 0.25 && *scale <= 8.0))
            argc = 0;
    }
    if (argc != 3 && argc != 4 && ! early)
    {
        std::fprintf (stderr, "usage: quillstone_editor_at_monitor_dpi BUNDLE PICTURE.png [SCALE [early]]\n");
        return 2;
    }
    try
    {
        const auto here = juce::File::getCurrentWorkingDirectory();
        return run (here.getChildFile (argv[1]), here.getChildFile (argv[2]), scale, early);
    }
    catch (const std::exception& error)
    {
        std::printf ("%s\n", error.what());
        return 1;
    }
}
