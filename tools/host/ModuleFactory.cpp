/*
 * Opens a bundle's module binary just long enough to ask its VST3 factory who made it and which
 * classes it offers, without creating an instance of any class. readFactoryInfo checks the paths,
 * loads the module, obtains the factory and its two newer interfaces where they exist, and passes
 * them to readClass for each index. The text helpers turn the SDK's fixed-size fields into trimmed
 * strings, so the result holds no pointer into the module and stays valid after it is closed.
 * Failures detected here are thrown as HostError, and no partial result is returned.
 */
#include "ModuleFactory.h"

#include "HostError.h"
#include "OpenedModule.h"

#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wshadow"
#endif
#include <pluginterfaces/base/ipluginbase.h>
#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif

#include <memory>

namespace qshost
{

namespace
{

// The capacity bounds the scan because a field filled to its last character may have no
// terminator. The bytes are decoded as UTF-8, of which ASCII is a subset.
std::string fromAscii (const char* text, std::size_t capacity)
{
    std::size_t length = 0;
    while (length < capacity && text[length] != 0)
        ++length;
    return juce::String::fromUTF8 (text, (int) length).trim().toStdString();
}

template <std::size_t N>
std::string fromAscii (const char (&text)[N])
{
    return fromAscii (text, N);
}

// Takes the array by reference so that N, the field's capacity in characters, comes from its type
// and stops the scan if no zero is found.
template <std::size_t N>
std::string fromUtf16 (const Steinberg::char16 (&text)[N])
{
    std::size_t length = 0;
    while (length < N && text[length] != 0)
        ++length;
    // The copy guarantees a terminating zero, which the juce::String constructor below relies on
    // to find the end; a completely full field has none of its own.
    std::u16string utf16 (text, text + length);
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (utf16.c_str())))
        .trim()
        .toStdString();
}

/** The class ID as the SDK writes it out: the same 32 hexadecimal digits on every platform, though
    Windows lays the 16 bytes out as a COM GUID (its first three fields little-endian). */
std::string classIdToHex (const Steinberg::TUID cid)
{
    // 32 hexadecimal digits and the terminating zero.
    Steinberg::char8 text[33] {};
    Steinberg::FUID::fromTUID (cid).toString (text);
    return text;
}

/** Releases a COM-style interface pointer when it goes out of scope. */
struct ReleaseInterface
{
    void operator() (Steinberg::FUnknown* object) const
    {
        if (object != nullptr)
            object->release();
    }
};

// Takes over a reference that the caller already holds: it adds none, and releases exactly one.
template <typename Interface>
using InterfacePtr = std::unique_ptr<Interface, ReleaseInterface>;

// Asks the newest interface first, since it gives the fullest description with Unicode names. A
// null interface, or one that refuses this index, falls through to the next older one; only a
// refusal by the base factory throws.
FactoryClassInfo readClass (Steinberg::IPluginFactory& factory,
                            Steinberg::IPluginFactory2* factory2,
                            Steinberg::IPluginFactory3* factory3,
                            Steinberg::int32 index)
{
    using namespace Steinberg;
    FactoryClassInfo result;

    if (factory3 != nullptr)
    {
        PClassInfoW info {};
        if (factory3->getClassInfoUnicode (index, &info) == kResultOk)
        {
            result.category = fromAscii (info.category);
            result.name = fromUtf16 (info.name);
            result.vendor = fromUtf16 (info.vendor);
            result.version = fromUtf16 (info.version);
            result.sdkVersion = fromUtf16 (info.sdkVersion);
            result.subCategories = fromAscii (info.subCategories);
            result.classId = classIdToHex (info.cid);
            result.classFlags = info.classFlags;
            result.cardinality = info.cardinality;
            return result;
        }
    }

    if (factory2 != nullptr)
    {
        PClassInfo2 info {};
        if (factory2->getClassInfo2 (index, &info) == kResultOk)
        {
            result.category = fromAscii (info.category);
            result.name = fromAscii (info.name);
            result.vendor = fromAscii (info.vendor);
            result.version = fromAscii (info.version);
            result.sdkVersion = fromAscii (info.sdkVersion);
            result.subCategories = fromAscii (info.subCategories);
            result.classId = classIdToHex (info.cid);
            result.classFlags = info.classFlags;
            result.cardinality = info.cardinality;
            return result;
        }
    }

    // The base description has no vendor, version, SDK version, subcategories or flags, so those
    // fields keep the defaults of FactoryClassInfo.
    PClassInfo info {};
    if (factory.getClassInfo (index, &info) != kResultOk)
        throw HostError ("the module's factory has no information on class " + std::to_string (index));

    result.category = fromAscii (info.category);
    result.name = fromAscii (info.name);
    result.classId = classIdToHex (info.cid);
    result.cardinality = info.cardinality;
    return result;
}

} // namespace

FactoryInfo readFactoryInfo (const juce::File& bundle)
{
    using namespace Steinberg;

    if (! bundle.exists())
        throw HostError ("no plug-in bundle at " + bundle.getFullPathName().toStdString());

    const auto binary = moduleBinaryOfBundle (bundle);
    if (! binary.existsAsFile())
        throw HostError ("the bundle " + bundle.getFullPathName().toStdString() + " has no module binary "
                         + binary.getFullPathName().toStdString());

    // Declared outside the inner block so that it outlives the module, which is closed at the
    // block's end.
    FactoryInfo result;
    {
        // Must stay the first local of this block: locals are destroyed in reverse order, so the
        // factory pointers go before it. Releasing them runs code inside the module, which must
        // still be loaded then.
        const OpenedModule module (binary);

        using GetFactoryFunction = IPluginFactory* (PLUGIN_API*) ();
        auto* getFactory = reinterpret_cast<GetFactoryFunction> (module.symbol ("GetPluginFactory"));
        if (getFactory == nullptr)
            throw HostError ("the module " + binary.getFullPathName().toStdString() + " exports no GetPluginFactory");

        // Every interface pointer is released before the module is closed.
        InterfacePtr<IPluginFactory> factory (getFactory());
        if (factory == nullptr)
            throw HostError ("the module " + binary.getFullPathName().toStdString() + " returned no factory");

        // A successful queryInterface returns a pointer with its own reference, which the
        // InterfacePtr then releases. A factory without the interface leaves a null pointer, which
        // readClass skips.
        void* queried = nullptr;
        InterfacePtr<IPluginFactory2> factory2 (
            factory->queryInterface (IPluginFactory2_iid, &queried) == kResultOk ? static_cast<IPluginFactory2*> (queried) : nullptr);
        queried = nullptr;
        InterfacePtr<IPluginFactory3> factory3 (
            factory->queryInterface (IPluginFactory3_iid, &queried) == kResultOk ? static_cast<IPluginFactory3*> (queried) : nullptr);

        PFactoryInfo info {};
        if (factory->getFactoryInfo (&info) != kResultOk)
            throw HostError ("the module's factory gives no factory information");

        result.vendor = fromAscii (info.vendor);
        result.url = fromAscii (info.url);
        result.email = fromAscii (info.email);
        result.flags = info.flags;

        // With a count of zero the loop does not run and the class list stays empty, which is not
        // an error here.
        const auto count = factory->countClasses();
        for (int32 i = 0; i < count; ++i)
            result.classes.push_back (readClass (*factory, factory2.get(), factory3.get(), i));
    }
    return result;
}

} // namespace qshost
