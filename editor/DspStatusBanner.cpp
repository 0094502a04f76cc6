// The status banner's decision: from the engine's status and the processor's bypass flag, whether
// the banner shows, what it says, and the one log line written when the reported failure changes.

#include "editor/QuillstoneAudioProcessorEditor.h"

juce::String QuillstoneAudioProcessorEditor::circuitCompilerErrorText (CircuitCompilerError error)
{
    switch (error)
    {
        case CircuitCompilerError::None:
            return "No circuit compiler error";
        case CircuitCompilerError::InvalidParameters:
            return "Invalid circuit parameters";
        case CircuitCompilerError::CapacityExceeded:
            return "Circuit compiler capacity exceeded";
        case CircuitCompilerError::SingularMatrix:
            return "Circuit matrix is singular";
        case CircuitCompilerError::UnexpectedFailure:
            return "Unexpected circuit compiler failure";
    }
    return "Unknown circuit compiler failure";
}

QuillstoneAudioProcessorEditor::StatusBannerUpdate
QuillstoneAudioProcessorEditor::evaluateStatusBanner (const CircuitStatus& status, bool bypassed,
                                                      std::uint64_t& lastLoggedFailedSequence, bool& lastLoggedBypassed)
{
    // The newest failure is newer than the circuit playing, and the playing circuit is not the
    // one last requested.
    const bool updateFailed = status.error != CircuitCompilerError::None
                              && status.failedSequence > status.appliedSequence
                              && status.appliedSequence != status.requestedSequence;

    StatusBannerUpdate update;
    if (! bypassed && ! updateFailed)
    {
        lastLoggedBypassed = false;
        return update;
    }

    update.visible = true;
    update.reason = bypassed && status.error == CircuitCompilerError::None
                        ? juce::String ("Passive circuit initialization failed")
                        : circuitCompilerErrorText (status.error);
    update.bannerText = bypassed ? "DSP BYPASSED - REOPEN OR RELOAD THE PLUG-IN"
                                 : "DSP UPDATE FAILED - PREVIOUS SETTINGS ACTIVE";

    if (status.failedSequence != lastLoggedFailedSequence || bypassed != lastLoggedBypassed)
    {
        update.logLine = juce::String ("Quillstone circuit compiler: ") + update.reason
                         + "; requested sequence=" + juce::String (status.requestedSequence)
                         + ", applied sequence=" + juce::String (status.appliedSequence)
                         + ", failed sequence=" + juce::String (status.failedSequence)
                         + (bypassed ? "; audio is safely bypassed" : "; previous circuit remains active");
        lastLoggedFailedSequence = status.failedSequence;
        lastLoggedBypassed = bypassed;
    }
    return update;
}
