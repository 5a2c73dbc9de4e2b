// The bundle's resources: the about box's layout.
#include "platform/resources.h"

#include "frame/globals.h"

namespace vexel {

const BundleResource kBundleResources[] = {
    {FourChars("Tsra"), 16000,
     "About vexel\n"
     "vexel 1.0\n"
     "Vector acceleration for the host's blending, filtering, memory, painting,\n"
     "resampling and selection routines.\n"
     "Click, or press Return to close."},
    {0, 0, nullptr},
};

}  // namespace vexel
