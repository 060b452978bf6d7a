#pragma once

#include "ZarvProcessor.h"

/** The plug-in as hosts and the standalone application make it: the processor with its face. */
class ZarvPlugin final : public ZarvProcessor
{
public:
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
};
