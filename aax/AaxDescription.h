#pragma once

#include "aax/AaxHostInterface.h"

namespace corvalin::aax
{
/** Describes the plug-in into the host's collection: the effect, its names and category, and
    one component for every pair of stem formats that the host runs and the processor accepts.
    It builds a short-lived processor to answer, as the framework's client does. */
Result describePlugIn (Collection& collection);

/** The identifier of the one effect in the collection. */
const char* effectIdentifier();
} // namespace corvalin::aax
