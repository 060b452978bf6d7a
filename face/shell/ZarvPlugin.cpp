/*
 * Creates the plug-in and its editor; the caller owns each returned object.
 */
#include "ZarvPlugin.h"

#include "ZarvEditor.h"

juce::AudioProcessorEditor* ZarvPlugin::createEditor()
{
    return new ZarvEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZarvPlugin();
}
