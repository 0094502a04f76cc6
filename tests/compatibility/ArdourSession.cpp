/*
 * Loads the session as XML and walks its elements with an explicit stack until a VST3 processor
 * has the wanted class ID, then decodes its base 64 state and collects its port values. An
 * unreadable file, undecodable state or fruitless search throws, so a returned insert always comes
 * from a matching processor.
 */
#include "ArdourSession.h"

#include <stdexcept>

namespace compatibility
{
ArdourVst3Insert readArdourVst3Insert (const juce::File& session, const juce::String& classId)
{
    const auto xml = juce::XmlDocument::parse (session);
    if (xml == nullptr)
        throw std::runtime_error ("cannot read the session " + session.getFullPathName().toStdString());

    // Processors sit in each route; the plug-in's own element (<vst3>) holds the values and the chunk.
    std::vector<const juce::XmlElement*> pending { xml.get() };
    // The stack holds bare pointers into the tree that `xml` owns, so `xml` must outlive the loop.
    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        if (element->hasTagName ("Processor") && element->getStringAttribute ("type") == "vst3"
            && element->getStringAttribute ("unique-id").equalsIgnoreCase (classId))
        {
            const auto* plugin = element->getChildByName ("vst3");
            const auto* chunk = plugin != nullptr ? plugin->getChildByName ("chunk") : nullptr;
            if (chunk == nullptr)
                break;
            ArdourVst3Insert insert;
            juce::MemoryOutputStream decoded (insert.chunk, false);
            if (! juce::Base64::convertFromBase64 (decoded, chunk->getAllSubText().trim()))
                throw std::runtime_error ("the session's plug-in state is not base 64");
            // The stream may grow the block beyond what it has written; flushing trims it to the
            // decoded size before `insert` is returned, which happens ahead of the stream's
            // destructor.
            decoded.flush();
            // IDs are read as 64 bits because one from 2147483648 up, such as 3000000000,
            // overflows a signed 32-bit integer.
            for (const auto* port : plugin->getChildWithTagNameIterator ("Port"))
                insert.values.emplace_back ((std::uint32_t) port->getStringAttribute ("id").getLargeIntValue(),
                                            port->getDoubleAttribute ("value"));
            return insert;
        }
        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }
    throw std::runtime_error ("no VST3 insert of " + classId.toStdString() + " with a saved state in "
                              + session.getFullPathName().toStdString());
}
} // namespace compatibility
