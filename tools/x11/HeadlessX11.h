#ifndef QUILLSTONE_HEADLESS_X11_H
#define QUILLSTONE_HEADLESS_X11_H

/* Lets a console program open JUCE windows on an X server that runs no window manager (Xvfb).

   Without a window manager the window-manager atoms do not exist, so JUCE's look-ups of them
   yield None and its later uses of None raise X errors. JUCE installs an X error handler only in
   stand-alone applications; elsewhere Xlib's default handler ends the process at the first error.

   installHeadlessX11Workarounds() must run before JUCE touches X. It initialises Xlib's thread
   support, installs an error handler that reports and ignores errors instead, and opens a
   connection of its own, kept open until removeHeadlessX11Workarounds(), on which it creates the
   window-manager atoms (atoms live only while some client is connected).

   Returns 1 when an X display could be opened, 0 otherwise (nothing is changed then). */

#ifdef __cplusplus
extern "C" {
#endif

int installHeadlessX11Workarounds (void);

/* Whether each ignored error is reported on stderr (the default) or only counted. */
void setHeadlessX11ErrorReporting (int report);

/* The number of X errors the handler has ignored since installation. */
unsigned long headlessX11IgnoredErrorCount (void);

/* Closes the kept connection. Call after JUCE has shut down. */
void removeHeadlessX11Workarounds (void);

#ifdef __cplusplus
}
#endif

#endif
