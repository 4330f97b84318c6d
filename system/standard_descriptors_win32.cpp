/*
 * Defines both calls as empty, since Windows needs neither step.
 */
#include "system/standard_descriptors.h"

void KeepStandardDescriptorsApart()
{
}

void TakeWriteSignalsAsErrors()
{
}
