// Loading, using and unloading the module repeatedly in one process.

#include "IntegrationSupport.h"

namespace
{

TEST (ModuleLifecycle, InstancesComeAndGoAndAReloadStartsTheModuleAfresh)
{
    const auto bundle = integration::builtBundle();
    ASSERT_TRUE (bundle.isDirectory());
    ASSERT_FALSE (qshost::isModuleBinaryMapped (bundle)) << "an earlier test left an instance behind";

    for (int load = 1; load <= 2; ++load)
    {
        SCOPED_TRACE ("load " + juce::String (load));
        {
            const qshost::PluginModule module (bundle);

            std::vector<std::unique_ptr<qshost::HostedPlugin>> instances;
            for (int i = 0; i < 4; ++i)
                instances.push_back (module.createInstance());
            ASSERT_TRUE (qshost::isModuleBinaryMapped (bundle));

            // The process-wide instance counter starts at 1 in a freshly loaded module.
            EXPECT_EQ (stateseeds::readNoiseSeeds (*instances[0]), integration::firstInstanceSeeds);
            EXPECT_EQ (stateseeds::readNoiseSeeds (*instances[1]), integration::secondInstanceSeeds);

            // Use them all at once, at different rates and layouts, with the noise on.
            const double rates[] { 44100.0, 96000.0, 192000.0, 48000.0 };
            for (int i = 0; i < 4; ++i)
            {
                auto& plugin = *instances[(std::size_t) i];
                if (i == 3)
                {
                    ASSERT_TRUE (plugin.setChannelLayout (1, 1));
                }
                plugin.setParameter ("analogNoise", "on");
                plugin.setParameter ("highBoost", juce::String (2 * i));
                plugin.prepare (rates[i], 256);
                const auto out = integration::render (plugin, integration::noiseSignal(), 4096, 256);
                EXPECT_TRUE (integration::allFinite (out)) << "instance " << i;
            }

            // Drop some while others go on; one is released, one stays prepared to the end.
            instances[1].reset();
            instances.push_back (module.createInstance());
            instances.back()->prepare (88200.0, 64);
            integration::render (*instances.back(), integration::noiseSignal(), 1000, 64);
            instances[2]->release();
            instances[0].reset();
            const auto out = integration::render (*instances[3], integration::noiseSignal(), 2048, 256);
            EXPECT_TRUE (integration::allFinite (out));

            instances.clear();
            EXPECT_FALSE (qshost::isModuleBinaryMapped (bundle)) << "the last instance gone, the module must be closed";
        }
        EXPECT_FALSE (qshost::isModuleBinaryMapped (bundle));
    }
}

} // namespace
